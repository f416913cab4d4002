// The planning scenarios of the widget resource, each run as Terraform core runs a plan:
// proposed new value, plan, plan validity (report mode, against an allow-list), requires-replace
// and action, the second create-plan of a replacement, and the final plan at apply, which
// must keep every known planned value.
#include <gtest/gtest.h>

#include "sdk/testing/widget.h"

namespace veltorune::sdk {
namespace {

using namespace widget;
using testing::Action;

// Drives the provider's plan call end to end and checks the answer against tables of expected
// plans. Harness owns a served widget provider, builds values of its schema's type and sends a
// plan request through the msgpack encoding, gathering the value, replacement paths, action and
// validity findings. RunRow takes one table row, checks the first plan, plans again from a null
// prior if the action is a replacement, and then runs the final plan that apply would make. The
// tests supply the rows: general scenarios, map keys suppressed one at a time, and a refused null
// list element.
class Harness {
 public:
  // The widget as `edit` changes it.
  explicit Harness(const std::function<void(Resource&)>& edit = {})
      : server_(ServeWidget(edit).server),
        schema_(server_->GetProviderSchema().resource_schemas.at("veltorune_widget").block),
        type_(testing::ImpliedType(schema_)) {}

  const Type& type() const { return type_; }
  const rpc::SchemaBlock& schema() const { return schema_; }
  rpc::ProviderServer& server() { return *server_; }

  // The name has to exist in the widget's type, because the index found is used without a check.
  Type AttrType(const std::string& n) const { return type_.attrs()[type_.AttrIndex(n)].second; }

  // A widget object: unnamed attributes null, blocks empty.
  Value Obj(std::vector<std::pair<std::string, Value>> attrs) const {
    return WidgetObj(type_, std::move(attrs));
  }
  Value Elem(const std::string& block, std::vector<std::pair<std::string, Value>> attrs) const {
    return Value::Object(AttrType(block).elem(), std::move(attrs));
  }
  // The schema decides between set and list, so the rows can write rule (a set) and disk (a list)
  // the same way.
  Value Blocks(const std::string& block, ValueList elems) const {
    const Type t = AttrType(block);
    return t.kind() == Type::Kind::kSet ? Value::Set(t.elem(), std::move(elems))
                                        : Value::List(t.elem(), std::move(elems));
  }
  Value Strings(const std::string& attr, std::vector<std::string> items) const {
    ValueList l;
    for (auto& s : items) l.push_back(S(std::move(s)));
    const Type t = AttrType(attr);
    return t.kind() == Type::Kind::kSet ? Value::Set(Type::String(), std::move(l))
                                        : Value::List(Type::String(), std::move(l));
  }
  // Takes the value by copy, so a shared prior such as base can be varied in each row without
  // affecting the others.
  static Value With(Value v, std::vector<std::pair<std::string, Value>> changes) {
    for (auto& [k, nv] : changes) v = v.WithAttr(k, std::move(nv));
    return v;
  }

  // The outcome of one plan call. A row may tolerate findings through its allow-list, but any text
  // in fatal fails it; problems are appended, so several can show up together.
  struct Planned {
    Value value;
    std::vector<Path> replace;
    std::string priv;
    Action action = Action::kNoOp;
    std::vector<std::string> findings;
    std::string fatal;  // any check Terraform never tolerates
  };

