// Any input: parsing never crashes; what parses writes back and parses to the same value; the
// exact number conversions and first-value reading accept or refuse without crashing. The pull
// reader takes exactly the texts Parse takes, with the same values, and a record read straight
// from the text answers as the same record read through the DOM.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "json/reader.h"
#include "openapi/json_input.h"
#include "openapi/record.h"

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

struct Leaf : veltorune::openapi::Record<Leaf> {
  std::string Name;
  std::optional<std::vector<int32_t>> Sizes;
  static constexpr auto kFields =
      veltorune::openapi::Fields(veltorune::openapi::Field("name", &Leaf::Name, "Name"),
                                 veltorune::openapi::Field("sizes", &Leaf::Sizes, "Sizes"));
};

struct Fuzzed : veltorune::openapi::Record<Fuzzed> {
  int64_t Big = 0;
  veltorune::openapi::Bytes Blob;
  std::optional<std::vector<std::optional<Leaf>>> Branches;
  int32_t Count = 0;
  bool Flag = false;
  std::string ID;
  veltorune::openapi::MapType<Leaf> Named;
  double Ratio = 0;
  std::optional<Leaf> Root;
  veltorune::openapi::DateTime Since;
  veltorune::openapi::StringMap Tags;
  std::optional<std::vector<std::string>> Words;
  static constexpr auto kFields = veltorune::openapi::Fields(
      veltorune::openapi::Field("big", &Fuzzed::Big, "Big"),
      veltorune::openapi::Field("blob", &Fuzzed::Blob, "Blob"),
      veltorune::openapi::Field("branches", &Fuzzed::Branches, "Branches"),
      veltorune::openapi::Field("count", &Fuzzed::Count, "Count"),
      veltorune::openapi::Field("flag", &Fuzzed::Flag, "Flag"),
      veltorune::openapi::Field("id", &Fuzzed::ID, "ID"),
      veltorune::openapi::Field("named", &Fuzzed::Named, "Named"),
      veltorune::openapi::Field("ratio", &Fuzzed::Ratio, "Ratio"),
      veltorune::openapi::Field("root", &Fuzzed::Root, "Root"),
      veltorune::openapi::Field("since", &Fuzzed::Since, "Since"),
      veltorune::openapi::Field("tags", &Fuzzed::Tags, "Tags"),
      veltorune::openapi::Field("words", &Fuzzed::Words, "Words"));
};

std::string Text(const veltorune::base::ErrorPtr& err) {
  return err ? veltorune::base::ErrorText(err) : "";
}

void Reader(std::string_view text, const veltorune::base::Result<Value>& parsed) {
  std::string_view body = text;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  const auto whole = [](const veltorune::json::Reader& r) {
    // Parse reads up to the end or a NUL byte.
    const size_t end = r.rest().find_first_not_of(" \t\r\n");
    return r.done() && (end == std::string_view::npos || r.rest()[end] == '\0');
  };
  veltorune::json::Reader read(body);
  auto value = read.ReadValue();
  if ((value.ok() && whole(read)) != parsed.ok()) std::abort();
  if (parsed.ok() && !(*value == *parsed)) std::abort();
  veltorune::json::Reader skip(body);
  if ((skip.Skip() && whole(skip)) != parsed.ok()) std::abort();
}

void FirstRecord(std::string_view text, const veltorune::base::Result<Value>& first) {
  Fuzzed want;
  const veltorune::base::Status want_st =
      first.ok() ? veltorune::openapi::DecodeJSON(*first, want) : first.error();
  Fuzzed got;
  const veltorune::base::Status got_st = veltorune::openapi::DecodeFirstValue(text, got);
  if (Text(got_st) != Text(want_st)) std::abort();
  if (!want_st && !(got == want)) std::abort();
  // The reader agrees with ParseFirstValue without falling back to it.
  bool fell_back = false;
  const auto st = veltorune::openapi::ReadFirstValue(
      text, [](veltorune::json::Reader& r) { return r.ReadValue().error(); },
      [&](const veltorune::base::Result<Value>& dom) {
        fell_back = dom.ok();
        return dom.error();
      });
  if (fell_back || (st == nullptr) != first.ok()) std::abort();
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
  if (size <= 4096) {  // the depth cases are the long ones; the reader is linear
    Reader(text, parsed);
    FirstRecord(text, first);
  }
  return 0;
}
