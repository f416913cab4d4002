// Private data and timeouts: what the framework keeps beside each object in state.
#include <cmath>

#include "json/json.h"
#include "sdk/internal.h"

namespace veltorune::sdk::internal {
namespace {

// These are the top-level members of the private JSON object. The timeouts member nests one
// integer per operation, the schema version is stored as a decimal string, and the import marker
// counts by its presence alone.
constexpr std::string_view kTimeoutsKey = "timeouts";
constexpr std::string_view kSchemaVersionKey = "schema_version";
constexpr std::string_view kImportKey = "import_before_read";

struct TimeoutField {
  const char* name;
  std::optional<Duration> ResourceTimeout::*field;
};
// Reading from configuration, reading from private data and writing all loop over this one table,
// so a name added here is handled in all three directions.
constexpr TimeoutField kTimeoutFields[] = {{"create", &ResourceTimeout::Create},
                                           {"read", &ResourceTimeout::Read},
                                           {"update", &ResourceTimeout::Update},
                                           {"delete", &ResourceTimeout::Delete},
                                           {"default", &ResourceTimeout::Default}};

// Empty, malformed or non-object private data yields an empty object, so callers can look up
// members without an error path.
json::Value ParseObject(const std::string& priv) {
  if (priv.empty()) return json::Value::MakeObject();
  auto v = json::Parse(priv);
  if (!v.ok() || !v->is_object()) return json::Value::MakeObject();
  return *v;
}

// An object without members becomes the empty string, not "{}", which matches how ParseObject
// reads an empty string back.
std::string SerializePrivate(const json::Value& v) {
  if (v.members().empty()) return "";
  return json::Serialize(v, false);
}

// Only timeouts that are set are written. An explicit zero is set, so it is stored as 0 and stays
// distinct from a missing one.
json::Value TimeoutsJson(const ResourceTimeout& t) {
  json::Value o = json::Value::MakeObject();
  for (const auto& f : kTimeoutFields) {
    if (const auto& d = t.*f.field) o.Set(f.name, json::Value::Int(d->count()));
  }
  return o;
}

}  // namespace

// Sums number and unit pairs in nanoseconds after one optional leading sign: "1h30m" gives 3600e9
// + 30 * 60e9 = 5400e9, and "-1.5h" gives the same amount negated.
base::Result<Duration> ParseDuration(std::string_view text) {
  const auto bad = [&] { return base::Errorf("time: invalid duration %q", std::string(text)); };
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one number accepted without a unit, also as "+0" or "-0"; "0.0" goes on to the
  // missing unit error.
  if (s == "0") return Duration(0);
  if (s.empty()) return bad();
  long double total = 0;
  while (!s.empty()) {
    size_t i = 0;
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
    if (i == 0) return bad();
    const std::string num(s.substr(0, i));
    // The scan above takes in every digit and dot, so "1.2.3" arrives here whole. A lone dot must
    // stop here because std::stold throws when it finds no digits.
    if (std::count(num.begin(), num.end(), '.') > 1 || num == ".") return bad();
    s.remove_prefix(i);
    // A unit runs up to the next digit or dot, so a space or a second sign becomes part of it and
    // makes it unknown.
    size_t u = 0;
    while (u < s.size() && !std::isdigit(static_cast<unsigned char>(s[u])) && s[u] != '.') ++u;
    const std::string_view unit = s.substr(0, u);
    s.remove_prefix(u);
    long double scale;
    if (unit == "ns")
      scale = 1;
    else if (unit == "us" || unit == "\xc2\xb5s" || unit == "\xce\xbcs")
      scale = 1e3;
    else if (unit == "ms")
      scale = 1e6;
    else if (unit == "s")
      scale = 1e9;
    else if (unit == "m")
      scale = 60e9;
    else if (unit == "h")
      scale = 3600e9;
    else if (unit.empty())
      return base::Errorf("time: missing unit in duration %q", std::string(text));
    else
      return base::Errorf("time: unknown unit %q in duration %q", std::string(unit),
                          std::string(text));
    total += std::stold(num) * scale;
  }
  // The bound lies just under the int64_t maximum of about 9.22e18, so neither the rounding nor
  // the negation below can overflow.
  if (total > 9.2e18L) return bad();
  const auto ns = static_cast<int64_t>(std::llround(total));
  return Duration(neg ? -ns : ns);
}

ResourceTimeout TimeoutsFromConfig(const Block& b, const Value& obj) {
  ResourceTimeout t;
  // A schema that declares its own "timeouts" gets no framework timeouts from it.
  if (b.Find("timeouts") || !obj.is_known()) return t;
  const Value tv = obj.Attr("timeouts");
  if (!tv.is_known()) return t;
  for (const auto& f : kTimeoutFields) {
    const Value v = tv.Attr(f.name);
    if (!v.is_known() || v.type().kind() != Type::Kind::kString) continue;
    // Text that does not parse leaves that timeout unset.
    if (auto d = ParseDuration(v.str()); d.ok()) t.*f.field = *d;
  }
  return t;
}

// The inverse of TimeoutsJson: a member that is absent, not a number or not an int64_t leaves its
// field unset.
ResourceTimeout TimeoutsFromPrivate(const std::string& priv) {
  ResourceTimeout t;
  const json::Value o = ParseObject(priv);
  const json::Value* tv = o.Find(kTimeoutsKey);
  if (tv == nullptr || !tv->is_object()) return t;
  for (const auto& f : kTimeoutFields) {
    const json::Value* v = tv->Find(f.name);
    if (v == nullptr || !v->is_number()) continue;
    if (auto n = json::ParseInt64(v->number_text()); n.ok()) t.*f.field = Duration(*n);
  }
  return t;
}

// The result is built from the given timeouts alone, so other members of the earlier private data
// are not carried over.
std::string PrivateWithTimeouts(const std::string&, const ResourceTimeout& t, const Resource&) {
  json::Value o = json::Value::MakeObject();
  json::Value tj = TimeoutsJson(t);
  if (!tj.members().empty()) o.Set(std::string(kTimeoutsKey), std::move(tj));
  return SerializePrivate(o);
}

std::string PrivateForApply(const std::string& planned_private, const Resource& res) {
  json::Value o = json::Value::MakeObject();
  json::Value tj = TimeoutsJson(TimeoutsFromPrivate(planned_private));
  if (!tj.members().empty()) o.Set(std::string(kTimeoutsKey), std::move(tj));
  // Version 0 is left out, so an object with no timeouts and no version gets empty private data.
  if (res.SchemaVersion > 0) {
    o.Set(std::string(kSchemaVersionKey), json::Value::String(std::to_string(res.SchemaVersion)));
  }
  return SerializePrivate(o);
}

// Unlike PrivateForApply, this writes the version even when it is 0, and the marker keeps the
// result from ever being empty.
std::string PrivateForImport(const ResourceTimeout& t, const Resource& res) {
  json::Value o = json::Value::MakeObject();
  json::Value tj = TimeoutsJson(t);
  if (!tj.members().empty()) o.Set(std::string(kTimeoutsKey), std::move(tj));
  o.Set(std::string(kSchemaVersionKey), json::Value::String(std::to_string(res.SchemaVersion)));
  o.Set(std::string(kImportKey), json::Value::Bool(true));
  return SerializePrivate(o);
}

bool HasImportMarker(const std::string& priv) {
  if (priv.empty()) return false;
  auto v = json::Parse(priv);
  return v.ok() && v->is_object() && v->Find(kImportKey) != nullptr;
}

std::string PrivateWithoutImportMarker(const std::string& priv) {
  if (priv.empty()) return priv;
  auto v = json::Parse(priv);
  // Data without the marker goes back unchanged, byte for byte; only marked data is rebuilt, and
  // it becomes empty if the marker was its sole member.
  if (!v.ok() || !v->is_object() || v->Find(kImportKey) == nullptr) return priv;
  json::Value out = json::Value::MakeObject();
  for (const auto& [k, m] : v->members()) {
    if (k != kImportKey) out.Set(k, m);
  }
  return SerializePrivate(out);
}

}  // namespace veltorune::sdk::internal
