// The networking string map and selector term: their JSON (what is left out, what is always
// written), reading back, and checks that never fail.
#include "api/ipam/ipam_models/shared_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "openapi/record.h"

namespace veltorune::ipam_models {
namespace {

// The tests write selector terms and a string map to JSON, read terms back, and run both through
// the checks. The map has no byte form of its own, so the small Holder record carries it as a
// member.
TEST(NetworkMatchExpressionTest, JSONLeavesOutEmptyTextsAndAlwaysWritesValues) {
  struct Case {
    NetworkMatchExpression term;
    std::string json;
  };
  NetworkMatchExpression full;
  full.Key = "app";
  full.Operator = "In";
  full.Values = std::vector<std::string>{"web", "db"};
  // A present but empty list must be written as [] and read back as such, distinct from the null
  // of an absent one.
  NetworkMatchExpression empty_values;
  empty_values.Values = std::vector<std::string>{};
  const Case cases[] = {
      {NetworkMatchExpression{}, R"({"values":null})"},
      {empty_values, R"({"values":[]})"},
      {full, R"({"key":"app","operator":"In","values":["web","db"]})"},
  };
  for (const Case& c : cases) {
    auto bytes = c.term.MarshalBinary();
    // Stops the test here, since the lines below dereference the result.
    ASSERT_TRUE(bytes.ok()) << base::ErrorText(bytes.error());
    EXPECT_EQ(*bytes, c.json);
    NetworkMatchExpression back;
    ASSERT_EQ(back.UnmarshalBinary(*bytes), nullptr);
    EXPECT_EQ(back, c.term) << c.json;
  }
}

TEST(NetworkMatchExpressionTest, AnyOperatorPassesTheChecks) {
  NetworkMatchExpression term;
  term.Operator = "no such operator";
  EXPECT_EQ(term.Validate(), nullptr);
  EXPECT_EQ(term.ContextValidate(base::Context::Background()), nullptr);
  // This format prints the absent Values as [], where JSON writes null, and shows the empty Key
  // that JSON leaves out.
  EXPECT_EQ(base::Sprintf("%+v", term), "{Key: Operator:no such operator Values:[]}");
}

// A record holding labels, as the networking metadata does.
struct Holder : openapi::Record<Holder> {
  NetworkStringMapEntry Labels;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("labels", &Holder::Labels, "Labels"));
};

TEST(NetworkStringMapEntryTest, WrittenAsAnObjectOfItsEntries) {
  Holder h;
  EXPECT_EQ(*h.MarshalBinary(), "{}");
  h.Labels = NetworkStringMapEntry{{"env", "prod"}, {"app", "<web>"}};
  EXPECT_EQ(*h.MarshalBinary(), R"({"labels":{"app":"\u003cweb\u003e","env":"prod"}})");
  EXPECT_EQ(h.Labels.Validate(), nullptr);
  EXPECT_EQ(h.Labels.ContextValidate(base::Context::Background()), nullptr);
}

}  // namespace
}  // namespace veltorune::ipam_models
