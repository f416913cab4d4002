// Resource data as resource code uses it, on a schema shaped like the workload's: dotted paths
// into nested block lists, counts, maps, sets of strings, removed blocks, empty positions in a
// list that a flattener sets, and a map diff suppression that answers for the whole map.
#include "sdk/testing/resource_data.h"

#include <gtest/gtest.h>

#include <functional>

#include "sdk/testing/widget.h"

namespace veltorune::sdk {
namespace {

// Skipped on both sides of the comparison below, so adding, removing or altering this one key
// never counts as a difference.
const std::string kIgnored = "veltorune.example/anycast-subnets";

// Same answer for every key: the whole change of the map, or none of it.
bool annotationsDiffSuppress(const std::string&, const std::string&, const std::string&,
                             const ResourceData& d) {
  // The per-key arguments are ignored. Reading both whole maps is what makes the answer the same
  // whichever key is asked about.
  auto [o, n] = d.GetChange("annotations");
  // One direction only: each key of a, other than the ignored one, must be in b with an equal
  // value. Keys found only in b go unnoticed.
  const auto same = [](const AnyMap& a, const AnyMap& b) {
    for (const auto& [k, v] : a) {
      if (k == kIgnored) continue;
      const auto it = b.find(k);
      if (it == b.end() || !(it->second == v)) return false;
    }
    return true;
  };
  // Both directions are needed. With {"a": "1"} held and an empty map configured, the first call
  // has nothing to check and returns true; only the second sees that "a" is gone.
  return same(n.Map(), o.Map()) && same(o.Map(), n.Map());
}

// Nested blocks are built first as locals. SchemaElem copies the Resource it is given, so the
// returned map does not depend on these locals after the function returns.
SchemaMap WorkloadLike() {
  // The tests count on this default of 60: kContainer leaves period_seconds out, so a planned 60
  // can only come from here.
  const Resource probe{.Schema = {
                           {"period_seconds", {.Type = TypeInt, .Optional = true, .Default = 60}},
                           {"success_threshold", {.Type = TypeInt, .Required = true}},
                       }};
  const Resource port{.Schema = {
                          {"name", {.Type = TypeString, .Required = true}},
                          {"port", {.Type = TypeInt, .Required = true}},
                          {"protocol", {.Type = TypeString, .Optional = true, .Default = "tcp"}},
                      }};
  // A set inside a nested list, so one path crosses two list indexes before it reaches the set. It
  // gives no Set function of its own.
  const Resource capabilities{.Schema = {
                                  {"add", {.Type = TypeSet, .Optional = true, .Elem = TypeString}},
                              }};
  const Resource container{
      .Schema = {
          {"name", {.Type = TypeString, .Required = true}},
          {"image", {.Type = TypeString, .Required = true}},
          {"port", {.Type = TypeList, .Optional = true, .Elem = port}},
          {"liveness_probe", {.Type = TypeList, .Optional = true, .Elem = probe, .MaxItems = 1}},
          {"capabilities",
           {.Type = TypeList, .Optional = true, .Elem = capabilities, .MaxItems = 1}},
          {"privileged", {.Type = TypeBool, .Optional = true}},
          {"env_vars", {.Type = TypeMap, .Optional = true, .Elem = TypeString}},
      }};
  // The labels map names no element type while annotations names TypeString, so both ways of
  // declaring a string map are covered. Only annotations is Computed and has a suppression
  // function.
  return {
      {"name", {.Type = TypeString, .Required = true}},
      {"labels", {.Type = TypeMap, .Optional = true}},
      {"annotations",
       {.Type = TypeMap,
        .Optional = true,
        .Computed = true,
        .DiffSuppressFunc = annotationsDiffSuppress,
        .Elem = TypeString}},
      {"version", {.Type = TypeString, .Computed = true}},
      {"container", {.Type = TypeList, .Optional = true, .Elem = container}},
  };
}

// What is left out matters as much as what is given: protocol and period_seconds must come from
// defaults, while privileged and env_vars must read as zero values. NET_ADMIN appears twice so
// that the tests can see the set drop one.
const AnyMap kContainer = {
    {"name", "web"},
    {"image", "nginx"},
    {"port", AnyList{AnyMap{{"name", "http"}, {"port", 80}}}},
    {"liveness_probe", AnyList{AnyMap{{"success_threshold", 1}}}},
    {"capabilities", AnyList{AnyMap{{"add", AnyList{"NET_ADMIN", "CHOWN", "NET_ADMIN"}}}}},
};

TEST(ResourceDataOfResourceCode, CreateReadsPlannedValuesWithDefaults) {
  // No state is passed, so everything configured is new and the held side of every path is empty.
  ResourceData d = testing::TestResourceDataRaw(
      WorkloadLike(),
      {{"name", "w"}, {"labels", AnyMap{{"team", "a"}}}, {"container", AnyList{kContainer}}});
  EXPECT_TRUE(d.IsNewResource());
  // The suffix "#" reads the length of a list; "%" further down does the same for a map.
  EXPECT_EQ(d.Get("container.#").Int(), 1);
  EXPECT_EQ(d.Get("container.0.port.0.protocol").String(), "tcp");  // default
  EXPECT_EQ(d.Get("container.0.liveness_probe.0.period_seconds").Int(), 60);
  EXPECT_EQ(d.Get("labels.%").Int(), 1);
  EXPECT_EQ(d.Get("labels.team").String(), "a");
  // Three strings were configured, but two of them are equal, so the set holds two.
  EXPECT_EQ(d.Get("container.0.capabilities.0.add").List().size(), 2u);  // a set
  EXPECT_EQ(d.Get("container.0.capabilities.0.add").kind(), Any::Kind::kSet);
  EXPECT_EQ(d.Get("version").String(), "");  // computed, unknown until set
  EXPECT_FALSE(d.GetOk("version").second);
  // The held side has no container at all, so its probe list reads as empty and differs from the
  // one planned probe.
  EXPECT_TRUE(d.HasChange("container.0.liveness_probe"));
  // A whole block element comes back as a map keyed by attribute name.
  const Any element = d.Get("container.0");
  EXPECT_EQ(element.Map().at("image").String(), "nginx");
}

TEST(ResourceDataOfResourceCode, RemovedBlockReadsEmptyAndUnchangedEmptyIsNoChange) {
  // The state holds an empty annotations map and the probe block; the configuration below mentions
  // neither.
  const AnyMap state = {
      {"id", "w1"}, {"name", "w"}, {"annotations", AnyMap{}}, {"container", AnyList{kContainer}}};
  // Erasing from a copy leaves kContainer whole for the other tests.
  AnyMap without_probe = kContainer;
  without_probe.erase("liveness_probe");
  ResourceData d = testing::TestResourceDataUpdate(
      WorkloadLike(), state, {{"name", "w"}, {"container", AnyList{without_probe}}});
  EXPECT_FALSE(d.IsNewResource());
  EXPECT_EQ(d.Id(), "w1");
  // One probe in state against none planned: the block list itself changes, although the container
  // around it stays.
  EXPECT_TRUE(d.HasChange("container.0.liveness_probe"));
  EXPECT_EQ(d.Get("container.0.liveness_probe.#").Int(), 0);
  // Index 0 is now past the end of the list. The read yields an empty block instead of failing, so
  // resource code can look at it without checking the count first.
  EXPECT_TRUE(d.Get("container.0.liveness_probe.0").Map().empty());  // a removed block
  // Absent in state and configuration: unchanged and empty, so not sent.
  EXPECT_FALSE(d.HasChange("container.0.port.0.name"));
  EXPECT_FALSE(d.HasChange("labels"));
}

// Below an element that one side lacks, each side reads the zero value of the path's own type,
// so only a real difference is a change.
TEST(ResourceDataOfResourceCode, PathsBelowAnElementOneSideLacks) {
  // The shared state has a container without a probe. Create has no state, removed drops the
  // container from the configuration, and probe_added gains the probe, so each lacks an element on
  // a different side or level.
  AnyMap without_probe = kContainer;
  without_probe.erase("liveness_probe");
  const AnyMap state = {{"id", "w1"}, {"name", "w"}, {"container", AnyList{without_probe}}};
  const ResourceData create = testing::TestResourceDataRaw(
      WorkloadLike(), {{"name", "w"}, {"container", AnyList{kContainer}}});
  const ResourceData removed =
      testing::TestResourceDataUpdate(WorkloadLike(), state, {{"name", "w"}});
  const ResourceData probe_added = testing::TestResourceDataUpdate(
      WorkloadLike(), state, {{"name", "w"}, {"container", AnyList{kContainer}}});
  // The planned probe carries the default of 60 as well as the configured threshold, because a
  // planned list is compared with its defaults filled in.
  const AnyList one_probe = {AnyMap{{"period_seconds", 60}, {"success_threshold", 1}}};
  // For each path, held and planned are the two halves of GetChange, and changed is what HasChange
  // must answer for the same path.
  struct Case {
    const ResourceData* d;
    const char* key;
    Any held;
    Any planned;
    bool changed;
  };
  // The expected zero values are typed on purpose: "" for a string, 0 for a number, false for a
  // bool, and an empty list, map or set for collections. For example, port.0.port under create
  // goes from 0 to 80 and is a change, while privileged is false on both sides and is not.
  const Case cases[] = {
      {&create, "container.0.liveness_probe", AnyList{}, one_probe, true},
      {&create, "container.0.name", "", "web", true},
      {&create, "container.0.privileged", false, false, false},
      {&create, "container.0.env_vars", AnyMap{}, AnyMap{}, false},
      {&create, "container.0.port.0.port", 0, 80, true},
      {&create, "container.0.port.#", 0, 1, true},
      {&create, "container.0.liveness_probe.0.period_seconds", 0, 60, true},
      {&create, "container.0.capabilities.0.add", Any::SetOf({}),
       Any::SetOf({"NET_ADMIN", "CHOWN"}), true},
      {&create, "container.1.liveness_probe", AnyList{}, AnyList{}, false},  // neither side
      {&create, "container.1.image", "", "", false},
      {&removed, "container.0.image", "nginx", "", true},
      {&removed, "container.0.liveness_probe", AnyList{}, AnyList{}, false},
      {&removed, "container.0.port.0.name", "http", "", true},
      {&removed, "container.0.privileged", false, false, false},
      {&probe_added, "container.0.liveness_probe.0.success_threshold", 0, 1, true},
      {&probe_added, "container.0.liveness_probe.0.period_seconds", 0, 60, true},
      {&probe_added, "container.0.port.0.name", "http", "http", false},
  };
  for (const auto& c : cases) {
    const auto [held, planned] = c.d->GetChange(c.key);
    // Kinds are checked apart from values, so a zero value of the wrong type is reported as such.
    EXPECT_EQ(held.kind(), c.held.kind()) << c.key;
    EXPECT_EQ(planned.kind(), c.planned.kind()) << c.key;
    EXPECT_EQ(held, c.held) << c.key << ": " << base::Sprintf("%v", held);
    EXPECT_EQ(planned, c.planned) << c.key << ": " << base::Sprintf("%v", planned);
    EXPECT_EQ(c.d->HasChange(c.key), c.changed) << c.key;
  }
  // The element itself still reads as an empty block where it is missing.
  EXPECT_TRUE(create.GetChange("container.0").first.Map().empty());
  // Element 1 exists on neither side: the path reads as "" and GetOk reports it as not set.
  EXPECT_FALSE(create.GetOk("container.1.image").second);
}

TEST(ResourceDataOfResourceCode, FlattenedListWithEmptyPositions) {
  // The container list starts out empty, so everything read below comes from Set.
  ResourceData d = testing::TestResourceDataRaw(WorkloadLike(), {{"name", "w"}});
  // Held web, db; the API returned db and api: an empty position, db, api.
  ASSERT_EQ(d.Set("container", AnyList{nullptr, AnyMap{{"name", "db"}, {"image", "pg"}},
                                       AnyMap{{"name", "api"}, {"image", "go"}}}),
            nullptr);
  // The nullptr entry keeps its place. If it were dropped, db and api would move to indexes 0 and
  // 1 and the later reads would hit the wrong blocks.
  EXPECT_EQ(d.Get("container.#").Int(), 3);
  EXPECT_EQ(d.Get("container.0.name").String(), "");
  EXPECT_EQ(d.Get("container.0.port.#").Int(), 0);
  EXPECT_EQ(d.Get("container.2.image").String(), "go");
  // Go's []string and map[string]string forms convert directly.
  const std::map<std::string, std::string> labels = {{"team", "b"}};
  ASSERT_EQ(d.Set("labels", labels), nullptr);
  EXPECT_EQ(d.Get("labels.team").String(), "b");
  // A list of strings has no map form, so Set has to return an error for it.
  const std::vector<std::string> bad = {"x"};
  EXPECT_NE(d.Set("labels", bad), nullptr);
  // The empty position exists, yet its name is only the zero value, and GetOk answers false for
  // that.
  auto [v, ok] = d.GetOk("container.0.name");
  EXPECT_FALSE(ok);
}

// Set takes what it is handed: payloads that another copy still shares are read where they are
// and stay whole for that copy; an element key the block lacks is the error, also where a value
// before it would not convert.
TEST(ResourceDataOfResourceCode, SetKeepsSharedPayloadsAndNamesUnknownKeysFirst) {
  ResourceData d = testing::TestResourceDataRaw(WorkloadLike(), {{"name", "w"}});
  // Holding this copy keeps the payload shared while Set works on it. The same element is then
  // passed twice, so two positions of the new list start from one payload.
  const Any kept = AnyList{kContainer};
  ASSERT_EQ(d.Set("container", AnyList{kept.List()[0], kept.List()[0]}), nullptr);
  EXPECT_EQ(d.Get("container.1.port.0.name").String(), "http");
  EXPECT_EQ(d.Get("container.#").Int(), 2);
  EXPECT_EQ(kept.List()[0].Map().at("port").List()[0].Map().at("name").String(), "http");
  // Still three entries, duplicate included: Set removes duplicates in what it stores, not in the
  // payload it was handed.
  EXPECT_EQ(kept.List()[0].Map().at("capabilities").List()[0].Map().at("add").Len(), 3u);

  // Two things are wrong here: image is a number and "zzz" is not in the block. The unknown key
  // must win, even though image comes first.
  const auto err = d.Set("container", AnyList{AnyMap{{"image", 5}, {"zzz", "x"}}});
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Message(), "container: 0: Invalid address to set: \"zzz\"");
  // With known keys only, the conversion failure is the one reported.
  const auto bad = d.Set("container", AnyList{AnyMap{{"image", 5}, {"name", "n"}}});
  ASSERT_NE(bad, nullptr);
  EXPECT_NE(bad->Message().find("image: expected type 'string'"), std::string::npos)
      << bad->Message();
  // Two is the count from the successful Set above; neither failed call replaced it.
  EXPECT_EQ(d.Get("container.#").Int(), 2);  // a failed Set changes nothing
}

// A set element is read by the decimal text of its hash code, and by no other spelling of it.
TEST(ResourceDataOfResourceCode, SetElementByItsHashCode) {
  // With HashString as the set function, the test can work out an element's code itself instead of
  // relying on a fixed number.
  const SchemaMap schema = {
      {"tags", {.Type = TypeSet, .Optional = true, .Elem = TypeString, .Set = HashString}}};
  const ResourceData d = testing::TestResourceDataRaw(schema, {{"tags", AnyList{"a", "b"}}});
  const std::string h = std::to_string(HashString("b"));
  EXPECT_EQ(d.Get("tags." + h).String(), "b");
  EXPECT_TRUE(d.GetOk("tags." + h).second);
  // A lenient number parser would read the first three as the same code, so the lookup has to
  // compare the text. The last is a negative number.
  for (const std::string& other : {"0" + h, "+" + h, h + "x", std::string("-1")}) {
    EXPECT_EQ(d.Get("tags." + other).String(), "") << other;
    EXPECT_FALSE(d.GetOk("tags." + other).second) << other;
  }
}

TEST(ResourceDataOfResourceCode, MapDiffSuppressionForTheWholeMap) {
  // The name is printed on failure; suppressed says whether the planned map must fall back to the
  // held one.
  struct Case {
    const char* name;
    AnyMap held;
    AnyMap configured;
    bool suppressed;
  };
  // In the first case the configuration lacks the ignored key, "a" matches in both directions, and
  // the whole change is dropped. In the last, "a" goes from "1" to "2", which fails the
  // comparison, so the change stands although the ignored key differs too.
  const Case cases[] = {
      {"state holds the ignored key only", {{kIgnored, "x"}, {"a", "1"}}, {{"a", "1"}}, true},
      {"only the ignored value differs", {{kIgnored, "x"}}, {{kIgnored, "y"}}, true},
      {"another annotation differs too", {{kIgnored, "x"}, {"a", "1"}}, {{"a", "2"}}, false},
  };
  for (const auto& c : cases) {
    ResourceData d = testing::TestResourceDataUpdate(
        WorkloadLike(), {{"id", "w1"}, {"name", "w"}, {"annotations", c.held}},
        {{"name", "w"}, {"annotations", c.configured}});
    // Suppression replaces the planned map with the held one, ignored key included: in the second
    // case the planned value is "x", not the configured "y".
    const Any planned = d.GetChange("annotations").second;
    EXPECT_EQ(planned == Any(c.held), c.suppressed) << c.name;
    EXPECT_EQ(d.HasChange("annotations"), !c.suppressed) << c.name;
  }
}

// A value built for the schema is what Set makes of the same untyped value: attributes left out
// at their zero values, an empty position as an element at its zero value, sets de-duplicated.
TEST(ResourceDataOfResourceCode, SetValueBuildsWhatSetMakes) {
  // Both start from the same configuration, so a difference at the end can only come from how the
  // container list was set.
  ResourceData untyped = testing::TestResourceDataRaw(WorkloadLike(), {{"name", "w"}});
  ResourceData typed = testing::TestResourceDataRaw(WorkloadLike(), {{"name", "w"}});
  ASSERT_EQ(untyped.Set("container", AnyList{kContainer, nullptr}), nullptr);

  // A slot stands for a place in the schema, and indexing it by name gives the slot of a nested
  // attribute. Each builder gets the slot of the list it builds or of the element that goes into
  // it.
  const Slot containers = typed.SlotOf("container");
  ObjectBuilder c(containers);
  ListBuilder ports(containers["port"]);
  ObjectBuilder http(containers["port"]);
  http.Add("name", "http").Add("port", 80);
  ports.Add(std::move(http).Build());
  ListBuilder probe(containers["liveness_probe"]);
  // Add returns the builder for chaining, so std::move wraps the whole chain before Build is
  // called on it.
  probe.Add(
      std::move(ObjectBuilder(containers["liveness_probe"]).Add("success_threshold", 1)).Build());
  ListBuilder caps(containers["capabilities"]);
  caps.Add(std::move(ObjectBuilder(containers["capabilities"])
                         .Add("add", AnyList{"NET_ADMIN", "CHOWN", "NET_ADMIN"}))
               .Build());
  // Add takes plain values; Put takes what another builder has already built.
  c.Add("name", "web").Add("image", "nginx").Put("port", std::move(ports).Build());
  c.Put("liveness_probe", std::move(probe).Build()).Put("capabilities", std::move(caps).Build());
  ListBuilder list(containers);
  // The default Value plays the part of the nullptr in the untyped list: an empty second position.
  list.Add(std::move(c).Build()).Add(Value());
  ASSERT_EQ(typed.SetValue("container", std::move(list).Build()), nullptr);

  // One comparison covers the nested defaults, the zero values of attributes left out and the
  // de-duplicated set together.
  EXPECT_EQ(typed.Get("container"), untyped.Get("container"));
  EXPECT_EQ(typed.Get("container.#").Int(), 2);
  EXPECT_EQ(typed.Get("container.0.capabilities.0.add").List().size(), 2u);
  EXPECT_EQ(typed.Get("container.1.name").String(), "");
}

TEST(ResourceDataOfResourceCode, SetValueErrorsNameThePathAndChangeNothing) {
  ResourceData d = testing::TestResourceDataRaw(WorkloadLike(), {{"name", "w"}});
  const Slot containers = d.SlotOf("container");
  // Wraps one container, filled in by the callback, in a list. This is why the expected messages
  // below begin with "container: 0:".
  const auto one = [&](const std::function<void(ObjectBuilder&)>& fill) {
    ObjectBuilder c(containers);
    fill(c);
    ListBuilder list(containers);
    list.Add(std::move(c).Build());
    return std::move(list).Build();
  };
  // A list whose only entry is a string, later set where container blocks are expected.
  ListBuilder strings(containers["port"]);
  strings.Add(Value::String("x"));
  // The value is a Result because a builder can fail. A mistake made while building is kept in it
  // until SetValue reports it.
  struct Case {
    const char* key;
    base::Result<Value> value;
    const char* error;
  };
  // The cases cover misspelled names, values of the wrong type, a slot asked for under an unknown
  // name, and paths that cannot be set. For "pt" the mistake happens while the slot is looked up,
  // yet the message still gives the full path to port, where the bad value was put.
  const Case cases[] = {
      {"container", one([](ObjectBuilder& c) { c.Add("nmae", "web"); }),
       R"(container: 0: Invalid address to set: "nmae")"},
      {"container", one([](ObjectBuilder& c) { c.Add("image", AnyList{"a"}); }),
       "container: 0: image: expected type 'string', got unconvertible type '[]interface "
       "{}', value: '[a]'"},
      {"container", one([&](ObjectBuilder& c) { c.Put("port", Value::String("x")); }),
       "container: 0: port: expected list of object, got string"},
      {"container", one([](ObjectBuilder& c) { c.Add("image", 5); }),
       "container: 0: image: expected type 'string', got unconvertible type 'int', value: '5'"},
      {"container", one([](ObjectBuilder& c) { c.Add("privileged", std::string("yes")); }),
       "container: 0: privileged: expected type 'bool', got unconvertible type 'string', value: "
       "'yes'"},
      {"container", std::move(strings).Build(), "container: 0: expected object, got string"},
      {"container",
       one([&](ObjectBuilder& c) { c.Put("port", ListBuilder(containers["pt"]).Build()); }),
       R"(container: 0: port: Invalid address to set: "pt")"},
      {"name", Value::Int(1), "name: expected string, got number"},
      {"container.0", Value::String("x"), "container: can only set full list"},
      {"nosuch", Value::String("x"), R"(Invalid address to set: "nosuch")"},
  };
  for (const auto& c : cases) {
    // The Result is passed on unopened, so build errors and errors of SetValue itself come back
    // the same way.
    const base::Status err = d.SetValue(c.key, c.value);
    ASSERT_NE(err, nullptr) << c.key;
    EXPECT_EQ(err->Message(), c.error);
  }
  // After ten refused calls the list is still empty and the name is still the configured one.
  EXPECT_EQ(d.Get("container.#").Int(), 0);
  EXPECT_EQ(d.Get("name").String(), "w");
}

}  // namespace
}  // namespace veltorune::sdk
