// Nested blocks without attributes, whose presence is their value (`flag {}`), and validators on
// the items of a list of strings: through validation, planning, apply, read and the resource
// data a callback reads, each answer checked as Terraform checks it.
#include <gtest/gtest.h>

#include "sdk/codec.h"
#include "sdk/resource_data.h"
#include "sdk/rpc.h"
#include "sdk/schema.h"
#include "sdk/testing/oracle.h"

namespace veltorune::sdk {
namespace {

// What the callbacks saw and what read writes back.
struct Seen {
  // Starts at -1 so that a callback that never ran is not mistaken for one that counted 0 blocks.
  int64_t flag_count = -1;
  size_t flag_len = 0;
  bool flag_ok = false;
  bool rule_flag_changed = false;
};
// Static because the callbacks are captureless lambdas that cannot reach the fixture. Create and
// update write it and read does not, so it holds what the last apply saw.
Seen& LastSeen() {
  static Seen s;
  return s;
}
// What read sets for "rule" (nil: leaves it alone).
Any& ReadRules() {
  // Allocated and not freed, so no destructor runs at exit in an order that could matter.
  static Any* v = new Any();
  return *v;
}

Resource FlagResource() {
  const auto cb = [](const base::ContextPtr&, ResourceData& d, const Meta&) {
    // Create and update share this callback; an ID is set only when there is none yet, which keeps
    // the existing one on update.
    if (d.Id().empty()) d.SetId("f1");
    Seen& s = LastSeen();
    s.flag_count = d.Get("rule.0.flag.#").Int();
    s.flag_len = d.Get("rule.0.flag").Len();
    s.flag_ok = d.GetOk("rule.0.flag").second;
    s.rule_flag_changed = d.HasChange("rule.0.flag");
    return diag::Diagnostics{};
  };
  const auto read = [](const base::ContextPtr&, ResourceData& d, const Meta&) {
    // Leaving this nil tests that read keeps the rule from the state it was given.
    if (!ReadRules().IsNil()) {
      EXPECT_EQ(d.Set("rule", ReadRules()), nullptr);
    }
    return diag::Diagnostics{};
  };
  // Ignores its path and returns a diagnostic without one, yet the validator test expects a path
  // to the item.
  const auto refuse_x = [](const Any& v, const Path&) {
    if (v.String() == "x") return diag::Errorf("refused '%v'", v.String());
    return diag::Diagnostics{};
  };
  Resource r;
  r.Schema = {
      {"name", {.Type = TypeString, .Required = true}},
      {"rule",
       {.Type = TypeList,
        .Optional = true,
        .Elem =
            Resource{.Schema =
                         {{"flag",
                           {.Type = TypeList, .Optional = true, .Elem = Resource{}, .MaxItems = 1}},
                          {"note", {.Type = TypeString, .Optional = true}}}}}},
      {"items",
       {.Type = TypeList,
        .Optional = true,
        .Elem = Schema{.Type = TypeString, .ValidateDiagFunc = refuse_x}}},
  };
  r.CreateContext = cb;
  r.UpdateContext = cb;
  r.ReadContext = read;
  r.DeleteContext = [](const base::ContextPtr&, ResourceData&, const Meta&) {
    return diag::Diagnostics{};
  };
  return r;
}

class EmptyBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both holders outlive a fixture, so they must be reset here.
    LastSeen() = Seen{};
    ReadRules() = Any();
  }

  Type RuleType() const { return type_.attrs()[type_.AttrIndex("rule")].second; }
  Type FlagListType() const {
    const Type& rule = RuleType().elem();
    return rule.attrs()[rule.AttrIndex("flag")].second;
  }
  // A configuration with one rule holding `flags` empty flag blocks.
  Value Config(int flags, std::vector<std::string> items = {}) const {
    ValueList fl;
    for (int i = 0; i < flags; ++i) fl.push_back(Value::Object(FlagListType().elem(), {}));
    // There is one rule even with no flag blocks, so "rule.0.flag" has a rule to refer to and
    // Flags can take element 0.
    const Value rule = Value::Object(
        RuleType().elem(),
        {{"flag", Value::ListOfType(FlagListType(), fl)}, {"note", Value::Null(Type::String())}});
    ValueList it;
    for (auto& s : items) it.push_back(Value::String(s));
    // No items are given as null, meaning not configured, rather than as an empty list.
    return Value::Object(type_, {{"name", Value::String("a")},
                                 {"id", Value::Null(Type::String())},
                                 {"rule", Value::ListOfType(RuleType(), {rule})},
                                 {"items", items.empty() ? Value::Null(Type::List(Type::String()))
                                                         : Value::List(Type::String(), it)}});
  }

