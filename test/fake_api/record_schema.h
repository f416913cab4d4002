// The JSON shapes of the workload and networking APIs' request records, as the fake API checks
// them: every member's JSON type, enumeration values, 32-bit ranges, numbers carried as text,
// date-times, and unknown members (refused, so that a misspelt key in a request cannot pass
// unnoticed).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test/fake_api/wire.h"

namespace veltorune::fake_api {

enum class Kind {
  kString,
  kInt32,
  kBool,
  kDouble,
  kNumberText,
  kDateTime,
  kEnum,
  kObject,
  kArray,
  kMap
};

struct Node {
  Kind kind = Kind::kString;
  const Node* element = nullptr;                            // arrays and maps
  std::vector<std::pair<std::string, const Node*>> fields;  // objects
  std::vector<std::string> values;                          // enumerations

  const Node* Field(std::string_view key) const;
};

struct Schemas {
  const Node* workload;
  const Node* workload_envelope;  // {"workload": ...}
  const Node* image;
  const Node* create_image_request;
  const Node* update_image_request;
  const Node* image_deprecation;
};

// The networking API's records: the network, subnet, route and network policy records and the
// request bodies that carry them.
struct NetworkSchemas {
  const Node* network;
  const Node* create_network_request;  // the network's own members, no envelope
  const Node* update_network_request;  // name and metadata
  const Node* subnet;
  const Node* subnet_envelope;  // {"subnet": ...}
  const Node* route;
  const Node* route_envelope;  // {"route": ...}
  const Node* policy;
  const Node* policy_envelope;  // {"networkPolicy": ...}
};

// Built on first use, then shared read-only by all threads.
const Schemas& GetSchemas();
const NetworkSchemas& GetNetworkSchemas();

// Appends a violation for each mismatch below `path` (a JSON null is always accepted: it stands
// for an absent member). Stops adding after a few dozen, which is enough for any report.
void CheckShape(const nlohmann::json& value, const Node& node, const std::string& path,
                std::vector<FieldViolation>& out);

// Field-mask merge of a partial update: members of `patch` replace those of `target`, nested
// records merge member by member, maps, lists and plain values are replaced whole, null clears.
void MergeByShape(nlohmann::json& target, const nlohmann::json& patch, const Node& node);

}  // namespace veltorune::fake_api
