// Apply, read, import, upgrade and configure through the provider server, and the resource
// data rules the callbacks rely on. Terraform's checks (no unknowns after apply, null only for
// delete or gone, known planned values kept) are applied to every answer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "sdk/internal.h"
#include "sdk/testing/widget.h"

namespace veltorune::sdk {
namespace {

using namespace widget;

// Compiled blocks point into their schema: keep the definition alive.
const Resource& KeptWidget() {
  // The object is allocated once, on the first call, and is not deleted, so a block compiled from
  // its schema stays valid until the process ends, whatever order other statics are destroyed in.
  static const auto* r = new Resource(WidgetResource());
  return *r;
}

// The fixture plays Terraform's side of the protocol: Plan merges a configuration into a prior
// state and asks the server for a planned value, and Apply sends that value back and checks the
// answer. What the resource callbacks do in between comes from the shared CurrentBehaviour, which
// a test sets before it calls Apply or the server.
class ApplyTest : public ::testing::Test {
 protected:
  // The behaviour is global, so it is replaced both before and after a test. Some tests store
  // lambdas that capture locals by reference, and those must not be reachable once the test body
  // has returned.
  void SetUp() override { CurrentBehaviour() = std::make_shared<Behaviour>(); }
  void TearDown() override { CurrentBehaviour() = std::make_shared<Behaviour>(); }

  // The index is used unchecked, so n must name an attribute of the widget's implied type.
  Type AttrType(const std::string& n) const { return type_.attrs()[type_.AttrIndex(n)].second; }
  Value Obj(std::vector<std::pair<std::string, Value>> attrs) const {
    return WidgetObj(type_, std::move(attrs));
  }

  // Sends one plan request and returns the planned value. A caller that cares about timeouts must
  // take priv and hand it on to Apply, because the planned private data is what carries them from
  // one call to the other. Failures are reported with EXPECT, since gtest's ASSERT macros cannot
  // be used in a function that returns a value.
  Value Plan(const Value& prior, const Value& config, std::string* priv = nullptr) {
    rpc::PlanResourceChangeRequest req;
    req.type_name = "veltorune_widget";
    req.prior_state.msgpack = EncodeMsgpack(prior);
    req.proposed_new_state.msgpack = EncodeMsgpack(testing::ProposedNew(schema_, prior, config));
    req.config.msgpack = EncodeMsgpack(config);
    auto resp = server_->PlanResourceChange(req);
    EXPECT_TRUE(resp.diagnostics.empty());
    if (priv) *priv = resp.planned_private;
    return *DecodeMsgpack(resp.planned_state->msgpack, type_);
  }

  struct Applied {
    Value state;
    rpc::Diagnostics diags;
    std::string priv;
  };
  // Sends one apply request and holds the answer to the rules that apply whatever the case: wholly
  // known, null where allowed, and in keeping with the plan after success. Tests then compare just
  // what is particular to them. The state is decoded without a presence check, so the server has
  // to answer with one even when the callback fails.
  Applied Apply(const Value& prior, const Value& planned, const Value& config,
                const std::string& priv = "") {
    rpc::ApplyResourceChangeRequest req;
    req.type_name = "veltorune_widget";
    req.prior_state.msgpack = EncodeMsgpack(prior);
    req.planned_state.msgpack = EncodeMsgpack(planned);
    req.config.msgpack = EncodeMsgpack(config);
    req.planned_private = priv;
    auto resp = server_->ApplyResourceChange(req);
    EXPECT_TRUE(resp.legacy_type_system);
    Applied out{*DecodeMsgpack(resp.new_state->msgpack, type_), resp.diagnostics, resp.private_};
    EXPECT_TRUE(out.state.IsWhollyKnown()) << "unknown after apply: " << out.state.GoString();
    // Success is judged by severity, not by an empty list: a warning alone must not switch off the
    // checks below.
    const bool failed = std::any_of(out.diags.begin(), out.diags.end(), [](const auto& d) {
      return d.severity == rpc::Diagnostic::Severity::kError;
    });
    // A null plan means delete and must come back null. For a create or update a null state is
    // accepted just together with an error, as when a create callback returns without having set
    // an id.
    if (planned.is_null()) {
      EXPECT_TRUE(out.state.is_null()) << "delete must return null";
    } else if (!failed) {
      EXPECT_FALSE(out.state.is_null()) << "null object without an error";
    }
    // A failed apply may rightly differ from the plan. With Partial set, for example, a planned
    // port of 2 comes back as the prior 1, so the comparison is limited to successful writes of an
    // object.
    if (!failed && !planned.is_null()) {
      const auto compat = testing::AssertObjectCompatible(schema_, planned, out.state);
      // Streaming compat[0] is fine with an empty list: gtest evaluates the message just when the
      // expectation has failed, and then there is a first element.
      EXPECT_TRUE(compat.empty()) << compat[0];
    }
    return out;
  }

