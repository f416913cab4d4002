/*
 * Moves strings, string lists, string maps and selector terms between resource data values and API
 * records, and between the workload and networking record forms. List conversions keep their input
 * order. Those that read a list of optional records skip the absent ones, so a result can be
 * shorter than its input and positions can shift. ConvertInt32 stands apart: it range-checks a
 * number and walks the plan and the configuration only on failure, to quote the number in its
 * error. The only state is one constant nil value, so calls need no particular order.
 */
#include "provider/structure_core.h"

#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

#include "base/format.h"

namespace veltorune::provider {
namespace {

// The members that two selector-term records of the same shape share.
template <class To, class From>
std::vector<std::optional<To>> CopyTerms(const RecordList<From>& in) {
  std::vector<std::optional<To>> out;
  // An absent list and an empty one give the same empty vector; callers cannot tell them apart
  // afterwards.
  if (!in) return out;
  out.reserve(in->size());
  for (const auto& term : *in) {
    if (!term) continue;
    // The first emplace adds an unset optional and the second fills it in place, so every element
    // of the result holds a record.
    To& to = out.emplace_back().emplace();
    to.Key = term->Key;
    to.Operator = term->Operator;
    to.Values = term->Values;
  }
  return out;
}

// A member of a selector-term map; nil when absent.
const sdk::Any& Member(const sdk::AnyMap& m, const std::string& name) {
  // Static because a reference to it is returned. On a hit the reference points into `m` instead,
  // so the map must outlive its use.
  static const sdk::Any kNil;
  const auto it = m.find(name);
  return it == m.end() ? kNil : it->second;
}

template <class To, class From>
To CopyMap(const From& in) {
  return To(in.begin(), in.end());
}

// The number that the plan (or else the configuration) holds at the flatmap path `path`, as
// its text; empty where neither holds a known number there.
std::string PlannedNumber(const sdk::ResourceData& d, const std::string& path) {
  // The plan is tried first; the configuration is reached only when the walk through the plan ends
  // without a known number.
  for (const sdk::Value* root : {&d.GetRawPlan(), &d.GetRawConfig()}) {
    const sdk::Value* v = root;
    // Each pass consumes one step: "spec.0.count" goes to attribute `spec`, then item 0, then
    // attribute `count`. A null `v` ends the walk early, which is how every failed step below
    // leaves the loop.
    for (std::string_view rest = path; v != nullptr && !rest.empty();) {
      const size_t dot = rest.find('.');
      const std::string_view step = rest.substr(0, dot);
      rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
      if (!v->is_known()) {
        v = nullptr;
      } else if (v->type().kind() == sdk::Type::Kind::kObject) {
        v = v->FindAttr(step);
      } else if (v->type().kind() == sdk::Type::Kind::kList) {
        size_t i = 0;
        // The whole step must be a number: "2x" parses as 2 but stops short of the end, and "-1"
        // fails because the target is unsigned. Both are refused before the bounds check.
        const auto [end, ec] = std::from_chars(step.data(), step.data() + step.size(), i);
        const bool index = ec == std::errc() && end == step.data() + step.size();
        v = index && i < v->items().size() ? &v->items()[i] : nullptr;
      } else {
        // Only objects and lists can be stepped through; a path that leads through another kind
        // finds nothing under this root.
        v = nullptr;
      }
    }
    // The loop checks a value only before stepping into it, so the value the path ends on still
    // needs its own check for being known and a number.
    if (v != nullptr && v->is_known() && v->type().kind() == sdk::Type::Kind::kNumber) {
      return v->number().Text();
    }
  }
  return "";
}

}  // namespace

workload_models::V1StringMapEntry convertToStringMap(const sdk::AnyMap& in) {
  workload_models::V1StringMapEntry out;
  for (const auto& [key, value] : in) out.emplace(key, value.String());
  return out;
}

sdk::AnyMap flattenStringMap(const workload_models::V1StringMapEntry& in) {
  sdk::AnyMap out;
  for (const auto& [key, value] : in) out.emplace(key, value);
  return out;
}

std::vector<std::string> convertToStringArray(const sdk::AnyList& in) {
  std::vector<std::string> out;
  out.reserve(in.size());
  for (const sdk::Any& v : in) out.push_back(v.String());
  return out;
}

std::vector<std::string> convertSetToStringArray(const sdk::Any& set) {
  return convertToStringArray(set.List());
}

sdk::AnyList flattenStringArray(const std::optional<std::vector<std::string>>& in) {
  sdk::AnyList out;
  // Absent and empty inputs both become an empty list, so the difference is lost in resource data.
  if (!in) return out;
  out.reserve(in->size());
  for (const std::string& s : *in) out.emplace_back(s);
  return out;
}

std::vector<std::optional<workload_models::V1MatchExpression>> convertComputeMatchExpression(
    const sdk::AnyList& in) {
  std::vector<std::optional<workload_models::V1MatchExpression>> out;
  out.reserve(in.size());
  for (const sdk::Any& item : in) {
    const sdk::AnyMap& term = item.Map();
    auto& e = out.emplace_back().emplace();
    e.Key = Member(term, "key").String();
    e.Operator = Member(term, "operator").String();
    // Assigned even when the term has no values, so the record then carries a present, empty list.
    e.Values = convertToStringArray(Member(term, "values").List());
  }
  return out;
}

sdk::AnyList flattenComputeMatchExpressions(
    const RecordList<workload_models::V1MatchExpression>& in) {
  sdk::AnyList out;
  if (!in) return out;
  out.reserve(in->size());
  for (const auto& term : *in) {
    // Dereferencing an absent term would be undefined behaviour; skipping it also keeps blank
    // blocks out of the result.
    if (!term) continue;
    out.emplace_back(sdk::AnyMap{{"key", term->Key},
                                 {"operator", term->Operator},
                                 {"values", flattenStringArray(term->Values)}});
  }
  return out;
}

sdk::AnyList flattenComputeMatchExpressionsOrdered(
    const std::string& path, const sdk::ResourceData& d,
    const RecordList<workload_models::V1MatchExpression>& in) {
  (void)path, (void)d;
  // Placing terms by key would drop all but the last of terms that share a key and leave
  // blanks in their places; the API's order already is the order to keep.
  return flattenComputeMatchExpressions(in);
}

sdk::AnyList flattenIPFamilies(const RecordList<workload_models::V1IPFamily>& in) {
  std::vector<std::string> names;
  if (in) {
    names.reserve(in->size());
    for (const auto& family : *in) {
      if (family) names.push_back(*family);
    }
  }
  // An absent list arrives here as empty `names` and so gives an empty list too.
  return flattenStringArray(names);
}

std::vector<std::optional<ipam_models::NetworkMatchExpression>>
convertWorkloadToIPAMMatchExpression(const RecordList<workload_models::V1MatchExpression>& in) {
  return CopyTerms<ipam_models::NetworkMatchExpression>(in);
}

std::vector<std::optional<workload_models::V1MatchExpression>> convertIPAMToWorkloadMatchExpression(
    const RecordList<ipam_models::NetworkMatchExpression>& in) {
  return CopyTerms<workload_models::V1MatchExpression>(in);
}

ipam_models::NetworkStringMapEntry convertWorkloadToIPAMStringMapEntry(
    const workload_models::V1StringMapEntry& in) {
  return CopyMap<ipam_models::NetworkStringMapEntry>(in);
}

workload_models::V1StringMapEntry convertIPAMToWorkloadStringMapEntry(
    const ipam_models::NetworkStringMapEntry& in) {
  return CopyMap<workload_models::V1StringMapEntry>(in);
}

std::shared_ptr<const sdk::Resource> resourceComputeMatchExpressionSchema() {
  auto r = std::make_shared<sdk::Resource>();
  // The minimum of one value is a rule of this schema alone; convertComputeMatchExpression takes a
  // term without values.
  r->Schema = {
      {"key", {.Type = sdk::TypeString, .Required = true}},
      {"operator", {.Type = sdk::TypeString, .Required = true}},
      {"values", {.Type = sdk::TypeList, .Required = true, .Elem = sdk::TypeString, .MinItems = 1}},
  };
  return r;
}

base::Result<int32_t> ConvertInt32(const sdk::ResourceData& d, const std::string& path,
                                   int64_t value) {
  // Compared as 64-bit numbers before the cast, with both bounds included: 2147483647 passes and
  // 2147483648 does not, so the cast cannot change the value.
  if (value >= std::numeric_limits<int32_t>::min() &&
      value <= std::numeric_limits<int32_t>::max()) {
    return static_cast<int32_t>(value);
  }
  // The value as configured: a number beyond the 64-bit range reads as its nearest bound.
  std::string configured = PlannedNumber(d, path);
  // Without a known number at `path`, the 64-bit value stands in: 3000000000 is then reported as
  // "3000000000".
  if (configured.empty()) configured = std::to_string(value);
  return base::Errorf("%s: %s does not fit the API's 32-bit integer field (%d to %d)", path,
                      configured, std::numeric_limits<int32_t>::min(),
                      std::numeric_limits<int32_t>::max());
}

}  // namespace veltorune::provider
