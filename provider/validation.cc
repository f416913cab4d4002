#include "provider/validation.h"

#include <arpa/inet.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace veltorune::provider {
namespace {

// A prefix length of decimal digits (leading zeros allowed) no greater than `bits`.
bool ParsePrefixLength(std::string_view text, int bits) {
  if (text.empty()) return false;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
    if (n > bits) return false;
  }
  return true;
}

// The attribute names from the top down joined by ".", a list position after its list's name.
std::string DottedPath(const sdk::Path& path) {
  std::string out;
  for (const sdk::PathStep& step : path.steps()) {
    if (!out.empty()) out += '.';
    out += step.kind == sdk::PathStep::Kind::kIndex ? std::to_string(step.index) : step.name;
  }
  return out;
}

base::Status ParseCIDR(const std::string& s) {
  const size_t slash = s.find('/');
  bool ok = false;
  if (slash != std::string::npos) {
    const std::string addr = s.substr(0, slash);
    const std::string_view prefix = std::string_view(s).substr(slash + 1);
    unsigned char buf[16];
    // inet_pton refuses IPv4 parts with leading zeros and IPv6 zones, as a CIDR must.
    if (inet_pton(AF_INET, addr.c_str(), buf) == 1) {
      ok = ParsePrefixLength(prefix, 32);
    } else if (inet_pton(AF_INET6, addr.c_str(), buf) == 1) {
      ok = ParsePrefixLength(prefix, 128);
    }
  }
  if (ok) return nullptr;
  return base::NewError("invalid CIDR address: " + s);
}

}  // namespace

sdk::diag::Diagnostics validateSubnet(const sdk::Any& v, const sdk::Path& path) {
  (void)path;  // the framework places the diagnostic at the attribute
  const std::string& value = v.String();
  if (auto err = ParseCIDR(value)) {
    return sdk::diag::Errorf("could not parse '%v' as a valid CIDR: %v", value, err);
  }
  return {};
}

sdk::diag::Diagnostics validateObjectStorageBucketVisibility(const sdk::Any& v,
                                                             const sdk::Path& path) {
  const std::string& value = v.String();
  if (value == "PRIVATE" || value == "PUBLIC") return {};
  return sdk::diag::Errorf("%q must be either PRIVATE or PUBLIC got %q", DottedPath(path), value);
}

}  // namespace veltorune::provider