  // Acts as core does around a single plan: it merges prior and configuration into the proposed
  // value, calls the server, decodes the answer and judges it. A null prior makes it a create.
  // Values cross the call as msgpack, so the encoding is exercised along with the planning.
  Planned Plan(const Value& prior, const Value& config, const std::string& prior_private = "") {
    Planned out;
    rpc::PlanResourceChangeRequest req;
    req.type_name = "veltorune_widget";
    req.prior_state.msgpack = EncodeMsgpack(prior);
    // The proposed value is derived here rather than written in the rows, which state just prior
    // and configuration.
    req.proposed_new_state.msgpack = EncodeMsgpack(testing::ProposedNew(schema_, prior, config));
    req.config.msgpack = EncodeMsgpack(config);
    req.prior_private = prior_private;
    const auto resp = server_->PlanResourceChange(req);
    if (!resp.diagnostics.empty()) out.fatal = "diagnostics: " + resp.diagnostics[0].summary;
    // The comma operator appends the text and then returns out, so the early exit still delivers
    // the message. Without a planned state there is nothing to decode below.
    if (!resp.planned_state) return out.fatal += " no planned state", out;
    if (!resp.legacy_type_system) out.fatal += " legacy flag not set";
    // Decoding against the schema's type turns a plan of the wrong shape into a fatal entry
    // instead of a confusing comparison failure later.
    auto planned = DecodeMsgpack(resp.planned_state->msgpack, type_);  // of the schema's type
    if (!planned.ok()) return out.fatal += " wrong type: " + planned.error()->Message(), out;
    out.value = *planned;
    out.priv = resp.planned_private;
    // Wire paths are turned back into Path values so that rows can compare them with ones built by
    // P and Index. Order is preserved, and RunRow relies on it.
    for (const auto& p : resp.requires_replace) {
      std::vector<PathStep> steps;
      for (const auto& s : p) {
        if (s.kind == rpc::PathStep::Kind::kAttributeName) steps.push_back(PathStep::Attr(s.name));
        if (s.kind == rpc::PathStep::Kind::kElementKeyInt)
          steps.push_back(PathStep::Index(s.index));
        if (s.kind == rpc::PathStep::Kind::kElementKeyString)
          steps.push_back(PathStep::Key(s.name));
      }
      out.replace.emplace_back(std::move(steps));
    }
    std::string bad_path;
    // The action is worked out from the paths in kept, while out.replace retains the full list the
    // provider sent, which is what a row's rr is compared with.
    const auto kept = testing::RequiredReplaces(prior, out.value, out.replace, &bad_path);
    if (!bad_path.empty()) out.fatal += " replace path on neither side: " + bad_path;
    out.action = testing::GetAction(prior, out.value, kept);
    out.findings = testing::AssertPlanValid(schema_, prior, config, out.value);
    return out;
  }