  // Returns the diagnostics unchecked, unlike the helpers below, because one test expects errors.
  rpc::Diagnostics Validate(const Value& config) {
    rpc::ValidateResourceTypeConfigRequest req;
    req.type_name = "veltorune_flag";
    req.config.msgpack = EncodeMsgpack(config);
    return server_->ValidateResourceTypeConfig(req).diagnostics;
  }
  // Plans a change from `prior` to `config`; a null `prior` means create. The proposed state is
  // worked out from both, as Terraform would do before it calls the provider.
  Value Plan(const Value& prior, const Value& config) {
    rpc::PlanResourceChangeRequest req;
    req.type_name = "veltorune_flag";
    req.prior_state.msgpack = EncodeMsgpack(prior);
    req.proposed_new_state.msgpack = EncodeMsgpack(testing::ProposedNew(schema_, prior, config));
    req.config.msgpack = EncodeMsgpack(config);
    auto resp = server_->PlanResourceChange(req);
    EXPECT_TRUE(resp.diagnostics.empty());
    Value planned = *DecodeMsgpack(resp.planned_state->msgpack, type_);
    // Only what Terraform tolerates of the legacy SDK: zero values planned for optional
    // attributes.
    for (const auto& f : testing::AssertPlanValid(schema_, prior, config, planned)) {
      // Each finding must contain this text; any other kind fails the test and is printed.
      EXPECT_NE(f.find("for a non-computed attribute"), std::string::npos) << f;
    }
    return planned;
  }
  Value Apply(const Value& prior, const Value& planned, const Value& config) {
    rpc::ApplyResourceChangeRequest req;
    req.type_name = "veltorune_flag";
    req.prior_state.msgpack = EncodeMsgpack(prior);
    req.planned_state.msgpack = EncodeMsgpack(planned);
    req.config.msgpack = EncodeMsgpack(config);
    auto resp = server_->ApplyResourceChange(req);
    EXPECT_TRUE(resp.diagnostics.empty());
    Value state = *DecodeMsgpack(resp.new_state->msgpack, type_);
    const auto compat = testing::AssertObjectCompatible(schema_, planned, state);
    // Indexing compat[0] is sound although the list is normally empty: gtest evaluates the
    // streamed message only when the expectation fails.
    EXPECT_TRUE(compat.empty()) << compat[0];
    return state;
  }
  Value Read(const Value& state) {
    rpc::ReadResourceRequest req;
    req.type_name = "veltorune_flag";
    req.current_state.msgpack = EncodeMsgpack(state);
    auto resp = server_->ReadResource(req);
    EXPECT_TRUE(resp.diagnostics.empty());
    return *DecodeMsgpack(resp.new_state->msgpack, type_);
  }
  size_t Flags(const Value& state) const {
    return state.Attr("rule").items().at(0).Attr("flag").items().size();
  }

  // Must stay ahead of schema_ and type_: members are initialised in declaration order, the schema
  // is asked from this server, and the type is derived from the schema.
  std::unique_ptr<rpc::ProviderServer> server_ = [] {
    auto p = std::make_shared<Provider>();
    p->ResourcesMap["veltorune_flag"] = std::make_shared<Resource>(FlagResource());
    return rpc::NewProviderServer(p);
  }();
  rpc::SchemaBlock schema_ =
      server_->GetProviderSchema().resource_schemas.at("veltorune_flag").block;
  Type type_ = testing::ImpliedType(schema_);
};

