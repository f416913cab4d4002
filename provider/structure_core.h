// Conversions that the resource types share between resource data values (sdk::Any lists,
// sets and maps of strings) and API record members: string maps, string lists, selector terms
// and IP families, and the edge between the workload API's selector and map forms and the
// networking API's. Also the schema of one selector term (key, operator, values with at least
// one value). Results are new values that share nothing with the input; absent elements of API
// lists are skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/ipam/ipam_models/shared_records.h"
#include "api/workload/workload_models/metadata.h"
#include "api/workload/workload_models/network.h"
#include "api/workload/workload_models/target.h"
#include "base/result.h"
#include "sdk/any.h"
#include "sdk/resource_data.h"
#include "sdk/schema.h"

namespace veltorune::provider {

// A list member of an API record: absent, or elements that may each be absent.
template <class T>
using RecordList = std::optional<std::vector<std::optional<T>>>;

workload_models::V1StringMapEntry convertToStringMap(const sdk::AnyMap& in);
sdk::AnyMap flattenStringMap(const workload_models::V1StringMapEntry& in);

// An empty input gives an empty list, which a record writes as [] (not null).
std::vector<std::string> convertToStringArray(const sdk::AnyList& in);
// The elements of a set in the framework's order (not the configuration's).
std::vector<std::string> convertSetToStringArray(const sdk::Any& set);
sdk::AnyList flattenStringArray(const std::optional<std::vector<std::string>>& in);

// Selector-term maps ("key", "operator", "values") into records, in order.
std::vector<std::optional<workload_models::V1MatchExpression>> convertComputeMatchExpression(
    const sdk::AnyList& in);
sdk::AnyList flattenComputeMatchExpressions(
    const RecordList<workload_models::V1MatchExpression>& in);
// The terms in the API's order; each keeps its own position, also where several share a key.
// `path` and `d` are not read.
sdk::AnyList flattenComputeMatchExpressionsOrdered(
    const std::string& path, const sdk::ResourceData& d,
    const RecordList<workload_models::V1MatchExpression>& in);

sdk::AnyList flattenIPFamilies(const RecordList<workload_models::V1IPFamily>& in);

std::vector<std::optional<ipam_models::NetworkMatchExpression>>
convertWorkloadToIPAMMatchExpression(const RecordList<workload_models::V1MatchExpression>& in);
std::vector<std::optional<workload_models::V1MatchExpression>> convertIPAMToWorkloadMatchExpression(
    const RecordList<ipam_models::NetworkMatchExpression>& in);
ipam_models::NetworkStringMapEntry convertWorkloadToIPAMStringMapEntry(
    const workload_models::V1StringMapEntry& in);
workload_models::V1StringMapEntry convertIPAMToWorkloadStringMapEntry(
    const ipam_models::NetworkStringMapEntry& in);

// A fresh nested block: key (string, required), operator (string, required; any text), values
// (list of strings, required, at least one).
std::shared_ptr<const sdk::Resource> resourceComputeMatchExpressionSchema();

// `value`, read at `path`, as an API 32-bit integer field; outside that range an error naming
// the path and the number as configured (not as clamped into 64 bits).
base::Result<int32_t> ConvertInt32(const sdk::ResourceData& d, const std::string& path,
                                   int64_t value);

}  // namespace veltorune::provider
