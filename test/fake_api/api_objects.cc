/*
 * Small helpers for reading JSON members, deriving slugs, versions and identifiers, and checking
 * request bodies. The member readers return references and fall back to static empty values
 * instead of failing, so lookups can be chained on absent members. ReadBody parses first, then
 * checks the shape, and prepares the reply when either step fails.
 */
#include "test/fake_api/api_objects.h"

#include <charconv>
#include <cstdio>
#include <utility>

namespace veltorune::fake_api {

using nlohmann::json;

// The reference points into `obj` or to the static empty string, so `obj` must stay alive and
// unchanged while it is used.
const std::string& Text(const json& obj, const char* key) {
  static const std::string kEmpty;
  if (!obj.is_object()) return kEmpty;
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get_ref<const std::string&>() : kEmpty;
}

const json& Member(const json& obj, const char* key) {
  static const json kNull;
  if (!obj.is_object()) return kNull;
  auto it = obj.find(key);
  return it == obj.end() ? kNull : *it;
}

std::string Slugify(const std::string& name, const char* fallback) {
  std::string slug;
  for (char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      slug.push_back(c);
    } else if (c >= 'A' && c <= 'Z') {
      slug.push_back(char(c - 'A' + 'a'));
    } else if (!slug.empty() && slug.back() != '-') {
      // A dash is added only after a letter or digit, so "My  App!" becomes "my-app-" and the trim
      // below leaves "my-app". Bytes outside ASCII count as separators.
      slug.push_back('-');
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? fallback : slug;
}

std::string NextVersion(const std::string& version) {
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(version.data(), version.data() + version.size(), n);
  // from_chars stops quietly at the first non-digit, so the end is compared too: "7" gives "8",
  // while "7a", "" and "-1" give "1".
  if (ec != std::errc() || ptr != version.data() + version.size() || n < 0) n = 0;
  return std::to_string(n + 1);
}

// The width is a minimum: a longer value is not cut, which is why UuidFrom masks its parts first.
std::string Hex(uint64_t value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llx", width, static_cast<unsigned long long>(value));
  return buf;
}

std::string UuidFrom(uint64_t high, uint64_t low) {
  return Hex(high & 0xffffffff, 8) + "-0000-4000-8000-" + Hex(low & 0xffffffffffff, 12);
}

bool ReadBody(const ApiRequest& req, const Node& shape, std::string_view what, json* body,
              Reply* error) {
  auto parsed = ParseJsonBody(req);
  if (auto* reply = std::get_if<Reply>(&parsed)) {
    *error = std::move(*reply);
    return false;
  }
  *body = std::move(std::get<json>(parsed));
  std::vector<FieldViolation> violations;
  // `body` is already filled at this point, even if the check then fails.
  CheckShape(*body, shape, "", violations);
  if (violations.empty()) return true;
  *error = ErrorReply(req, 400, "invalid " + std::string(what), violations);
  return false;
}

std::string Now() { return FormatTime(Clock::now()); }

}  // namespace veltorune::fake_api