  // These four members are initialised in the order they are declared, and each of the last three
  // is built from one before it: the schema from the server, the type from the schema, the null
  // from the type. Moving one up would read a member that is not yet constructed.
  std::unique_ptr<rpc::ProviderServer> server_ = rpc::NewProviderServer(WidgetProvider());
  rpc::SchemaBlock schema_ =
      server_->GetProviderSchema().resource_schemas.at("veltorune_widget").block;
  Type type_ = testing::ImpliedType(schema_);
  Value null_ = Value::Null(type_);
};

// Whether an object exists after a create is decided by its id, not by the callback's success.
// With an id the state is kept even beside an error, so the created object stays tracked. Without
// one the state is null, and a callback that reports success still ends in an error.
TEST_F(ApplyTest, CreateFlows) {
  const Value config = Obj({{"name", S("a")}});
  struct Case {
    const char* name;
    std::function<diag::Diagnostics(ResourceData&)> create;
    bool want_null;
    bool want_error;
  };
  const Case cases[] = {
      {"create with SetId and Set",
       [](ResourceData& d) {
         d.SetId("w1");
         EXPECT_EQ(d.Set("arn", "r1"), nullptr);
         // Setting the id does not end the create: the resource still counts as new for the rest
         // of the callback.
         EXPECT_TRUE(d.IsNewResource());
         return diag::Diagnostics{};
       },
       false, false},
      {"create fails after SetId",
       [](ResourceData& d) {
         d.SetId("w1");
         return diag::Errorf("failed to create widget: %s", "boom");
       },
       false, true},
      {"create fails before SetId",
       [](ResourceData&) { return diag::Errorf("failed to create widget"); }, true, true},
      {"create succeeds without SetId", [](ResourceData&) { return diag::Diagnostics{}; }, true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentBehaviour()->create = c.create;
    std::string priv;
    // The plan is made again for each case, with its private data passed on, so no case depends on
    // what an earlier one returned.
    const Value planned = Plan(null_, config, &priv);
    const Applied a = Apply(null_, planned, config, priv);
    EXPECT_EQ(a.state.is_null(), c.want_null) << a.state.GoString();
    EXPECT_EQ(!a.diags.empty(), c.want_error);
    if (!a.state.is_null()) {
      EXPECT_EQ(a.state.Attr("id"), S("w1"));
      // The configuration says nothing about size. The 10 was filled in by the plan as the default
      // and has to survive the apply, also in the case that fails after SetId.
      EXPECT_EQ(a.state.Attr("size"), I(10));
      EXPECT_TRUE(a.state.Attr("zone").is_null());  // never set: unknown became null
      // An unset computed collection ends as the empty value of its type, unlike the unset string
      // zone above, which ends as null.
      EXPECT_EQ(a.state.Attr("endpoint"), Value::Empty(AttrType("endpoint")));
    }
    // The name is wrapped in a string_view so that characters are compared. Two const char
    // pointers would compare by address.
    if (std::string_view(c.name) == "create with SetId and Set") {
      EXPECT_EQ(a.state.Attr("arn"), S("r1"));
    }
    if (std::string_view(c.name) == "create fails after SetId") {
      EXPECT_EQ(a.diags[0].summary, "failed to create widget: boom");
      EXPECT_TRUE(a.state.Attr("arn").is_null());
    }
  }
}

TEST_F(ApplyTest, ConfiguredTimeoutReachesTheCreateDeadline) {
  const Value config =
      Obj({{"name", S("a")},
           {"timeouts", Value::Object(AttrType("timeouts"), {{"create", S("30m")}})}});
  std::string priv;
  const Value planned = Plan(null_, config, &priv);
  // Holds on to the callback's context after the call has returned, so that its end can be checked
  // from outside.
  base::ContextPtr seen;
  // The plan above came from the fixture's first server, and the apply goes to this one. The 30
  // minutes therefore reach the callback through the request and its private data, not through
  // memory the two servers share. The schema is unchanged, so schema_ and type_ still fit.
  server_ = rpc::NewProviderServer([&] {
    auto p = std::make_shared<Provider>(*WidgetProvider());
    Resource r = WidgetResource();
    r.CreateContext = [&](const base::ContextPtr& ctx, ResourceData& d, const Meta&) {
      EXPECT_EQ(d.Timeout("create"), std::chrono::minutes(30));
      // The configuration sets just the create timeout, and the other operations keep the default.
      EXPECT_EQ(d.Timeout("delete"), kDefaultOperationTimeout);
      // The time left is at most 30 minutes, because the deadline was fixed before the callback
      // began. The minute of slack below it covers a slow machine, and is still narrow enough to
      // tell the configured value from a much shorter one.
      const auto left = *ctx->Deadline() - base::Clock::now();
      EXPECT_TRUE(left > std::chrono::minutes(29) && left <= std::chrono::minutes(30));
      seen = ctx;
      d.SetId("w1");
      return diag::Diagnostics{};
    };
    // The map entry is replaced in a copy of the provider, so the one WidgetProvider returned
    // keeps its own resource.
    p->ResourcesMap["veltorune_widget"] = std::make_shared<Resource>(r);
    return p;
  }());
  const Applied a = Apply(null_, planned, config, priv);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->Done()) << "the callback's context ends with the call";
  EXPECT_EQ(a.state.Attr("timeouts"), config.Attr("timeouts"));
  // The private data holds the timeout in nanoseconds: 30 minutes are 1800 seconds, and times
  // 1,000,000,000 that gives 1800000000000.
  EXPECT_NE(a.priv.find("\"create\":1800000000000"), std::string::npos) << a.priv;
}

TEST_F(ApplyTest, UpdateDeleteAndNormalisation) {
  const Value prior = Obj({{"id", S("w1")},
                           {"name", S("a")},
                           {"size", I(10)},
                           {"zone", S("z1")},
                           {"arn", S("r1")},
                           {"port", I(1)}});
  const Value config = Obj({{"name", S("a")}, {"port", I(2)}});
  const Value planned = Plan(prior, config);
  // Port going from 1 to 2 is the one configured change, and the callbacks below rely on it. If
  // the plan did not show it, their checks would say nothing.
  ASSERT_EQ(planned.Attr("port"), I(2));

  // Inside an update, Get answers from the plan and GetChange pairs the prior value with the
  // planned one, here 1 and 2. The callback also writes before it fails, to show which of its
  // writes reach the state.
  CurrentBehaviour()->update = [](ResourceData& d) {
    EXPECT_EQ(d.Get("port").Int(), 2);
    EXPECT_TRUE(d.HasChange("port"));
    EXPECT_FALSE(d.HasChange("note"));  // null on both sides
    auto [o, n] = d.GetChange("port");
    EXPECT_EQ(o.Int(), 1);
    EXPECT_EQ(n.Int(), 2);
    EXPECT_EQ(d.Set("note", ""), nullptr);  // planned null, Set "" stays null
    EXPECT_EQ(d.Set("arn", "r2"), nullptr);
    return diag::Errorf("update failed");
  };
  Applied a = Apply(prior, planned, config);  // a failed update: planned plus what was Set
  EXPECT_EQ(a.state.Attr("port"), I(2));
  EXPECT_EQ(a.state.Attr("arn"), S("r2"));
  EXPECT_TRUE(a.state.Attr("note").is_null());

  // The same failure with Partial set drops the whole new side, including the arn written after
  // Partial was called. Without it the planned port 2 would be stored although the platform may
  // still have 1.
  CurrentBehaviour()->update = [](ResourceData& d) {
    d.Partial(true);
    EXPECT_EQ(d.Set("arn", "r2"), nullptr);
    return diag::Errorf("update failed");
  };
  a = Apply(prior, planned, config);  // failed with Partial: the prior values and the id
  EXPECT_EQ(a.state, prior);

  // On success, writing an empty string over a planned null must not turn the null into an empty
  // string, or the state would differ from what was planned.
  CurrentBehaviour()->update = [](ResourceData& d) {
    EXPECT_EQ(d.Set("note", ""), nullptr);
    return diag::Diagnostics{};
  };
  a = Apply(prior, planned, config);
  EXPECT_TRUE(a.state.Attr("note").is_null()) << "equivalent to the planned null";
  EXPECT_TRUE(a.diags.empty());

  for (bool fail : {false, true}) {  // delete answers null, failed or not
    // The flag is captured by value because the lambda stays in the shared behaviour after this
    // iteration's variable is gone. The id it sees comes from the prior state, as the plan and
    // configuration are both null.
    CurrentBehaviour()->del = [fail](ResourceData& d) {
      EXPECT_EQ(d.Id(), "w1");
      return fail ? diag::Errorf("delete failed") : diag::Diagnostics{};
    };
    a = Apply(prior, null_, null_);
    EXPECT_TRUE(a.state.is_null());
    EXPECT_EQ(a.diags.size(), fail ? 1u : 0u);
  }
}

TEST_F(ApplyTest, ObjectGoneAtTheEndOfTheWrite) {
  const Value prior = Obj({{"id", S("w1")}, {"name", S("a")}, {"size", I(10)}, {"port", I(1)}});
  const Value config = Obj({{"name", S("a")}, {"port", I(2)}});
  // Clearing the id is how a callback reports that the object does not exist. The callback itself
  // returns no diagnostics, so the one error expected below is added by the server.
  const auto gone = [](ResourceData& d) {
    d.SetId("");
    return diag::Diagnostics{};
  };
  struct Case {
    const char* name;
    bool create;
    const char* detail;
  } cases[] = {
      {"create finds nothing to track", true,
       "The veltorune_widget object was not found at the end of the create. It is no longer "
       "tracked; plan again to create it anew."},
      // Terraform keeps the prior object when an update answers an error with a null object.
      {"update leaves the last known object in state", false,
       "The veltorune_widget object was not found on the platform at the end of the update. The "
       "state keeps the last known object until a refresh reads it again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both callbacks are set, and the prior state alone picks the one that runs: null leads to a
    // create, an object with an id to an update.
    CurrentBehaviour()->create = gone;
    CurrentBehaviour()->update = gone;
    const Value from = c.create ? null_ : prior;
    std::string priv;
    const Value planned = Plan(from, config, &priv);
    const Applied a = Apply(from, planned, config, priv);
    // Both cases answer null, and Apply accepts that because the diagnostic is an error. Just the
    // detail text differs, since Terraform forgets the object after the create but keeps it after
    // the update.
    EXPECT_TRUE(a.state.is_null());
    ASSERT_EQ(a.diags.size(), 1u);
    EXPECT_EQ(a.diags[0].summary, "Object not found after apply");
    EXPECT_EQ(a.diags[0].detail, c.detail);
  }
}

TEST_F(ApplyTest, PlannedSetWinsOverTheProvidersSet) {
  const Value cidrs = Value::Set(Type::String(), {S("10.0.0.0/8")});
  const Value config = Obj({{"name", S("a")}, {"cidrs", cidrs}});
  CurrentBehaviour()->create = [](ResourceData& d) {
    d.SetId("w1");
    // The provider reports two ranges where one was configured. The planned set was known, so
    // storing the second would break the rule that known planned values are kept. The extra
    // element is dropped, and the Set call itself still succeeds.
    EXPECT_EQ(d.Set("cidrs", AnyList{"10.0.0.0/8", "192.168.0.0/16"}), nullptr);
    return diag::Diagnostics{};
  };
  const Value planned = Plan(null_, config);
  const Applied a = Apply(null_, planned, config);
  EXPECT_EQ(a.state.Attr("cidrs"), cidrs);
}

// Sets the configuration leaves out are computed: an update's read replaces them like any
// other computed value, also inside the elements of a computed block list.
TEST(Apply, ComputedSetsTakeWhatTheProviderRead) {
  auto [server, t] = ServeWidget([](Resource& r) {
    // Computed is set on the list, not on the add set inside its elements. An add the
    // configuration leaves out must nevertheless follow the provider's read, because the whole
    // list around it is computed.
    r.Schema["instance"] = {
        .Type = TypeList,
        .Optional = true,
        .Computed = true,
        .Elem =
            Resource{.Schema = {{"name", {.Type = TypeString, .Optional = true}},
                                {"add", {.Type = TypeSet, .Optional = true, .Elem = TypeString}}}}};
    r.Schema["groups"] = {.Type = TypeSet, .Optional = true, .Computed = true, .Elem = TypeString};
  });
  const Type it = t.attrs()[t.AttrIndex("instance")].second;
  const auto strings = [](std::vector<std::string> v) {
    ValueList l;
    for (auto& s : v) l.push_back(S(std::move(s)));
    return Value::Set(Type::String(), std::move(l));
  };
  const auto instances = [&](std::string name, std::vector<std::string> add) {
    return Value::List(it.elem(), {Value::Object(it.elem(), {{"name", S(std::move(name))},
                                                             {"add", strings(std::move(add))}})});
  };
  // An object that names no instance gets the empty value of its type in place of null. The
  // configuration below is built that way, which leaves the list for the provider to compute.
  const auto obj = [&](std::vector<std::pair<std::string, Value>> attrs) {
    if (std::none_of(attrs.begin(), attrs.end(),
                     [](const auto& kv) { return kv.first == "instance"; }))
      attrs.emplace_back("instance", Value::Empty(it));
    return WidgetObj(t, std::move(attrs));
  };
  // The prior state holds values for both computed attributes, so the plan has something to carry
  // over and the read has something to replace.
  const Value prior = obj({{"id", S("w1")},
                           {"name", S("a")},
                           {"size", I(10)},
                           {"port", I(1)},
                           {"instance", instances("i1", {"NET_ADMIN", "SYS_TIME"})},
                           {"groups", strings({"g1"})}});
  // The port changes from 1 to 2 so that there is an update to run. Instance and groups are left
  // out, which makes them the provider's to fill.
  const Value config = obj({{"name", S("a")}, {"port", I(2)}});
  // Does what the fixture's Plan does, but with the schema read from this server, because instance
  // and groups were added to the widget and the merge has to know them.
  const auto plan = [&](const Value& from, const Value& cfg) {
    rpc::PlanResourceChangeRequest req;
    req.type_name = "veltorune_widget";
    req.prior_state.msgpack = EncodeMsgpack(from);
    const auto schema = server->GetProviderSchema().resource_schemas.at("veltorune_widget").block;
    req.proposed_new_state.msgpack = EncodeMsgpack(testing::ProposedNew(schema, from, cfg));
    req.config.msgpack = EncodeMsgpack(cfg);
    auto resp = server->PlanResourceChange(req);
    EXPECT_TRUE(resp.diagnostics.empty());
    return *DecodeMsgpack(resp.planned_state->msgpack, t);
  };
  // The first two cases leave both attributes to the provider, so its values are wanted unchanged:
  // i1 with its capabilities cleared, then i2 with CHOWN and g2 for g1. The third configures
  // groups as g1, and the g9 the provider adds is dropped.
  struct Case {
    const char* name;
    Value config;
    AnyList instance;  // what the update's read sets
    AnyList groups;
    Value want_instance, want_groups;
  } cases[] = {
      {"capabilities removed from an instance", config,
       AnyList{AnyMap{{"name", "i1"}, {"add", AnyList{}}}}, AnyList{"g1"}, instances("i1", {}),
       strings({"g1"})},
      {"instance renamed, capabilities changed, group replaced", config,
       AnyList{AnyMap{{"name", "i2"}, {"add", AnyList{"CHOWN"}}}}, AnyList{"g2"},
       instances("i2", {"CHOWN"}), strings({"g2"})},
      // A configured set is what was planned, whatever the provider stored.
      {"configured groups win over the provider's", config.WithAttr("groups", strings({"g1"})),
       AnyList{AnyMap{{"name", "i1"}, {"add", AnyList{"NET_ADMIN", "SYS_TIME"}}}},
       AnyList{"g1", "g9"}, instances("i1", {"NET_ADMIN", "SYS_TIME"}), strings({"g1"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value planned = plan(prior, c.config);
    // This is the difficult starting point: the planned list is known and equal to the prior one,
    // yet the apply must replace it with what the callback sets. A plan that left it unknown would
    // make the cases prove much less.
    ASSERT_EQ(planned.Attr("instance"), prior.Attr("instance"));  // kept from the prior state
    CurrentBehaviour()->update = [&](ResourceData& d) {
      EXPECT_EQ(d.Set("instance", c.instance), nullptr);
      EXPECT_EQ(d.Set("groups", c.groups), nullptr);
      return diag::Diagnostics{};
    };
    rpc::ApplyResourceChangeRequest req;
    req.type_name = "veltorune_widget";
    req.prior_state.msgpack = EncodeMsgpack(prior);
    req.planned_state.msgpack = EncodeMsgpack(planned);
    req.config.msgpack = EncodeMsgpack(c.config);
    // The server is called directly and the result is compared with the case's own values. A
    // computed list may differ here from its known planned value, such as i2 where i1 was planned.
    const auto resp = server->ApplyResourceChange(req);
    ASSERT_TRUE(resp.diagnostics.empty()) << resp.diagnostics[0].summary;
    const Value st = *DecodeMsgpack(resp.new_state->msgpack, t);
    EXPECT_EQ(st.Attr("port"), I(2));
    EXPECT_EQ(st.Attr("instance"), c.want_instance) << st.Attr("instance").GoString();
    EXPECT_EQ(st.Attr("groups"), c.want_groups) << st.Attr("groups").GoString();
  }
  // A plain TEST has no TearDown, so the behaviour is reset by hand. The last update lambda refers
  // to the loop's case, which no longer exists.
  CurrentBehaviour() = std::make_shared<Behaviour>();
}

TEST_F(ApplyTest, ReadAndImport) {
  const Value prior =
      Obj({{"id", S("w1")}, {"name", S("a")}, {"note", S("")}, {"label", S("ABC")}});
  rpc::ReadResourceRequest req;
  req.type_name = "veltorune_widget";
  req.current_state.msgpack = EncodeMsgpack(prior);
  // The marker is what an import leaves behind for the read that follows it. It stands beside a
  // timeout to show that the read removes the one and keeps the other.
  req.private_ = R"({"import_before_read":true,"timeouts":{"create":5}})";

  CurrentBehaviour()->read = [](ResourceData& d) {
    EXPECT_FALSE(d.IsNewResource());
    EXPECT_EQ(d.Set("note", nullptr), nullptr);  // a null primitive stores its zero value
    EXPECT_EQ(d.Set("zone", "z9"), nullptr);
    return diag::Diagnostics{};
  };
  auto resp = server_->ReadResource(req);
  ASSERT_TRUE(resp.diagnostics.empty());
  Value got = *DecodeMsgpack(resp.new_state->msgpack, type_);
  EXPECT_TRUE(got.IsWhollyKnown()) << "unknown after read";
  EXPECT_EQ(got.Attr("note"), S(""));
  EXPECT_EQ(got.Attr("zone"), S("z9"));
  EXPECT_EQ(resp.private_, R"({"timeouts":{"create":5}})") << "import marker removed";

  CurrentBehaviour()->read = [](ResourceData& d) {  // gone: a null state
    d.SetId("");
    return diag::Diagnostics{};
  };
  // The request still carries the prior object, so the null state comes from the cleared id alone.
  resp = server_->ReadResource(req);
  EXPECT_TRUE(DecodeMsgpack(resp.new_state->msgpack, type_)->is_null());

  CurrentBehaviour()->read = [](ResourceData&) { return diag::Errorf("read failed"); };
  resp = server_->ReadResource(req);
  // A failed read returns no state at all. A null state would mean that the object is gone, and a
  // passing error must not be taken for that.
  EXPECT_FALSE(resp.new_state.has_value());
  EXPECT_EQ(resp.diagnostics.size(), 1u);

  // Passthrough import gives {id} with empty blocks and null timeouts.
  auto imp = server_->ImportResourceState({"veltorune_widget", "w7"});
  ASSERT_TRUE(imp.diagnostics.empty());
  ASSERT_EQ(imp.imported_resources.size(), 1u);
  const Value st = *DecodeMsgpack(imp.imported_resources[0].state.msgpack, type_);
  EXPECT_EQ(st, Obj({{"id", S("w7")}}));
  // The import itself sets the marker that the next read looks for, which is the other half of the
  // removal checked above.
  EXPECT_NE(imp.imported_resources[0].private_.find("import_before_read"), std::string::npos);
}

// What a refresh stores where the prior state and the read differ only between null and the
// empty or zero value, and the plan that follows it under Terraform's checks.
TEST_F(ApplyTest, ReadKeepsTheStoredFormOfEmptyValues) {
  // Size is already the default of 10. Left null, it would show up as a change in the plan after
  // each refresh and hide the attribute a case is about.
  const Value base = Obj({{"id", S("w1")}, {"name", S("a")}, {"size", I(10)}});
  // The two disk values are alike except for desc, which is left out here and so null, and is an
  // empty string in the next. Each must come back in its own form though the provider reads an
  // empty string both times.
  const Value disk_null_desc =
      Value::List(AttrType("disk").elem(),
                  {Value::Object(AttrType("disk").elem(),
                                 {{"size", I(20)}, {"mode", S("m")}, {"uid", S("u")}})});
  const Value disk_empty_desc = Value::List(
      AttrType("disk").elem(),
      {Value::Object(AttrType("disk").elem(),
                     {{"size", I(20)}, {"mode", S("m")}, {"uid", S("u")}, {"desc", S("")}})});
  // A case sends prior through a read that sets key, expects want in the refreshed state, and then
  // plans config on top of it. The last three members have defaults for the common outcome:
  // nothing to do, no further finding tolerated, and no private data.
  struct Case {
    const char* name;
    Value prior;
    Value config;
    std::string key;
    Any read;  // what the read sets
    Value want;
    testing::Action next = testing::Action::kNoOp;
    const char* allow = ".size: planned value cty.NumberIntVal(10)";  // a tolerated finding
    const char* priv = "";
  } cases[] = {
      {"empty string read where the state holds null", base, Obj({{"name", S("a")}}), "note", "",
       Value::Null(Type::String())},
      {"zero read where the state holds null", base, Obj({{"name", S("a")}}), "port", 0,
       Value::Null(Type::Number())},
      {"false read where the state holds null", base, Obj({{"name", S("a")}}), "enabled", false,
       Value::Null(Type::Bool())},
      {"empty map read where the state holds null", base, Obj({{"name", S("a")}}), "tags", AnyMap{},
       Value::Null(AttrType("tags"))},
      {"empty list read where the state holds null", base, Obj({{"name", S("a")}}), "aliases",
       AnyList{}, Value::Null(AttrType("aliases"))},
      {"empty string inside a block element where the state holds null",
       base.WithAttr("disk", disk_null_desc),
       Obj({{"name", S("a")},
            {"disk", Value::List(AttrType("disk").elem(),
                                 {Value::Object(AttrType("disk").elem(), {{"size", I(20)}})})}}),
       "disk", AnyList{AnyMap{{"size", 20}, {"mode", "m"}, {"uid", "u"}, {"desc", ""}}},
       disk_null_desc},
      // A prior zero against a null configuration is kept, as the planner does.
      {"null read where the state holds an empty string", base.WithAttr("note", S("")),
       Obj({{"name", S("a")}}), "note", nullptr, S(""), testing::Action::kNoOp,
       "for a non-computed attribute"},
      {"empty string kept where the state holds one", base.WithAttr("disk", disk_empty_desc),
       Obj({{"name", S("a")},
            {"disk", Value::List(AttrType("disk").elem(),
                                 {Value::Object(AttrType("disk").elem(), {{"size", I(20)}})})}}),
       "disk", AnyList{AnyMap{{"size", 20}, {"mode", "m"}, {"uid", "u"}, {"desc", ""}}},
       disk_empty_desc, testing::Action::kNoOp, "for a non-computed attribute"},
      // After an import the prior nulls are only what the importer left unset.
      {"empty map read right after an import", base, Obj({{"name", S("a")}}), "tags", AnyMap{},
       Value::Map(Type::String(), {}), testing::Action::kNoOp, "for a non-computed attribute",
       R"({"import_before_read":true})"},
      {"a real value read where the state holds null shows as a change", base,
       Obj({{"name", S("a")}}), "port", 5, I(5), testing::Action::kUpdate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Just the attribute under test is written. The others keep what the prior state gave them, so
    // a difference in the following plan can be traced to this one value.
    CurrentBehaviour()->read = [&](ResourceData& d) {
      EXPECT_EQ(d.Set(c.key, c.read), nullptr);
      return diag::Diagnostics{};
    };
    rpc::ReadResourceRequest req;
    req.type_name = "veltorune_widget";
    req.current_state.msgpack = EncodeMsgpack(c.prior);
    req.private_ = c.priv;
    const auto resp = server_->ReadResource(req);
    ASSERT_TRUE(resp.diagnostics.empty()) << resp.diagnostics[0].summary;
    const Value got = *DecodeMsgpack(resp.new_state->msgpack, type_);
    EXPECT_EQ(got.Attr(c.key), c.want) << got.Attr(c.key).GoString();
    // The refreshed state plans as Terraform checks it: nothing to do, and nothing planned
    // that the configuration does not say, but the optional size's default.
    const Value planned = Plan(got, c.config);
    // No case asks for a replacement, so the list of replacing paths is empty and the action
    // follows from the two values. A port read as 5 with none configured is planned back to null,
    // which is an update; the other cases compare equal.
    const auto replaces = std::vector<Path>{};
    EXPECT_EQ(testing::ActionName(testing::GetAction(got, planned, replaces)),
              std::string(testing::ActionName(c.next)));
    // The size finding is accepted in all cases, as the default of 10 is planned where the
    // configuration has null. The case's own text covers one more, such as a stored empty string
    // that the plan keeps although it is not configured. A finding that matches neither fails the
    // case.
    for (const auto& f : testing::AssertPlanValid(schema_, got, c.config, planned)) {
      EXPECT_TRUE(f.find(".size: planned value cty.NumberIntVal(10)") != std::string::npos ||
                  f.find(c.allow) != std::string::npos)
          << f;
    }
  }
}

TEST(Import, MissingImporterAndSeveralResults) {
  auto p = std::make_shared<Provider>();
  Resource r = WidgetResource();
  r.Importer = nullptr;
  // The resource is copied into the map here, so giving r an importer afterwards leaves this entry
  // without one.
  p->ResourcesMap["veltorune_widget"] = std::make_shared<Resource>(r);
  r.Importer = std::make_shared<ResourceImporter>(
      ResourceImporter{[](const base::ContextPtr&, ResourceData& d,
                          const Meta&) -> base::Result<std::vector<ResourceData>> {
        // The copy gets its own id, and d keeps the one it was given. An importer may return more
        // than one object, and each becomes an imported resource of its own.
        ResourceData other = d;
        other.SetId("w8");
        return std::vector<ResourceData>{d, other};
      }});
  p->ResourcesMap["veltorune_twin"] = std::make_shared<Resource>(r);
  auto server = rpc::NewProviderServer(p);
  auto none = server->ImportResourceState({"veltorune_widget", "x"});
  ASSERT_EQ(none.diagnostics.size(), 1u);
  EXPECT_EQ(none.diagnostics[0].summary, "resource veltorune_widget doesn't support import");
  auto two = server->ImportResourceState({"veltorune_twin", "w7"});
  EXPECT_TRUE(two.diagnostics.empty());
  EXPECT_EQ(two.imported_resources.size(), 2u);
}

TEST(ResourceData, SetConversions) {
  const auto block = internal::Compile(KeptWidget().Schema, true, std::nullopt);
  // The data starts with no state, diff or configuration, so what is read at the end comes from
  // the Set calls and from zero values.
  ResourceData d = internal::DataAccess::New(block, std::nullopt);
  struct Case {
    const char* key;
    Any value;
    const char* error;  // empty: accepted
  };
  // All the cases write to the same data in this order, and the checks after the loop depend on
  // it. Size is set to 2.9 first and the later bad sizes are refused, so reading 2 at the end also
  // shows that a refused Set leaves the stored value alone. The two large floats lie outside the
  // range of a 64-bit integer and must be refused, not cast.
  const Case cases[] = {
      {"size", 2.9, ""},
      {"name", 5, "expected type 'string', got unconvertible type 'int'"},
      {"size", "7", "expected type 'int'"},
      {"size", 1e30, "expected type 'int', got unconvertible type 'float64'"},
      {"size", -1e19, "expected type 'int', got unconvertible type 'float64'"},
      {"enabled", 1, "expected type 'bool'"},
      {"tags", AnyMap{{"a", 1}}, "expected type 'string'"},
      {"tags", AnyMap{{"a", "1"}}, ""},
      {"disk.0.size", 1, "disk: can only set full list"},
      {"cidrs.0", "x", "cidrs: can only set full set"},
      {"tags.a", "x", "tags: can only set full map"},
      {"nope", 1, "Invalid address to set: \"nope\""},
      {"disk", AnyList{AnyMap{{"size", 3}}}, ""},
      {"disk", AnyList{AnyMap{{"bogus", 3}}}, "Invalid address to set: \"bogus\""},
      {"rule",
       AnyList{AnyMap{{"port", 80}, {"proto", "tcp"}}, AnyMap{{"port", 80}, {"proto", "udp"}}}, ""},
      {"volume", AnyList{nullptr, AnyMap{{"name", "b"}}}, ""},
  };
  for (const auto& c : cases) {
    auto st = d.Set(c.key, c.value);
    if (*c.error == '\0') {
      // The message is built just when a status was returned, so st is not dereferenced while it
      // is null.
      EXPECT_EQ(st, nullptr) << c.key << ": " << st->Message();
    } else {
      ASSERT_NE(st, nullptr) << c.key;
      // Just a part of the message is compared, so a case can give as much of the text as matters
      // to it.
      EXPECT_NE(st->Message().find(c.error), std::string::npos) << c.key << ": " << st->Message();
    }
  }
  EXPECT_EQ(d.Get("size").Int(), 2);             // a float into an int truncates
  EXPECT_EQ(d.Get("disk.0.mode").String(), "");  // missing block fields are zero-filled
  EXPECT_EQ(d.Get("rule.#").Int(), 1);           // equal hashes collapse, the first wins
  // The two rules share port 80 and differ in proto alone. They collapse because the hash does not
  // tell them apart, and the tcp one was listed first.
  EXPECT_EQ(d.Get("rule").List()[0].Map().at("proto").String(), "tcp");
  EXPECT_EQ(d.Get("volume.#").Int(), 2);  // an empty position is a zero element
  EXPECT_EQ(d.Get("volume.0.name").String(), "");
  EXPECT_EQ(d.Get("volume.1.name").String(), "b");
  EXPECT_EQ(d.Get("volume.5").Map().size(), 0u);  // past the end: an empty block
  EXPECT_EQ(d.Set("aliases", nullptr), nullptr);
  EXPECT_EQ(d.Get("aliases.#").Int(), 0);
  // Setting null is accepted and leaves an empty list. GetOk then reports false, since an empty
  // collection counts as not set.
  auto [v, ok] = d.GetOk("aliases");
  EXPECT_FALSE(ok);
}

TEST(ResourceData, GetOkAndChangesAtPlanAndApply) {
  const auto block = internal::Compile(KeptWidget().Schema, true, std::nullopt);
  const Type& t = block->type;
  const Type lt = t.attrs()[t.AttrIndex("aliases")].second;
  const Value prior = Value::Object(t, {{"id", S("w1")},
                                        {"name", S("a")},
                                        {"note", S("n")},
                                        {"tags", Value::Map(Type::String(), {{"k", S("v")}})}});
  // Between them these values cover the ways of being unset: a zero, a false, an empty list and an
  // unknown are written out, while note, tags and arn are left out and so null.
  const Value planned = Value::Object(t, {{"id", S("w1")},
                                          {"name", S("b")},
                                          {"port", I(0)},
                                          {"enabled", B(false)},
                                          {"aliases", Value::List(Type::String(), {})},
                                          {"zone", U()},
                                          {"code", S("x")}});
  ResourceData d = internal::DataAccess::New(block, std::nullopt);
  internal::DataAccess::SetState(d, prior);
  internal::DataAccess::SetDiff(d, planned);
  // The planned code is x and the configured one X. Both have to be supplied for Get to return the
  // configured spelling in place of the stored one.
  internal::DataAccess::SetConfig(d, planned, planned.WithAttr("code", S("X")));
  // GetOk is false for a different reason along the list: port and enabled hold zero values,
  // aliases is empty, zone is unknown, and note and arn are null.
  for (const char* k : {"port", "enabled", "aliases", "zone", "note", "arn"}) {
    EXPECT_FALSE(d.GetOk(k).second) << k;
  }
  // Unlike GetOk, this accepts a zero value: a port of 0 is known and not null, so it counts as
  // given.
  EXPECT_TRUE(d.GetOkExists("port").second);
  EXPECT_FALSE(d.GetOkExists("zone").second);  // unknown
  EXPECT_EQ(d.Get("name").String(), "b");
  EXPECT_EQ(d.Get("code").String(), "X");  // a StateFunc attribute reads as configured
  EXPECT_EQ(d.Get("tags.%").Int(), 0);     // the planned value is authoritative at apply
  // The prior n against a planned null is a change, because at apply a null in the plan means that
  // the value is removed.
  EXPECT_TRUE(d.HasChange("note"));
  // One changed attribute is enough: arn is null on both sides, but name goes from a to b.
  EXPECT_TRUE(d.HasChanges({"arn", "name"}));
  EXPECT_FALSE(d.HasChange("arn"));
  EXPECT_EQ(d.GetChange("tags").first.Map().at("k").String(), "v");
  EXPECT_EQ(d.Id(), "w1");
  (void)lt;

  // At plan time the new view falls back to the prior value where the proposed one is null.
  ResourceData view = internal::DataAccess::New(block, std::nullopt);
  // No diff is set on this view, and that is the difference from the data above. The same null for
  // note now reads as the prior n and is no change, whereas at apply it counted as a removal.
  internal::DataAccess::SetState(view, prior);
  internal::DataAccess::SetConfig(view, planned.WithAttr("note", Value::Null(Type::String())),
                                  planned);
  EXPECT_EQ(view.Get("note").String(), "n");
  EXPECT_FALSE(view.HasChange("note"));
}

TEST(Configure, MetaDefaultsAndUnconfiguredCallbacks) {
  ::setenv("WIDGET_TEST_STACK", "s-env", 1);
  auto p = std::make_shared<Provider>(*WidgetProvider());
  // Stack_id is required but can be filled from the environment, and retries has a fixed default.
  // A wholly null configuration must therefore still yield both values.
  p->Schema = {{"stack_id",
                {.Type = TypeString,
                 .Required = true,
                 .DefaultFunc = EnvDefaultFunc("WIDGET_TEST_STACK", nullptr)}},
               {"retries", {.Type = TypeInt, .Optional = true, .Default = 3}}};
  std::atomic<int> configured{0};
  // Joins the two settings into one string, so that a single comparison later shows that both
  // defaults arrived. Configuring runs without a deadline, unlike the read callback below.
  p->ConfigureContextFunc = [&](const base::ContextPtr& ctx, ResourceData& d) {
    ++configured;
    EXPECT_FALSE(ctx->Deadline().has_value());
    auto cfg = std::make_shared<std::string>(d.Get("stack_id").String() + "/" +
                                             std::to_string(d.Get("retries").Int()));
    return std::pair{Meta::Of(cfg), diag::Diagnostics{}};
  };
  CurrentBehaviour() = std::make_shared<Behaviour>();
  std::string seen;
  Resource r = WidgetResource();
  r.ReadContext = [&](const base::ContextPtr& ctx, ResourceData&, const Meta& meta) {
    EXPECT_TRUE(ctx->Deadline().has_value());
    auto cfg = meta.As<std::string>();
    seen = cfg ? *cfg : "<none>";
    // The stored value is a string, and asking for another type gives null, not a wrongly typed
    // pointer.
    EXPECT_EQ(meta.As<int>(), nullptr);
    return diag::Diagnostics{};
  };
  p->ResourcesMap["veltorune_widget"] = std::make_shared<Resource>(r);
  auto server = rpc::NewProviderServer(p);
  // The env default makes the required setting optional in the served schema.
  const auto& attrs = server->GetProviderSchema().provider.block.attributes;
  // Stack_id is second although it was written first: the served attributes are in name order, and
  // retries comes before it.
  EXPECT_TRUE(attrs[1].name == "stack_id" && attrs[1].optional && !attrs[1].required);

  const Type rt = testing::ImpliedType(
      server->GetProviderSchema().resource_schemas.at("veltorune_widget").block);
  rpc::ReadResourceRequest read{
      "veltorune_widget", {EncodeMsgpack(Value::Object(rt, {{"id", S("w1")}})), ""}, ""};
  // The same request is sent before and after Configure. The first is refused with a diagnostic,
  // so a callback does not run with a Meta that was not set up.
  auto before = server->ReadResource(read);
  ASSERT_EQ(before.diagnostics.size(), 1u);
  EXPECT_EQ(before.diagnostics[0].summary, "Provider not configured");

  const Type pt = Type::Object({{"retries", Type::Number()}, {"stack_id", Type::String()}});
  auto conf = server->Configure({"1.15.0", {EncodeMsgpack(Value::Null(pt)), ""}});
  EXPECT_TRUE(conf.diagnostics.empty());
  auto after = server->ReadResource(read);
  EXPECT_TRUE(after.diagnostics.empty());
  // The read callback got the very value the configure callback built: s-env from the environment
  // and 3 from the fixed default.
  EXPECT_EQ(seen, "s-env/3");
  EXPECT_EQ(configured.load(), 1);

  // Validation of the settings: nothing missing thanks to the environment.
  EXPECT_TRUE(
      server->PrepareProviderConfig({{EncodeMsgpack(Value::Null(pt)), ""}}).diagnostics.empty());
  ::unsetenv("WIDGET_TEST_STACK");
  // The variable was removed just before this call, and the same settings now fail. The default
  // function therefore looks at the environment when the settings are checked, not when the schema
  // is built.
  auto missing = server->PrepareProviderConfig({{EncodeMsgpack(Value::Object(pt, {})), ""}});
  ASSERT_EQ(missing.diagnostics.size(), 1u);
  EXPECT_EQ(missing.diagnostics[0].summary, "Missing required argument");
}

TEST(Stop, CancelsCallsInFlightAndLaterCallsRun) {
  // Set inside the callback and awaited by the main thread, so that Stop meets a call that is
  // already running. It is atomic because two threads use it.
  std::atomic<bool> started{false};
  auto served = ServeWidget([&](Resource& r) {
    r.DeleteContext = [&](const base::ContextPtr& ctx, ResourceData&, const Meta&) {
      started = true;
      const auto deadline = *ctx->Deadline();
      // With more than 19 minutes left, the deadline cannot be what ends the wait, so an early
      // return has to come from Stop.
      EXPECT_GT(deadline - base::Clock::now(), std::chrono::minutes(19));
      // The wait ends by itself after 30 seconds. If cancelling did not work, the check for less
      // than 10 seconds would fail and the test would not hang.
      ctx->WaitUntil(base::Clock::now() + std::chrono::seconds(30));
      return ctx->Err() ? diag::FromErr(ctx->Err()) : diag::Diagnostics{};
    };
  });
  auto& server = served.server;
  const Type& rt = served.type;
  rpc::ApplyResourceChangeRequest del;
  del.type_name = "veltorune_widget";
  del.prior_state.msgpack = EncodeMsgpack(Value::Object(rt, {{"id", S("w1")}}));
  del.planned_state.msgpack = EncodeMsgpack(Value::Null(rt));
  // Written by the worker thread and read after join, which orders the two accesses without a
  // lock.
  rpc::ApplyResourceChangeResponse resp;
  const auto t0 = base::Clock::now();
  std::thread th([&] { resp = server->ApplyResourceChange(del); });
  while (!started) std::this_thread::yield();
  EXPECT_EQ(server->Stop(), "");
  th.join();
  EXPECT_LT(base::Clock::now() - t0, std::chrono::seconds(10));
  ASSERT_EQ(resp.diagnostics.size(), 1u);
  EXPECT_EQ(resp.diagnostics[0].summary, "context canceled");
  // Later calls run under a fresh root.
  started = false;
  // The flag has to be false again before this thread starts, or the loop below would not wait for
  // the second callback. That the callback is reached, with its full deadline, shows that the
  // first Stop did not disable the server.
  std::thread again([&] { resp = server->ApplyResourceChange(del); });
  while (!started) std::this_thread::yield();
  EXPECT_EQ(server->Stop(), "");
  again.join();
}

TEST(Upgrade, RawStateIntoTheCurrentSchema) {
  auto [server, rt] = ServeWidget([](Resource& r) {
    // The current version is 1 and the stored state has version 0, so the upgrader registered for
    // 0 runs before the state is fitted to the schema.
    r.SchemaVersion = 1;
    r.StateUpgraders = {
        {0, [](const base::ContextPtr&, json::Value raw, const Meta&) -> base::Result<json::Value> {
           // Copies the old title into name and leaves title in place. A state without a title
           // passes through unchanged.
           if (const json::Value* old = raw.Find("title")) raw.Set("name", *old);
           return raw;
         }}};
  });
  rpc::UpgradeResourceStateRequest req;
  req.type_name = "veltorune_widget";
  req.version = 0;
  // The size has 21 digits, more than a 64-bit integer can hold, so it comes through intact just
  // when the number is kept as exact text or in arbitrary precision. The null disk has to become
  // an empty list, as blocks are not null in a state.
  req.raw_state_json =
      R"({"id":"w1","title":"old","size":123456789012345678901,"gone":true,"disk":null})";
  auto resp = server->UpgradeResourceState(req);
  ASSERT_TRUE(resp.diagnostics.empty()) << resp.diagnostics[0].detail;
  const Value v = *DecodeMsgpack(resp.upgraded_state->msgpack, rt);
  EXPECT_EQ(v.Attr("name"), S("old"));
  EXPECT_EQ(v.Attr("size").number().Text(), "123456789012345678901");  // exact, not via double
  EXPECT_EQ(v.Attr("disk").size(), 0u);
  EXPECT_TRUE(v.Attr("disk").is_known());
  // The JSON is cleared so that the request carries the flat map alone. That older form is
  // answered with a diagnostic, not converted.
  req.raw_state_json.clear();
  req.raw_state_flatmap = {{"id", "w1"}};
  resp = server->UpgradeResourceState(req);
  ASSERT_EQ(resp.diagnostics.size(), 1u);
  EXPECT_EQ(resp.diagnostics[0].summary, "Unsupported state format");
}

}  // namespace
}  // namespace veltorune::sdk
