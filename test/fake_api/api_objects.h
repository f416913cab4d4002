// Helpers that the fake's APIs share for the objects they keep: member access on JSON objects,
// slugs, versions, identifiers, the API's time form and checked request bodies.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "test/fake_api/record_schema.h"
#include "test/fake_api/routing.h"

namespace veltorune::fake_api {

// A text member of `obj`, or "" when it is absent or not text.
const std::string& Text(const nlohmann::json& obj, const char* key);
// A member of `obj`, or null.
const nlohmann::json& Member(const nlohmann::json& obj, const char* key);

// Lower-case letters and digits joined by single dashes; `fallback` when nothing is left.
std::string Slugify(const std::string& name, const char* fallback = "workload");
// The metadata version after `version` ("1" after anything that is not a count).
std::string NextVersion(const std::string& version);
// Now in the API's date-time form.
std::string Now();

std::string Hex(uint64_t value, int width);
// "hhhhhhhh-0000-4000-8000-llllllllllll" from the low 32 bits of `high` and 48 bits of `low`.
std::string UuidFrom(uint64_t high, uint64_t low);

// Reads a JSON body and checks it against `shape`; a 400 reply naming each offending member in
// `error` when it fails.
bool ReadBody(const ApiRequest& req, const Node& shape, std::string_view what, nlohmann::json* body,
              Reply* error);

}  // namespace veltorune::fake_api
