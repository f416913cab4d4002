// The shared conversions: empty and absent inputs, order, terms that share a key, absent
// elements of API lists, the edge between the workload and networking forms; the selector
// schema as the framework serves and checks it.
#include "provider/structure_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/record.h"
#include "sdk/testing/resource_data.h"

namespace veltorune::provider {
namespace {

using workload_models::V1MatchExpression;
using workload_models::V1StringMapEntry;

// Values is assigned even for {}, so a term built here holds a present, empty list and compares
// equal to what the converters produce.
V1MatchExpression Term(std::string key, std::string op, std::vector<std::string> values) {
  V1MatchExpression t;
  t.Key = std::move(key);
  t.Operator = std::move(op);
  t.Values = std::move(values);
  return t;
}

// Uses the same three member names that the converters read and write, so whole maps can be
// compared.
sdk::AnyMap TermMap(std::string key, std::string op, sdk::AnyList values) {
  return {{"key", std::move(key)}, {"operator", std::move(op)}, {"values", std::move(values)}};
}

TEST(StructureCoreTest, StringMaps) {
  EXPECT_TRUE(convertToStringMap({}).empty());
  EXPECT_TRUE(flattenStringMap({}).empty());
  // The entries are given in a different order from the expected map below; only keys and values
  // count for equality.
  const V1StringMapEntry labels = convertToStringMap({{"env", "prod"}, {"app", "web"}});
  EXPECT_EQ(labels, (V1StringMapEntry{{"app", "web"}, {"env", "prod"}}));
  EXPECT_EQ(sdk::Any(flattenStringMap(labels)),
            sdk::Any(sdk::AnyMap{{"app", "web"}, {"env", "prod"}}));
  // An empty map is left out of the record's JSON.
  workload_models::V1Metadata meta;
  meta.Labels = convertToStringMap({});
  EXPECT_EQ(*meta.MarshalBinary(), "{}");

  const ipam_models::NetworkStringMapEntry network = convertWorkloadToIPAMStringMapEntry(labels);
  EXPECT_EQ(network, (ipam_models::NetworkStringMapEntry{{"app", "web"}, {"env", "prod"}}));
  // Going there and back must restore the same map, which shows that neither direction drops or
  // alters an entry.
  EXPECT_EQ(convertIPAMToWorkloadStringMapEntry(network), labels);
  EXPECT_TRUE(convertWorkloadToIPAMStringMapEntry({}).empty());
  EXPECT_TRUE(convertIPAMToWorkloadStringMapEntry({}).empty());
}

TEST(StructureCoreTest, StringLists) {
  // Unsorted input with a repeated "b" would expose a converter that sorts or removes duplicates.
  EXPECT_EQ(convertToStringArray({"b", "a", "b"}), (std::vector<std::string>{"b", "a", "b"}));
  // An empty list is a present list: written as [] where a record holds it.
  workload_models::V1MatchExpression t;
  t.Values = convertToStringArray({});
  // Key and Operator were never set and are left out of the JSON, while the empty list is still
  // written.
  EXPECT_EQ(*t.MarshalBinary(), R"({"values":[]})");

  EXPECT_EQ(flattenStringArray(std::nullopt), sdk::AnyList());
  EXPECT_EQ(flattenStringArray(std::vector<std::string>{}), sdk::AnyList());
  EXPECT_EQ(flattenStringArray(std::vector<std::string>{"x", "y"}), (sdk::AnyList{"x", "y"}));

  // A set lists its elements in the framework's order, not the configuration's.
  sdk::Schema set_schema{.Type = sdk::TypeSet, .Optional = true, .Elem = sdk::TypeString};
  sdk::ResourceData d = sdk::testing::TestResourceDataRaw(
      {{"names", set_schema}}, {{"names", sdk::Any::SetOf({"zeta", "alpha", "mid"})}});
  const std::vector<std::string> names = convertSetToStringArray(d.Get("names"));
  std::vector<std::string> listed;
  // The expected order is read from the same resource data rather than spelled out, so the test
  // holds whatever order the framework picks.
  for (const sdk::Any& v : d.Get("names").List()) listed.push_back(v.String());
  EXPECT_EQ(names, listed);
  // Two empty lists would also compare equal above; the count shows that all three names arrived.
  EXPECT_EQ(names.size(), 3u);
  EXPECT_TRUE(convertSetToStringArray(sdk::Any::SetOf({})).empty());
}

TEST(StructureCoreTest, SelectorTerms) {
  // The second term has no values, which the schema's minimum of one rules out but the converter
  // must still carry through.
  const sdk::AnyList blocks = {TermMap("app", "In", {"web", "db"}), TermMap("tier", "Exists", {})};
  const auto terms = convertComputeMatchExpression(blocks);
  // Fatal on a mismatch, since the next lines index both elements and dereference them.
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(*terms[0], Term("app", "In", {"web", "db"}));
  EXPECT_EQ(*terms[1], Term("tier", "Exists", {}));
  EXPECT_TRUE(convertComputeMatchExpression({}).empty());

  // Flattening the converted terms must give back the original blocks, including the empty values
  // list of the second.
  const sdk::AnyList back = flattenComputeMatchExpressions(terms);
  EXPECT_EQ(back, blocks);
  EXPECT_TRUE(flattenComputeMatchExpressions(std::nullopt).empty());
}

TEST(StructureCoreTest, OrderedFlatteningKeepsEveryTermInItsPlace) {
  // Empty on purpose: the flattening reads neither the data nor the path, so "spec.0.selector"
  // need not exist in it.
  sdk::ResourceData d = sdk::testing::TestResourceDataRaw({}, {});
  struct Case {
    const char* name;
    RecordList<V1MatchExpression> terms;
    sdk::AnyList want;
  };
  // In the second case "app" stands at positions 0 and 2 with different operators; keeping one
  // term per key would lose one of them. In the third, three elements with one present must give
  // exactly one block, with no blanks around it.
  const Case cases[] = {
      {"distinct keys in the API's order",
       std::vector<std::optional<V1MatchExpression>>{
           Term("k1", "In", {"a"}), Term("k2", "NotIn", {"b"}), Term("k3", "In", {"c"})},
       {TermMap("k1", "In", {"a"}), TermMap("k2", "NotIn", {"b"}), TermMap("k3", "In", {"c"})}},
      {"terms that share a key are all kept",
       std::vector<std::optional<V1MatchExpression>>{
           Term("app", "In", {"web"}), Term("tier", "In", {"1"}), Term("app", "NotIn", {"db"})},
       {TermMap("app", "In", {"web"}), TermMap("tier", "In", {"1"}),
        TermMap("app", "NotIn", {"db"})}},
      {"absent terms are skipped",
       std::vector<std::optional<V1MatchExpression>>{std::nullopt, Term("k", "In", {"v"}),
                                                     std::nullopt},
       {TermMap("k", "In", {"v"})}},
      {"no list", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flattenComputeMatchExpressionsOrdered("spec.0.selector", d, c.terms), c.want);
  }
}

TEST(StructureCoreTest, IPFamiliesSkipAbsentOnes) {
  using workload_models::V1IPFamily;
  // The absent element sits in the middle, so IPv6 must move from position 2 to position 1 rather
  // than leave a gap.
  const RecordList<V1IPFamily> families =
      std::vector<std::optional<V1IPFamily>>{V1IPFamily("IPv4"), std::nullopt, V1IPFamily("IPv6")};
  EXPECT_EQ(flattenIPFamilies(families), (sdk::AnyList{"IPv4", "IPv6"}));
  EXPECT_TRUE(flattenIPFamilies(std::nullopt).empty());
}

TEST(StructureCoreTest, SelectorTermsBetweenTheWorkloadAndNetworkingForms) {
  // Covers an absent term between two present ones, and a last term whose operator and values are
  // both empty.
  const RecordList<V1MatchExpression> workload = std::vector<std::optional<V1MatchExpression>>{
      Term("app", "In", {"web"}), std::nullopt, Term("zone", "", {})};
  const auto network = convertWorkloadToIPAMMatchExpression(workload);
  // Three elements went in and the absent one is gone, so "zone" is now at index 1.
  ASSERT_EQ(network.size(), 2u);
  EXPECT_EQ(network[0]->Key, "app");
  EXPECT_EQ(network[0]->Operator, "In");
  EXPECT_EQ(network[0]->Values, std::vector<std::string>{"web"});
  // The JSON tells the two empty members apart: the empty operator is left out, the empty values
  // list is written as [].
  EXPECT_EQ(*network[1]->MarshalBinary(), R"({"key":"zone","values":[]})");
  // The way back starts from the shortened list, so it gives two terms; the absent one does not
  // return.
  const auto round = convertIPAMToWorkloadMatchExpression(network);
  ASSERT_EQ(round.size(), 2u);
  EXPECT_EQ(*round[0], Term("app", "In", {"web"}));
  EXPECT_EQ(*round[1], Term("zone", "", {}));
  EXPECT_TRUE(convertWorkloadToIPAMMatchExpression(std::nullopt).empty());
  EXPECT_TRUE(convertIPAMToWorkloadMatchExpression(std::nullopt).empty());
}

TEST(StructureCoreTest, SelectorSchema) {
  auto a = resourceComputeMatchExpressionSchema();
  // `a` is still alive during the comparison, so a second definition cannot reuse its address and
  // differing pointers prove a separate object.
  EXPECT_NE(a, resourceComputeMatchExpressionSchema()) << "each call builds a fresh definition";
  ASSERT_EQ(a->Schema.size(), 3u);
  for (const char* name : {"key", "operator"}) {
    const sdk::Schema& s = a->Schema.at(name);
    EXPECT_EQ(s.Type, sdk::TypeString);
    EXPECT_TRUE(s.Required);
    // With no validation function set, the schema accepts any text as key or operator.
    EXPECT_FALSE(s.ValidateDiagFunc);
  }
  const sdk::Schema& values = a->Schema.at("values");
  EXPECT_EQ(values.Type, sdk::TypeList);
  EXPECT_TRUE(values.Required);
  EXPECT_EQ(values.MinItems, 1);
  // Must be fatal, because the next line dereferences this pointer.
  ASSERT_NE(values.Elem.schema(), nullptr);
  EXPECT_EQ(values.Elem.schema()->Type, sdk::TypeString);

  // Comparing the error's text rather than a flag makes a failure print what the framework objects
  // to; "<nil>" stands for no error.
  EXPECT_EQ(base::ErrorText(a->InternalValidate(false)), "<nil>");
}

}  // namespace
}  // namespace veltorune::provider
