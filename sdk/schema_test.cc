// Schema lowering to the protocol, the definition checks, and configuration validation.
#include <gtest/gtest.h>

#include "sdk/internal.h"
#include "sdk/testing/widget.h"

namespace veltorune::sdk {
namespace {

using namespace widget;

// Linear search that returns a pointer into b.attributes, or null when nothing has that name. The
// pointer lasts only as long as b, so a block lowered on the spot can be tested for null but its
// result must not be kept.
const rpc::SchemaAttribute* Attr(const rpc::SchemaBlock& b, const std::string& n) {
  for (const auto& a : b.attributes) {
    if (a.name == n) return &a;
  }
  return nullptr;
}
// The same search over nested blocks. A field that was lowered to an attribute gives null here, so
// chaining -> onto the result also relies on the field having become a block.
const rpc::SchemaNestedBlock* NestedBlock(const rpc::SchemaBlock& b, const std::string& n) {
  for (const auto& nb : b.block_types) {
    if (nb.type_name == n) return &nb;
  }
  return nullptr;
}

// Adds one field per lowering rule to the widget resource, lowers the whole map once, and then
// checks which fields became attributes, which became blocks, and with what limits. Attribute
// types are compared as the JSON text the protocol carries, so the quotes belong to the expected
// value.
TEST(Schema, LoweringToTheProtocol) {
  Resource r = WidgetResource();
  // A computed-only list of resources cannot be written as blocks in a configuration, so it is
  // expected as an attribute holding a list of objects.
  r.Schema["instances"] = {
      .Type = TypeList,
      .Computed = true,
      .Elem = Resource{.Schema = {{"n", {.Type = TypeString, .Computed = true}}}}};
  // Sets no MinItems, yet the lowered block must ask for one: Required alone raises min_items from
  // 0 to 1.
  r.Schema["req"] = {.Type = TypeList, .Required = true, .Elem = Resource{.Schema = {}}};
  // MinItems applies only once a block is present. Since the protocol's min_items would make the
  // block mandatory, the 2 given here has to come out as 0.
  r.Schema["opt"] = {
      .Type = TypeList, .Optional = true, .Elem = Resource{.Schema = {}}, .MinItems = 2};
  // Has the shape of an ordinary nested block; only ConfigMode turns it into an attribute.
  r.Schema["attr_mode"] = {
      .Type = TypeList,
      .ConfigMode = SchemaConfigModeAttr,
      .Optional = true,
      .Elem = Resource{.Schema = {{"x", {.Type = TypeString, .Optional = true}}}}};
  r.Schema["secret"] = {.Type = TypeString, .Optional = true, .Sensitive = true};
  // No Elem is given: a map then defaults to string elements.
  r.Schema["labels"] = {.Type = TypeMap, .Optional = true};
  // A resource as a map's element does not produce objects; the expected type is the same map of
  // strings as for labels.
  r.Schema["objmap"] = {.Type = TypeMap, .Optional = true, .Elem = Resource{.Schema = {}}};
  const rpc::SchemaBlock b = CoreConfigSchema(r.Schema, true, r.Timeouts);
  ASSERT_TRUE(Attr(b, "id"));
  EXPECT_TRUE(Attr(b, "id")->optional && Attr(b, "id")->computed);
  EXPECT_EQ(Attr(b, "size")->type, "\"number\"");
  EXPECT_EQ(Attr(b, "cidrs")->type, "[\"set\",\"string\"]");
  EXPECT_EQ(Attr(b, "labels")->type, "[\"map\",\"string\"]");
  EXPECT_EQ(Attr(b, "objmap")->type, "[\"map\",\"string\"]");
  EXPECT_TRUE(Attr(b, "secret")->sensitive);
  EXPECT_EQ(Attr(b, "instances")->type, "[\"list\",[\"object\",{\"n\":\"string\"}]]");
  EXPECT_EQ(Attr(b, "attr_mode")->type, "[\"list\",[\"object\",{\"x\":\"string\"}]]");
  EXPECT_EQ(NestedBlock(b, "disk")->max_items, 1);
  EXPECT_EQ(NestedBlock(b, "rule")->nesting, rpc::SchemaNestedBlock::Nesting::kSet);
  EXPECT_EQ(NestedBlock(b, "endpoint")->nesting, rpc::SchemaNestedBlock::Nesting::kList);
  EXPECT_EQ(NestedBlock(b, "req")->min_items, 1);  // a required block
  EXPECT_EQ(NestedBlock(b, "opt")->min_items, 0);  // ignored on an optional block
  const auto* t = NestedBlock(b, "timeouts");
  // Asserted rather than expected, because the following lines dereference t.
  ASSERT_TRUE(t);
  EXPECT_EQ(t->nesting, rpc::SchemaNestedBlock::Nesting::kSingle);
  ASSERT_EQ(t->block->attributes.size(), 1u);
  EXPECT_EQ(t->block->attributes[0].name, "create");
  EXPECT_TRUE(std::is_sorted(b.attributes.begin(), b.attributes.end(),
                             [](const auto& x, const auto& y) { return x.name < y.name; }));
  // Provider schemas and nested blocks get no id.
  EXPECT_FALSE(Attr(CoreConfigSchema(r.Schema, false), "id"));
  EXPECT_FALSE(Attr(*NestedBlock(b, "disk")->block, "id"));
}

// Each case breaks one rule in a valid widget definition and names a piece of the error it must
// cause. Matching a fragment leaves the rest of the message free to change, but a reworded
// fragment has to be updated here too.
TEST(Schema, InternalValidateRefusesBadDefinitions) {
  const auto ok = [] { return WidgetResource(); };
  struct Case {
    const char* name;
    std::function<void(Resource&)> edit;
    const char* error;
  };
  const Case cases[] = {
      {"no type", [](Resource& r) { r.Schema["x"] = {.Optional = true}; },
       "x: Type must be specified"},
      {"optional and required",
       [](Resource& r) {
         r.Schema["x"] = {.Type = TypeString, .Required = true, .Optional = true};
       },
       "Optional or Required must be set, not both"},
      {"required and computed",
       [](Resource& r) {
         r.Schema["x"] = {.Type = TypeString, .Required = true, .Computed = true};
       },
       "Cannot be both Required and Computed"},
      {"no mode", [](Resource& r) { r.Schema["x"] = {.Type = TypeString}; },
       "One of optional, required, or computed must be set"},
      {"default with required",
       [](Resource& r) { r.Schema["x"] = {.Type = TypeString, .Required = true, .Default = "a"}; },
       "Default must be nil if required"},
      {"default on a list",
       [](Resource& r) {
         r.Schema["x"] = {.Type = TypeList, .Optional = true, .Default = "a", .Elem = TypeString};
       },
       "Default is not valid for lists or sets"},
      {"list without elem",
       [](Resource& r) { r.Schema["x"] = {.Type = TypeList, .Optional = true}; },
       "Elem must be set for lists"},
      {"elem with flags",
       [](Resource& r) {
         // The element schema of a list describes only a type; flags such as Optional belong to
         // the list itself, so setting one on the element is refused.
         r.Schema["x"] = {.Type = TypeList,
                          .Optional = true,
                          .Elem = Schema{.Type = TypeString, .Optional = true}};
       },
       "Elem must have only Type set"},
      {"computed-only with validator",
       [](Resource& r) {
         // A value that only the provider sets never comes from the configuration, so a validator
         // on it could not have any input.
         r.Schema["x"] = {
             .Type = TypeString, .Computed = true, .ValidateDiagFunc = [](const Any&, const Path&) {
               return diag::Diagnostics{};
             }};
       },
       "nothing to validate on computed-only field"},
      {"max items on a string",
       [](Resource& r) { r.Schema["x"] = {.Type = TypeString, .Optional = true, .MaxItems = 1}; },
       "only supported on lists or sets"},
      {"reserved name",
       [](Resource& r) { r.Schema["count"] = {.Type = TypeString, .Optional = true}; },
       "count is a reserved field name"},
      {"bad name", [](Resource& r) { r.Schema["Bad"] = {.Type = TypeString, .Optional = true}; },
       "Field name may only contain"},
      {"conflict with unknown key",
       [](Resource& r) { r.Schema["note"].ConflictsWith = {"nothing"}; },
       "references unknown attribute"},
      {"no read", [](Resource& r) { r.ReadContext = nullptr; }, "Read must be implemented"},
      {"no update and not force-new", [](Resource& r) { r.UpdateContext = nullptr; },
       "No Update defined, must set ForceNew on"},
      {"upgraders not contiguous",
       [](Resource& r) {
         // Version 2 needs the steps 0 to 1 and 1 to 2. The single upgrader covers the second, so
         // state of version 0 would have no way forward.
         r.SchemaVersion = 2;
         r.StateUpgraders = {
             {1, [](auto&, json::Value v, auto&) -> base::Result<json::Value> { return v; }}};
       },
       "contiguous"},
  };
  {
    // The unedited definition has to pass first (a null status means success); otherwise the cases
    // below could fail for a reason unrelated to their edit.
    Resource r = ok();
    EXPECT_EQ(r.InternalValidate(true), nullptr);
  }
  for (const auto& c : cases) {
    // A fresh resource per case keeps one edit from leaking into the next.
    Resource r = ok();
    c.edit(r);
    auto st = r.InternalValidate(true);
    ASSERT_NE(st, nullptr) << c.name;
    EXPECT_NE(st->Message().find(c.error), std::string::npos) << c.name << ": " << st->Message();
  }
  Provider p;
  // The field is well formed, so only its name can be refused: Terraform keeps alias for itself in
  // provider blocks.
  p.Schema["alias"] = {.Type = TypeString, .Optional = true};
  EXPECT_NE(p.InternalValidate(), nullptr);
}

// Runs whole configurations through the compiled widget schema and compares the summaries of all
// diagnostics, in order, plus the path of the first. The exact list matters: an extra diagnostic
// fails a case just as a missing one does.
TEST(Validate, ConfigurationRules) {
  // Built once and never freed, so the schema stays alive for whatever is compiled from it.
  static const Resource* res = [] {
    auto* r = new Resource(WidgetResource());
    r->Schema["note"].ConflictsWith = {"port"};
    // Makes the validator's effect visible in a summary: 70000 exceeds 65535 and gives one error,
    // while port 1 in the conflict case gives none and leaves only the conflict.
    r->Schema["port"].ValidateDiagFunc = [](const Any& v, const Path&) {
      return v.Int() > 65535 ? diag::Errorf("port %d is out of range", v.Int())
                             : diag::Diagnostics{};
    };
    r->Schema["zone"].Deprecated = "use region";
    return r;
  }();
  const auto block = internal::Compile(res->Schema, true, res->Timeouts);
  const Type& t = block->type;
  // Builds a configuration from the attributes a case cares about. Block fields the case leaves
  // out are filled with empty collections, which is how an absent block looks, so that a case
  // differs from a valid configuration only in what it lists.
  const auto obj = [&](std::vector<std::pair<std::string, Value>> attrs) {
    for (const char* b : {"disk", "rule", "endpoint", "volume"}) {
      // A block the case supplies itself, such as two_disks, must not be added a second time.
      if (std::none_of(attrs.begin(), attrs.end(), [&](const auto& kv) { return kv.first == b; })) {
        attrs.emplace_back(b, Value::Empty(t.attrs()[t.AttrIndex(b)].second));
      }
    }
    return Value::Object(t, std::move(attrs));
  };
  const Type disk = t.attrs()[t.AttrIndex("disk")].second;
  // Two elements for a block whose max_items is 1, so the count is the only thing wrong; both
  // disks carry their required size.
  const Value two_disks = Value::List(disk.elem(), {Value::Object(disk.elem(), {{"size", I(1)}}),
                                                    Value::Object(disk.elem(), {{"size", I(2)}})});
  struct Case {
    const char* name;
    Value config;
    std::vector<std::string> summaries;
    std::string path;  // of the first diagnostic
  };
  // Unknown values recur because they may still turn out to be anything, even null: an unknown
  // name satisfies Required, and an unknown port neither conflicts with note nor reaches the
  // validator. The 1.5 case exists because the protocol has a single number type, which leaves the
  // whole-number rule to validation.
  const Case cases[] = {
      {"valid", obj({{"name", S("a")}}), {}, ""},
      {"missing required", obj({}), {"Missing required argument"}, ".name"},
      {"unknown required counts as set", obj({{"name", U()}}), {}, ""},
      {"unconfigurable",
       obj({{"name", S("a")}, {"arn", S("x")}}),
       {"Value for unconfigurable attribute"},
       ".arn"},
      {"conflict",
       obj({{"name", S("a")}, {"note", S("n")}, {"port", I(1)}}),
       {"Conflicting configuration arguments"},
       ".note"},
      {"conflict with an unknown is skipped",
       obj({{"name", S("a")}, {"note", S("n")}, {"port", U(Type::Number())}}),
       {},
       ""},
      {"too many blocks",
       obj({{"name", S("a")}, {"disk", two_disks}}),
       {"Too many list items"},
       ".disk"},
      {"whole number",
       obj({{"name", S("a")}, {"size", Value::NumberVal(*Number::Parse("1.5"))}}),
       {"Incorrect attribute value type"},
       ".size"},
      {"validator with path",
       obj({{"name", S("a")}, {"port", I(70000)}}),
       {"port 70000 is out of range"},
       ".port"},
      {"validator not called on unknown",
       obj({{"name", S("a")}, {"port", U(Type::Number())}}),
       {},
       ""},
      {"deprecated",
       obj({{"name", S("a")}, {"zone", S("z")}}),
       {"Argument is deprecated"},
       ".zone"},
      {"missing nested required",
       obj({{"name", S("a")},
            {"disk", Value::List(disk.elem(), {Value::Object(disk.elem(), {})})}}),
       {"Missing required argument"},
       ".disk[0].size"},
      {"bad timeout",
       obj({{"name", S("a")},
            {"timeouts",
             Value::Object(t.attrs()[t.AttrIndex("timeouts")].second, {{"create", S("5x")}})}}),
       {"Invalid timeout value"},
       ".timeouts.create"},
  };
  for (const auto& c : cases) {
    const auto diags = internal::ValidateConfig(*block, c.config);
    std::vector<std::string> got;
    for (const auto& d : diags) got.push_back(d.Summary);
    EXPECT_EQ(got, c.summaries) << c.name;
    // The comparison above does not stop the test when it fails, so the list may be empty here
    // whatever the case expected.
    if (!diags.empty()) {
      EXPECT_EQ(diags[0].AttributePath.String(), c.path) << c.name;
    }
  }
}

// A required list of blocks asks for at least one block, also when it is nested in an optional
// one: the protocol says so with min_items 1, and validation with a missing argument.
TEST(Validate, RequiredBlockListNeedsABlock) {
  // Sets exactly one of Required and Optional, since a definition may not carry both.
  const auto block_list = [](bool required, SchemaMap schema) {
    return Schema{.Type = TypeList,
                  .Required = required,
                  .Optional = !required,
                  .Elem = Resource{.Schema = std::move(schema)}};
  };
  // route is required at the top level; selector is required only inside the optional gateway. The
  // pair separates a block missing outright from one missing within a parent that is present.
  const SchemaMap schema = {
      {"route", block_list(true, {{"x", {.Type = TypeString, .Optional = true}}})},
      {"gateway",
       block_list(false, {{"selector",
                           block_list(true, {{"key", {.Type = TypeString, .Required = true}}})}})},
  };
  const rpc::SchemaBlock lowered = CoreConfigSchema(schema, true);
  EXPECT_EQ(NestedBlock(lowered, "route")->min_items, 1);
  EXPECT_EQ(NestedBlock(lowered, "gateway")->min_items, 0);
  // The nested requirement survives lowering although its parent may be absent: gateway keeps 0
  // while selector inside it gets 1.
  EXPECT_EQ(NestedBlock(*NestedBlock(lowered, "gateway")->block, "selector")->min_items, 1);

  const auto block = internal::Compile(schema, true, std::nullopt);
  const Type& t = block->type;
  const Type route = t.attrs()[t.AttrIndex("route")].second;
  const Type gateway = t.attrs()[t.AttrIndex("gateway")].second;
  // Steps from the list type to its element object before looking up selector, because attribute
  // indexes belong to object types.
  const Type selector = gateway.elem().attrs()[gateway.elem().AttrIndex("selector")].second;
  // One route with x left unset is enough: the rule counts blocks and x is optional.
  const Value one_route = Value::List(route.elem(), {Value::Object(route.elem(), {})});
  // Makes a list of exactly one gateway around the given selectors. gateways({}) is therefore a
  // gateway without selectors, not the absence of a gateway.
  const auto gateways = [&](ValueList selectors) {
    return Value::List(
        gateway.elem(),
        {Value::Object(gateway.elem(), {{"selector", Value::List(selector.elem(), selectors)}})});
  };
  const Value one_selector = Value::Object(selector.elem(), {{"key", S("k")}});
  struct Case {
    const char* name;
    Value route, gateway;
    std::string path;  // of the one diagnostic; "" for none
  };
  // With no gateway there is nothing to hold a selector, so none is demanded. With one empty
  // gateway the error points at element 0, giving .gateway[0].selector. An unknown route list has
  // no known length yet and is not reported.
  const Case cases[] = {
      {"a block of each", one_route, gateways({one_selector}), ""},
      {"no optional block", one_route, Value::Empty(gateway), ""},
      {"no route block", Value::Empty(route), Value::Empty(gateway), ".route"},
      {"a gateway without selectors", one_route, gateways({}), ".gateway[0].selector"},
      {"an unknown list counts as set", Value::Unknown(route), Value::Empty(gateway), ""},
  };
  for (const auto& c : cases) {
    const Value config = Value::Object(t, {{"route", c.route}, {"gateway", c.gateway}});
    const auto diags = internal::ValidateConfig(*block, config);
    if (c.path.empty()) {
      // The streamed message is evaluated only when the check fails, and then diags has a first
      // element.
      EXPECT_TRUE(diags.empty()) << c.name << ": " << diags[0].Summary;
      continue;
    }
    ASSERT_EQ(diags.size(), 1u) << c.name;
    EXPECT_EQ(diags[0].Summary, "Missing required argument") << c.name;
    EXPECT_EQ(diags[0].AttributePath.String(), c.path) << c.name;
  }
}

// Parts add up and fractions are allowed: 1h30m is 60 + 30 minutes and 1.5h is 1.5 * 60, both 90.
TEST(Duration, GoForms) {
  EXPECT_EQ(*internal::ParseDuration("30m"), std::chrono::minutes(30));
  EXPECT_EQ(*internal::ParseDuration("1h30m"), std::chrono::minutes(90));
  EXPECT_EQ(*internal::ParseDuration("1.5h"), std::chrono::minutes(90));
  EXPECT_EQ(*internal::ParseDuration("10s"), std::chrono::seconds(10));
  EXPECT_EQ(*internal::ParseDuration("250ms"), std::chrono::milliseconds(250));
  // In turn: empty text, a number without a unit, an unknown unit, a unit without a number, and
  // two decimal points.
  for (const char* bad : {"", "5", "5x", "h", "1..5s"})
    EXPECT_FALSE(internal::ParseDuration(bad).ok()) << bad;
}

}  // namespace
}  // namespace veltorune::sdk
