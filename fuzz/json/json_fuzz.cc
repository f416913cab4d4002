// Any input: parsing never crashes; what parses writes back and parses to the same value; the
// exact number conversions and first-value reading accept or refuse without crashing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/json.h"
#include "openapi/json_input.h"

namespace {

using veltorune::json::Value;

void Numbers(const Value& v) {
  if (v.is_number()) {
    (void)veltorune::json::ParseInt32(v.number_text());
    (void)veltorune::json::ParseInt64(v.number_text());
    auto d = veltorune::json::ParseDouble(v.number_text());
    if (d.ok()) (void)veltorune::json::FormatDouble(*d);
  } else if (v.is_array()) {
    for (const Value& e : v.items()) Numbers(e);
  } else if (v.is_object()) {
    for (const auto& m : v.members()) Numbers(m.second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = veltorune::json::Parse(text);
  if (parsed.ok()) {
    for (bool escape_html : {false, true}) {
      auto again = veltorune::json::Parse(veltorune::json::Serialize(*parsed, escape_html));
      if (!again.ok() || !(*again == *parsed)) std::abort();
    }
    Numbers(*parsed);
  }
  auto first = veltorune::openapi::ParseFirstValue(text);
  // A whole text that parses is also its own first value.
  if (parsed.ok() && (!first.ok() || !(*first == *parsed))) std::abort();
  return 0;
}