// Takes each row through validate, plan, apply and read, and expects the number of flag blocks to
// survive every step. The blocks have no attributes, so their count is all there is to lose.
TEST_F(EmptyBlockTest, PresenceCountsThroughPlanApplyAndRead) {
  struct Case {
    const char* name;
    int configured;  // flag blocks in configuration
    int held;        // flag blocks that the held state starts with (-1: create)
    bool read_sets;  // read writes the rule back with as many flag blocks as configured
  };
  const Case cases[] = {
      {"create with the block", 1, -1, true},
      {"create without it", 0, -1, true},
      {"added in place", 1, 0, true},
      {"removed in place", 0, 1, true},
      {"kept when read leaves the rule alone", 1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest calls SetUp once for the whole table. Without this call the last row, which sets
    // nothing for read, would still find the rule left by the row before it.
    SetUp();
    const Value config = Config(c.configured);
    Value prior = Value::Null(type_);
    if (c.held >= 0) {
      const Value held_config = Config(c.held);
      // The starting state comes from a plan and apply of its own, so it has the form the server
      // produces. This also fills LastSeen, which the apply under test then overwrites.
      prior = Apply(prior, Plan(prior, held_config), held_config);
      ASSERT_EQ(Flags(prior), static_cast<size_t>(c.held));
    }
    if (c.read_sets) {
      AnyList flags;
      // An empty map stands for one flag block: it has no keys, but it still counts as an element.
      for (int i = 0; i < c.configured; ++i) flags.emplace_back(AnyMap{});
      ReadRules() = AnyList{AnyMap{{"flag", flags}, {"note", ""}}};
    }
    ASSERT_TRUE(Validate(config).empty());
    const Value planned = Plan(prior, config);
    EXPECT_EQ(Flags(planned), static_cast<size_t>(c.configured));
    const Value state = Apply(prior, planned, config);
    EXPECT_EQ(Flags(state), static_cast<size_t>(c.configured)) << state.GoString();
    EXPECT_EQ(LastSeen().flag_count, c.configured);
    EXPECT_EQ(LastSeen().flag_len, static_cast<size_t>(c.configured));
    EXPECT_EQ(LastSeen().flag_ok, c.configured > 0);
    // The second half covers create without the block: held is -1 and configured is 0, which
    // differ, yet no block existed before or after, so no change is expected. For "removed in
    // place", 1 differs from 0 and held is above 0, so a change is.
    EXPECT_EQ(LastSeen().rule_flag_changed,
              c.held != c.configured && (c.held > 0 || c.configured > 0));
    // Planning again from the refreshed state must return that state unchanged, or Terraform would
    // show a difference after each apply.
    const Value refreshed = Read(state);
    EXPECT_EQ(Flags(refreshed), static_cast<size_t>(c.configured)) << refreshed.GoString();
    // Nothing to do on the next plan.
    EXPECT_EQ(Plan(refreshed, config), refreshed);
  }
}

TEST_F(EmptyBlockTest, ValidatorsRunOnEachListItem) {
  const auto diags = Validate(Config(0, {"a", "x", "b", "x"}));
  // ASSERT rather than EXPECT, so that the loop does not run on a wrong number of diagnostics.
  ASSERT_EQ(diags.size(), 2u);
  for (size_t i = 0; i < diags.size(); ++i) {
    EXPECT_EQ(diags[i].summary, "refused 'x'");
    ASSERT_TRUE(diags[i].attribute.has_value());
    const auto& steps = *diags[i].attribute;
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].name, "items");
    EXPECT_EQ(steps[1].kind, rpc::PathStep::Kind::kElementKeyInt);
    // The refused items are at 1 and 3 of a, x, b, x, which is 2 * i + 1 for i = 0 and 1; this
    // also fixes the order of the diagnostics.
    EXPECT_EQ(steps[1].index, static_cast<int64_t>(2 * i + 1));
  }
  EXPECT_TRUE(Validate(Config(0, {"a", "b"})).empty());
}

}  // namespace
}  // namespace veltorune::sdk
