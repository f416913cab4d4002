// The untyped values: maps keep key order and the first of equal keys whatever the order they
// are written in, print in Go's form, and a payload taken out of a temporary never changes a
// copy that shares it.
#include "sdk/any.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/format.h"

namespace veltorune::sdk {
namespace {

std::vector<std::string> Keys(const AnyMap& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

TEST(AnyMap, KeyOrderWhateverTheOrderWritten) {
  AnyMap m = {{"port", 80}, {"name", "web"}, {"protocol", "TCP"}, {"name", "late"}, {"", 1}};
  EXPECT_EQ(Keys(m), (std::vector<std::string>{"", "name", "port", "protocol"}));
  EXPECT_EQ(m.at("name").String(), "web");  // the first of equal keys, as std::map keeps it
  m["enable_implicit_network_policy"] = true;
  m["zone"] = "a";
  EXPECT_TRUE(m.emplace("middle", 1).second);
  EXPECT_FALSE(m.emplace("port", 443).second);
  EXPECT_EQ(m.at("port").Int(), 80);
  EXPECT_EQ(Keys(m), (std::vector<std::string>{"", "enable_implicit_network_policy", "middle",
                                               "name", "port", "protocol", "zone"}));
  EXPECT_EQ(m.count("zone"), 1u);
  EXPECT_EQ(m.erase("zone"), 1u);
  EXPECT_EQ(m.erase("zone"), 0u);
  EXPECT_EQ(m.find("zone"), m.end());
  EXPECT_EQ(m.find("nam"), m.end());
  EXPECT_THROW((void)m.at("absent"), std::out_of_range);

  const std::map<std::string, std::string> from{{"b", "2"}, {"a", "1"}};
  EXPECT_EQ(Any(from), Any(AnyMap{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(base::Sprintf("%v", Any(AnyMap{{"b", AnyList{1, "x"}}, {"a", nullptr}})),
            "map[a:<nil> b:[1 x]]");
}

TEST(AnyMap, MoreEntriesThanTheSortBuffer) {
  const AnyMap listed = {
      {"k02", 35}, {"k01", 34}, {"k00", 33}, {"k32", 32}, {"k31", 31}, {"k30", 30}, {"k29", 29},
      {"k28", 28}, {"k27", 27}, {"k26", 26}, {"k25", 25}, {"k24", 24}, {"k23", 23}, {"k22", 22},
      {"k21", 21}, {"k20", 20}, {"k19", 19}, {"k18", 18}, {"k17", 17}, {"k16", 16}, {"k15", 15},
      {"k14", 14}, {"k13", 13}, {"k12", 12}, {"k11", 11}, {"k10", 10}, {"k09", 9},  {"k08", 8},
      {"k07", 7},  {"k06", 6},  {"k05", 5},  {"k04", 4},  {"k03", 3},  {"k02", 2},  {"k01", 1}};
  ASSERT_EQ(listed.size(), 33u);
  EXPECT_EQ(listed.begin()->first, "k00");
  EXPECT_EQ((listed.end() - 1)->first, "k32");
  EXPECT_EQ(listed.at("k02").Int(), 35);  // the first of equal keys
  EXPECT_EQ(listed.at("k01").Int(), 34);

  std::vector<std::pair<std::string, Any>> ranged(listed.begin(), listed.end());
  std::reverse(ranged.begin(), ranged.end());
  ranged.emplace_back("k05", 0);
  const AnyMap m(ranged.begin(), ranged.end());
  EXPECT_EQ(m, listed);
}

TEST(Any, TakingAPayloadLeavesSharingCopiesAlone) {
  Any list = AnyList{"a", AnyMap{{"k", "a long string past the inline buffer"}}};
  const Any copy = list;
  AnyList taken = std::move(list).List();  // shared with `copy`: copied
  taken[0] = "changed";
  EXPECT_EQ(copy.List()[0].String(), "a");
  EXPECT_EQ(copy.List()[1].Map().at("k").String(), "a long string past the inline buffer");

  Any only = AnyList{"x", "y"};
  EXPECT_EQ(std::move(only).List(), (AnyList{"x", "y"}));  // held once: moved out

  Any s = std::string("a long string past the inline buffer");
  Any t = s;
  EXPECT_EQ(std::move(s).String(), t.String());
  const Any& same = t;
  t = same;  // assigning an Any to itself keeps the value
  EXPECT_EQ(t.String(), "a long string past the inline buffer");
  t = 7;
  EXPECT_EQ(t.Int(), 7);
  EXPECT_EQ(t.String(), "");
  EXPECT_TRUE(Any(AnyList{}) == Any(AnyList{}));
  EXPECT_FALSE(Any(AnyList{}) == Any::SetOf({}));
}

}  // namespace
}  // namespace veltorune::sdk