 private:
  // Members are initialized in the order declared here, and each needs the one before: the schema
  // is fetched from the server and the type is derived from the schema. Reordering them would read
  // an uninitialized member.
  std::unique_ptr<rpc::ProviderServer> server_;
  rpc::SchemaBlock schema_;
  Type type_;
};

Path P(std::string a) { return Path().Attr(std::move(a)); }

// One scenario: planning config against prior must give want, the replacement paths rr in exactly
// that order, and the action. The two defaulted members come last so that most rows can leave them
// out.
struct Row {
  std::string name;
  Value prior;
  Value config;
  Value want;
  std::vector<Path> rr;
  Action action;
  std::vector<std::string> allow{};     // tolerated plan-validity findings (substrings)
  std::optional<Value> final_config{};  // the config at apply time, when it differs
};

// Plays a row through the life of a change. The first plan is compared in full; the later plans
// are checked for their action and for agreement with what was planned before, so a row does not
// spell out their values.
void RunRow(Harness& h, const Row& r) {
  SCOPED_TRACE(r.name);
  auto p = h.Plan(r.prior, r.config);
  // A failed ASSERT leaves RunRow only, so the remaining rows still run, and the trace above names
  // the row at fault.
  ASSERT_EQ(p.fatal, "");
  EXPECT_EQ(p.value, r.want) << "planned " << p.value.GoString() << "\nwant    "
                             << r.want.GoString();
  EXPECT_EQ(p.replace, r.rr);
  EXPECT_EQ(testing::ActionName(p.action), std::string(testing::ActionName(r.action)));
  // Tolerated in every row: the Default of an optional attribute, and the kept O+C block.
  std::vector<std::string> allow = r.allow;
  // Entries match as substrings. The widget's size has the default 10 without being computed, so
  // any row whose configuration omits size can produce the first finding.
  allow.push_back(".size: planned value cty.NumberIntVal(10) for a non-computed attribute");
  allow.push_back(".endpoint: block count in plan (1) disagrees with count in config (0)");
  // Each finding has to match some allowed text. The reverse is not checked: an allowed text that
  // matches nothing goes unnoticed.
  for (const auto& f : p.findings) {
    EXPECT_TRUE(std::any_of(allow.begin(), allow.end(),
                            [&](const std::string& a) { return f.find(a) != std::string::npos; }))
        << "plan validity: " << f;
  }
  Value applied_plan = p.value;
  Value final_prior = r.prior;
  Action initial = p.action;
  // The second plan starts from nothing but carries the private data of the first. Its value
  // becomes the one the final plan must honor, because the replacement object is created from it,
  // and the expected action turns from replace into create.
  if (p.action == Action::kReplace) {  // Terraform plans again from a null prior
    auto second = h.Plan(Value::Null(h.type()), r.config, p.priv);
    ASSERT_EQ(second.fatal, "");
    EXPECT_EQ(second.action, Action::kCreate);
    applied_plan = second.value;
    final_prior = Value::Null(h.type());
    initial = Action::kCreate;
  }
  // A no-op is not applied, so there is no final plan to compare. This is also why the suppression
  // function is consulted in one plan only for such rows.
  if (p.action == Action::kNoOp) return;
  // Final plan at apply time, with the configuration now known: it keeps the planned values.
  auto fin = h.Plan(final_prior, r.final_config.value_or(r.config));
  ASSERT_EQ(fin.fatal, "");
  const auto compat = testing::AssertObjectCompatible(h.schema(), applied_plan, fin.value);
  // The message indexes compat[0], which is evaluated only when the expectation fails and the list
  // is therefore not empty.
  EXPECT_TRUE(compat.empty()) << "inconsistent final plan: " << compat[0];
  // An update may shrink to a no-op, since a value that was unknown can resolve to what the prior
  // already holds. Any other switch of action between plan and apply is an error.
  EXPECT_TRUE(fin.action == initial || (initial == Action::kUpdate && fin.action == Action::kNoOp))
      << "final action " << testing::ActionName(fin.action);
}

TEST(Plan, Scenarios) {
  Harness h;
  const Type str = Type::String();
  // The stored object that fits the minimal configuration c1. Zone, arn and endpoint do not appear
  // in c1 and are kept because they are computed, while size 10 equals the default, so planning c1
  // against base changes nothing.
  const Value base =
      h.Obj({{"id", S("w1")},
             {"name", S("a")},
             {"size", I(10)},
             {"zone", S("z1")},
             {"arn", S("r1")},
             {"endpoint", h.Blocks("endpoint", {h.Elem("endpoint", {{"url", S("e")}})})}});
  const Value c1 = h.Obj({{"name", S("a")}});  // the minimal config
  // Appends the name that every configuration needs, so callers must not pass one themselves. Rows
  // that want another name override it afterwards with WithAttr.
  const auto cfg = [&](std::vector<std::pair<std::string, Value>> more) {
    more.emplace_back("name", S("a"));
    return h.Obj(std::move(more));
  };
  // Rows configure only the size of this disk. Mode and uid surviving in the plan shows that
  // element 0 was paired with its prior by index; a disk at a new position gets both as unknown.
  const Value disk_prior =
      h.Blocks("disk", {h.Elem("disk", {{"size", I(20)}, {"mode", S("fast")}, {"uid", S("u1")}})});
  // Rule is a set and is paired by hash. When a second rule with port 443 joins, this one keeps
  // rule_id "r1" and the new one gets an unknown rule_id. Changing proto from tcp to udp leaves
  // the hash equal, so that row expects no change at all.
  const Value rule_prior = h.Blocks(
      "rule", {h.Elem("rule", {{"port", I(80)}, {"proto", S("tcp")}, {"rule_id", S("r1")}})});
  // On create an endpoint block left out of the configuration is planned as unknown as a whole,
  // which the validity check reports. The row that sets an endpoint does not need this entry.
  const std::string kCreateFindings = "must not be unknown itself";
  // Fields stand in the order name, prior, config, want, replacement paths, action, allowed
  // findings and, in some rows, the configuration at apply. For example, changing name from "a" to
  // "b" plans "b" with the path name, and Plan adds id after it, hence {name, id}. The wanted id
  // there is still "w1", because want describes the first plan, made against the prior; the
  // unknown id belongs to the second plan, made from null.
  const std::vector<Row> rows = {
      {"create, minimal",
       Value::Null(h.type()),
       c1,
       h.Obj({{"id", U()},
              {"name", S("a")},
              {"size", I(10)},
              {"zone", U()},
              {"arn", U()},
              {"endpoint", U(h.AttrType("endpoint"))}}),
       {},
       Action::kCreate,
       {".size: planned value", kCreateFindings}},
      {"create, everything set",
       Value::Null(h.type()),
       cfg({{"note", S("")},
            {"zone", S("z1")},
            {"enabled", B(false)},
            {"port", I(0)},
            {"label", S("ABC")},
            {"code", S("MiXed")},
            {"tags", Value::Map(str, {})},
            {"aliases", h.Strings("aliases", {})},
            {"cidrs", h.Strings("cidrs", {})},
            {"disk", h.Blocks("disk", {h.Elem("disk", {{"size", I(20)}})})},
            {"rule", h.Blocks("rule", {h.Elem("rule", {{"port", I(80)}})})},
            {"endpoint", h.Blocks("endpoint", {h.Elem("endpoint", {{"url", S("u")}})})},
            {"timeouts", Value::Object(h.AttrType("timeouts"), {{"create", S("30m")}})}}),
       h.Obj({{"id", U()},
              {"name", S("a")},
              {"size", I(10)},
              {"note", S("")},
              {"zone", S("z1")},
              {"arn", U()},
              {"enabled", B(false)},
              {"port", I(0)},
              {"label", S("ABC")},
              {"code", S("mixed")},
              {"tags", Value::Map(str, {})},
              {"aliases", h.Strings("aliases", {})},
              {"cidrs", h.Strings("cidrs", {})},
              {"disk",
               h.Blocks("disk", {h.Elem("disk", {{"size", I(20)}, {"mode", U()}, {"uid", U()}})})},
              {"rule", h.Blocks("rule", {h.Elem("rule", {{"port", I(80)}, {"rule_id", U()}})})},
              {"endpoint", h.Blocks("endpoint", {h.Elem("endpoint", {{"url", S("u")}})})},
              {"timeouts", Value::Object(h.AttrType("timeouts"), {{"create", S("30m")}})}}),
       {},
       Action::kCreate,
       {".size: planned value", ".code: planned value"}},
      {"no change", base, c1, base, {}, Action::kNoOp, {}},
      {"force-new change replaces",
       base,
       cfg({}).WithAttr("name", S("b")),
       Harness::With(base, {{"name", S("b")}}),
       {P("name"), P("id")},
       Action::kReplace,
       {}},
      {"default re-applied",
       Harness::With(base, {{"size", I(3)}}),
       c1,
       base,
       {},
       Action::kUpdate,
       {".size: planned value"}},
      {"optional removed",
       Harness::With(base, {{"port", I(8080)}}),
       c1,
       base,
       {},
       Action::kUpdate,
       {}},
      {"null config keeps the prior zero",
       Harness::With(base, {{"port", I(0)}, {"enabled", B(false)}, {"note", S("")}}),
       c1,
       Harness::With(base, {{"port", I(0)}, {"enabled", B(false)}, {"note", S("")}}),
       {},
       Action::kNoOp,
       {"for a non-computed attribute"}},
      {"zero config keeps the prior null",
       base,
       cfg({{"port", I(0)}, {"enabled", B(false)}, {"note", S("")}}),
       base,
       {},
       Action::kNoOp,
       {"does not match config value"}},
      {"zero config keeps the prior null beside a real change",
       base,
       cfg({{"port", I(0)}, {"zone", S("z2")}}),
       Harness::With(base, {{"zone", S("z2")}}),
       {},
       Action::kUpdate,
       {".port: planned value cty.NullVal(cty.Number) does not match"}},
      {"optional computed unset keeps the prior", base, c1, base, {}, Action::kNoOp, {}},
      {"optional computed empty string keeps the prior",
       base,
       cfg({{"zone", S("")}}),
       base,
       {},
       Action::kNoOp,
       {}},
      {"optional computed changed",
       base,
       cfg({{"zone", S("z2")}}),
       Harness::With(base, {{"zone", S("z2")}}),
       {},
       Action::kUpdate,
       {}},
      {"diff suppressed",
       Harness::With(base, {{"label", S("ABC")}}),
       cfg({{"label", S("abc")}}),
       Harness::With(base, {{"label", S("ABC")}}),
       {},
       Action::kNoOp,
       {}},
      {"diff not suppressed, force-new",
       Harness::With(base, {{"label", S("ABC")}}),
       cfg({{"label", S("xyz")}}),
       Harness::With(base, {{"label", S("xyz")}}),
       {P("label"), P("id")},
       Action::kReplace,
       {}},
      {"state func, same stored form",
       Harness::With(base, {{"code", S("mixed")}}),
       cfg({{"code", S("MIXED")}}),
       Harness::With(base, {{"code", S("mixed")}}),
       {},
       Action::kNoOp,
       {}},
      {"state func, changed",
       Harness::With(base, {{"code", S("mixed")}}),
       cfg({{"code", S("Other")}}),
       Harness::With(base, {{"code", S("other")}}),
       {},
       Action::kUpdate,
       {".code: planned value"}},
      {"computed still null",
       Harness::With(base, {{"arn", Value::Null(str)}}),
       c1,
       Harness::With(base, {{"arn", Value::Null(str)}}),
       {},
       Action::kNoOp,
       {}},
      {"list removed",
       Harness::With(base, {{"aliases", h.Strings("aliases", {"a", "b"})}}),
       c1,
       base,
       {},
       Action::kUpdate,
       {}},
      {"list changed",
       Harness::With(base, {{"aliases", h.Strings("aliases", {"a", "b"})}}),
       cfg({{"aliases", h.Strings("aliases", {"a", "c"})}}),
       Harness::With(base, {{"aliases", h.Strings("aliases", {"a", "c"})}}),
       {},
       Action::kUpdate,
       {}},
      {"force-new set grows",
       Harness::With(base, {{"cidrs", h.Strings("cidrs", {"10.0.0.0/8"})}}),
       cfg({{"cidrs", h.Strings("cidrs", {"10.0.0.0/8", "10.1.0.0/16"})}}),
       Harness::With(base, {{"cidrs", h.Strings("cidrs", {"10.0.0.0/8", "10.1.0.0/16"})}}),
       {P("cidrs"), P("id")},
       Action::kReplace,
       {}},
      {"set reordered",
       Harness::With(base, {{"cidrs", h.Strings("cidrs", {"a", "b"})}}),
       cfg({{"cidrs", h.Strings("cidrs", {"b", "a"})}}),
       Harness::With(base, {{"cidrs", h.Strings("cidrs", {"a", "b"})}}),
       {},
       Action::kNoOp,
       {}},
      {"map grows",
       Harness::With(base, {{"tags", Value::Map(str, {{"a", S("1")}})}}),
       cfg({{"tags", Value::Map(str, {{"a", S("1")}, {"b", S("2")}})}}),
       Harness::With(base, {{"tags", Value::Map(str, {{"a", S("1")}, {"b", S("2")}})}}),
       {},
       Action::kUpdate,
       {}},
      {"map removed",
       Harness::With(base, {{"tags", Value::Map(str, {{"a", S("1")}})}}),
       c1,
       base,
       {},
       Action::kUpdate,
       {}},
      {"empty map kept",
       Harness::With(base, {{"tags", Value::Map(str, {})}}),
       c1,
       Harness::With(base, {{"tags", Value::Map(str, {})}}),
       {},
       Action::kNoOp,
       {".tags: planned value cty.MapValEmpty(cty.String) for a non-computed attribute"}},
      {"nested force-new change",
       Harness::With(base, {{"disk", disk_prior}}),
       cfg({{"disk", h.Blocks("disk", {h.Elem("disk", {{"size", I(40)}})})}}),
       Harness::With(base, {{"disk", h.Blocks("disk", {h.Elem("disk", {{"size", I(40)},
                                                                       {"mode", S("fast")},
                                                                       {"uid", S("u1")}})})}}),
       {Path().Attr("disk").Index(0).Attr("size"), P("id")},
       Action::kReplace,
       {}},
      {"block with a force-new field added",
       base,
       cfg({{"disk", h.Blocks("disk", {h.Elem("disk", {{"size", I(40)}})})}}),
       Harness::With(
           base,
           {{"disk",
             h.Blocks("disk", {h.Elem("disk", {{"size", I(40)}, {"mode", U()}, {"uid", U()}})})}}),
       {Path().Attr("disk").Index(0).Attr("size"), P("id")},
       Action::kReplace,
       {}},
      {"nested computed kept",
       Harness::With(base, {{"disk", disk_prior}}),
       cfg({{"disk", h.Blocks("disk", {h.Elem("disk", {{"size", I(20)}})})}}),
       Harness::With(base, {{"disk", disk_prior}}),
       {},
       Action::kNoOp,
       {}},
      {"block with a force-new field removed",
       Harness::With(base, {{"disk", disk_prior}}),
       c1,
       base,
       {Path().Attr("disk").Index(0).Attr("size"), P("id")},
       Action::kReplace,
       {}},
      {"set block grows",
       Harness::With(base, {{"rule", rule_prior}}),
       cfg({{"rule", h.Blocks("rule", {h.Elem("rule", {{"port", I(80)}, {"proto", S("tcp")}}),
                                       h.Elem("rule", {{"port", I(443)}})})}}),
       Harness::With(
           base,
           {{"rule", h.Blocks("rule", {rule_prior.items()[0],
                                       h.Elem("rule", {{"port", I(443)}, {"rule_id", U()}})})}}),
       {},
       Action::kUpdate,
       {}},
      {"custom hash hides a change",
       Harness::With(base, {{"rule", rule_prior}}),
       cfg({{"rule", h.Blocks("rule", {h.Elem("rule", {{"port", I(80)}, {"proto", S("udp")}})})}}),
       Harness::With(base, {{"rule", rule_prior}}),
       {},
       Action::kNoOp,
       {}},
      {"unknown name on create",
       Value::Null(h.type()),
       h.Obj({{"name", U()}}),
       h.Obj({{"id", U()},
              {"name", U()},
              {"size", I(10)},
              {"zone", U()},
              {"arn", U()},
              {"endpoint", U(h.AttrType("endpoint"))}}),
       {},
       Action::kCreate,
       {".size: planned value", kCreateFindings},
       c1},
      {"unknown force-new value",
       base,
       cfg({{"label", U()}}),
       Harness::With(base, {{"label", U()}}),
       {P("label"), P("id")},
       Action::kReplace,
       {},
       cfg({{"label", S("q")}})},
      {"unknown list",
       base,
       cfg({{"aliases", U(h.AttrType("aliases"))}}),
       Harness::With(base, {{"aliases", U(h.AttrType("aliases"))}}),
       {},
       Action::kUpdate,
       {},
       cfg({{"aliases", h.Strings("aliases", {"x"})}})},
      {"optional computed block kept empty",
       Harness::With(base, {{"endpoint", h.Blocks("endpoint", {})}}),
       c1,
       Harness::With(base, {{"endpoint", h.Blocks("endpoint", {})}}),
       {},
       Action::kNoOp,
       {}},
      {"timeouts alone change nothing",
       Harness::With(base,
                     {{"timeouts", Value::Object(h.AttrType("timeouts"), {{"create", S("30m")}})}}),
       cfg({{"timeouts", Value::Object(h.AttrType("timeouts"), {{"create", S("1h")}})}}),
       Harness::With(base,
                     {{"timeouts", Value::Object(h.AttrType("timeouts"), {{"create", S("30m")}})}}),
       {},
       Action::kNoOp,
       {}},
      {"plan after an import",
       h.Obj({{"id", S("w1")}, {"name", S("a")}}),
       c1,
       h.Obj({{"id", S("w1")}, {"name", S("a")}, {"size", I(10)}}),
       {},
       Action::kUpdate,
       {".size: planned value"}},
      {"new list-block element",
       Harness::With(
           base, {{"volume",
                   h.Blocks("volume", {h.Elem("volume", {{"name", S("a")}, {"vid", S("v1")}})})}}),
       cfg({{"volume", h.Blocks("volume", {h.Elem("volume", {{"name", S("a")}}),
                                           h.Elem("volume", {{"name", S("b")}})})}}),
       Harness::With(
           base,
           {{"volume", h.Blocks("volume", {h.Elem("volume", {{"name", S("a")}, {"vid", S("v1")}}),
                                           h.Elem("volume", {{"name", S("b")}, {"vid", U()}})})}}),
       {},
       Action::kUpdate,
       {}},
      {"replace with the name unknown at plan time",
       base,
       cfg({}).WithAttr("name", U()),
       Harness::With(base, {{"name", U()}}),
       {P("name"), P("id")},
       Action::kReplace,
       {},
       cfg({}).WithAttr("name", S("b"))},
  };
  // One server handles all rows, so no row may depend on state left by an earlier one; each brings
  // its own prior.
  for (const auto& r : rows) RunRow(h, r);
}

// A map's diff suppression judges each key on its own: the suppressed keys ("tags.sys", which
// the platform sets, and the count "tags.%") keep their prior state while the others follow
// the configuration.
TEST(Plan, MapKeysSuppressedOneByOne) {
  // Declared ahead of the harness because the suppression function stored in the resource holds a
  // reference to it, and locals are destroyed in reverse order.
  std::vector<std::string> asked;
  Harness h([&asked](Resource& r) {
    r.Schema["tags"].DiffSuppressFunc = [&asked](const std::string& k, const std::string&,
                                                 const std::string&, const ResourceData&) {
      // Every call is recorded, whatever the answer, so the test can see which keys were offered
      // as well as what was planned. The values and the view play no part in the decision.
      asked.push_back(k);
      // Answering true for the count key must not suppress the whole map: the row in which tags.a
      // goes from 1 to 2 still expects an update.
      return k == "tags.sys" || k == "tags.%";
    };
  });
  const Type str = Type::String();
  const auto tags = [&](std::vector<std::pair<std::string, Value>> entries) {
    // Serves as both prior and wanted value. Size is set to its default so that it adds no change
    // of its own, and the computed attributes are left null, which an update keeps as null; any
    // change planned thus comes from the tags.
    return h.Obj({{"id", S("w1")},
                  {"name", S("a")},
                  {"size", I(10)},
                  {"tags", Value::Map(str, std::move(entries))}});
  };
  const auto cfg = [&](std::vector<std::pair<std::string, Value>> entries) {
    return h.Obj({{"name", S("a")}, {"tags", Value::Map(str, std::move(entries))}});
  };
  // Leaves tags null instead of empty, to cover removal of the whole map.
  const Value no_tags = h.Obj({{"name", S("a")}});
  // Keeping a suppressed key makes the planned map differ from the configured one, which the
  // validity check reports. Rows that plan a mixture of both sides have to allow it.
  const std::string mismatch = ".tags: planned value";
  struct Case {
    Row row;
    std::vector<std::string> asked;  // the keys offered to the function, in order
  };
  // The expected keys follow from how often RunRow plans. With prior {a=1, sys=x} and
  // configuration {a=2}, the sizes 2 and 1 differ, so tags.% comes first, then tags.a and tags.sys
  // in sorted order; the update is planned again at apply, which doubles the list to six. A no-op
  // stops after one plan. A key with the same value on both sides is not offered, tags.% is left
  // out when the sizes agree, and a create asks nothing because there is no prior value to keep.
  const std::vector<Case> cases = {
      {{"only the suppressed key differs",
        tags({{"a", S("1")}, {"sys", S("x")}}),
        cfg({{"a", S("1")}}),
        tags({{"a", S("1")}, {"sys", S("x")}}),
        {},
        Action::kNoOp},
       {"tags.%", "tags.sys"}},
      {{"another key changes too",
        tags({{"a", S("1")}, {"sys", S("x")}}),
        cfg({{"a", S("2")}}),
        tags({{"a", S("2")}, {"sys", S("x")}}),
        {},
        Action::kUpdate,
        {mismatch}},
       {"tags.%", "tags.a", "tags.sys", "tags.%", "tags.a", "tags.sys"}},
      {{"a suppressed key is not added",
        tags({{"a", S("1")}}),
        cfg({{"a", S("1")}, {"sys", S("y")}}),
        tags({{"a", S("1")}}),
        {},
        Action::kNoOp},
       {"tags.%", "tags.sys"}},
      {{"the map removed but for the suppressed key",
        tags({{"a", S("1")}, {"sys", S("x")}}),
        no_tags,
        tags({{"sys", S("x")}}),
        {},
        Action::kUpdate,
        {mismatch}},
       {"tags.%", "tags.a", "tags.sys", "tags.%", "tags.a", "tags.sys"}},
      {{"an unsuppressed key alone",
        tags({{"a", S("1")}}),
        cfg({{"a", S("2")}}),
        tags({{"a", S("2")}}),
        {},
        Action::kUpdate},
       {"tags.a", "tags.a"}},
      {{"nothing suppressed on create",
        Value::Null(h.type()),
        cfg({{"sys", S("y")}}),
        h.Obj({{"id", U()},
               {"name", S("a")},
               {"size", I(10)},
               {"zone", U()},
               {"arn", U()},
               {"endpoint", U(h.AttrType("endpoint"))},
               {"tags", Value::Map(str, {{"sys", S("y")}})}}),
        {},
        Action::kCreate,
        {".size: planned value", "must not be unknown itself"}},
       {}},
  };
  for (const auto& c : cases) {
    // The record is shared by all cases, so it has to be emptied before each of them.
    asked.clear();
    RunRow(h, c.row);
    // Compares order as well as content, so a key offered twice or out of sequence fails the case.
    EXPECT_EQ(asked, c.asked) << c.row.name;
  }
}

// Sends the request by hand, because Harness::Plan would reduce the diagnostics to a single line
// of text and lose the attribute path checked here.
TEST(Plan, NullListElementIsRefused) {
  Harness h;
  rpc::PlanResourceChangeRequest req;
  req.type_name = "veltorune_widget";
  const Value cfg =
      h.Obj({{"name", S("a")},
             {"aliases", Value::List(Type::String(), {S("x"), Value::Null(Type::String())})}});
  req.prior_state.msgpack = EncodeMsgpack(Value::Null(h.type()));
  // For a create of this simple object the configuration itself serves as the proposed state, so
  // both fields get the same bytes.
  req.proposed_new_state.msgpack = req.config.msgpack = EncodeMsgpack(cfg);
  const auto resp = h.server().PlanResourceChange(req);
  // Exactly one error is expected: "x" at index 0 is accepted and only the null at index 1 is
  // reported. The assertion also guards the indexing that follows.
  ASSERT_EQ(resp.diagnostics.size(), 1u);
  EXPECT_EQ(resp.diagnostics[0].summary, "Null value found in list");
  ASSERT_TRUE(resp.diagnostics[0].attribute.has_value());
  // The two steps are the attribute name and the list index, so the user is pointed at the element
  // rather than at the whole list.
  EXPECT_EQ(resp.diagnostics[0].attribute->size(), 2u);  // aliases[1]
}

}  // namespace
}  // namespace veltorune::sdk
