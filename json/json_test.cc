/*
 * Checks the JSON module through its public functions: parsing into a Value, member lookup, number
 * conversion and the streaming writer. The expected texts are compared byte for byte, so they also
 * fix number spelling, member order and escaping.
 */
#include "json/json.h"

#include <gtest/gtest.h>

namespace veltorune::json {
namespace {

TEST(JsonParseTest, KeepsNumberTextAndOrder) {
  // These literals tell kept text from converted numbers: 1.50 would lose its zero in a double,
  // and the 23-digit integer fits no 64-bit type.
  auto v = Parse(R"( {"b": 1.50, "a": [1e3, -0.0, 12345678901234567890123, 7], "c": null} )");
  ASSERT_TRUE(v.ok()) << v.error()->Message();
  ASSERT_TRUE(v->is_object());
  ASSERT_EQ(v->members().size(), 3u);
  EXPECT_EQ(v->members()[0].first, "b");
  EXPECT_EQ(v->Find("b")->number_text(), "1.50");
  const auto& a = v->Find("a")->items();
  EXPECT_EQ(a[0].number_text(), "1e3");
  EXPECT_EQ(a[1].number_text(), "-0.0");
  EXPECT_EQ(a[2].number_text(), "12345678901234567890123");
  EXPECT_EQ(a[3].number_text(), "7");
  EXPECT_TRUE(v->Find("c")->is_null());
  EXPECT_EQ(v->Find("d"), nullptr);
  // Written back in the same order with the same number text.
  EXPECT_EQ(Serialize(*v), R"({"b":1.50,"a":[1e3,-0.0,12345678901234567890123,7],"c":null})");
}

TEST(JsonParseTest, DuplicatesAndCaseFolding) {
  auto v = Parse(R"({"Name":"first","name":"exact","x":1,"x":2})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->Find("x")->number_text(), "2");
  EXPECT_EQ(v->FindFold("name")->string_value(), "exact");
  EXPECT_EQ(v->FindFold("NAME")->string_value(), "exact");  // last of the folded matches
  EXPECT_EQ(v->Find("NAME"), nullptr);
}

TEST(JsonParseTest, RefusesBadInput) {
  // The 100000 brackets are also unclosed, so the test looks for "nesting" in the message to prove
  // that the depth limit stopped the parse.
  const std::string deep(100000, '[');
  const std::string deep_ok = std::string(10, '[') + std::string(10, ']');
  // One fault per text, among them a trailing comma, a leading zero, a second value, an unknown
  // escape, a byte that is not UTF-8 and an exponent without digits.
  const char* bad[] = {"",        "{",   "[1,]",       "{\"a\" 1}", "nul",  "01", "1 2",
                       "\"\\x\"", "\"a", "{\"a\":1}x", "\"\xff\"",  "[1e]", "-"};
  for (const char* text : bad) {
    EXPECT_FALSE(Parse(text).ok()) << text;
  }
  auto r = Parse(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error()->Message().find("nesting"), std::string::npos);
  EXPECT_TRUE(Parse(deep_ok).ok());
  // Seven bytes against a limit of three: refused for size although the text is valid.
  EXPECT_FALSE(Parse("[1,2,3]", ParseOptions{.max_bytes = 3}).ok());
  EXPECT_FALSE(Parse("[[1]]", ParseOptions{.max_depth = 1}).ok());
}

TEST(JsonNumberTest, ExactConversions) {
  struct Case {
    const char* text;
    bool ok;
    int32_t want;
  };
  // Both ends of the int32 range pass and one past the upper end fails. "1.0" and "1e3" are
  // refused for their form, although their values are whole.
  const Case cases32[] = {{"0", true, 0},
                          {"-2147483648", true, INT32_MIN},
                          {"2147483647", true, INT32_MAX},
                          {"2147483648", false, 0},
                          {"1.5", false, 0},
                          {"1e3", false, 0},
                          {"1.0", false, 0},
                          {"-", false, 0}};
  for (const auto& c : cases32) {
    auto r = ParseInt32(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    if (c.ok && r.ok()) {
      EXPECT_EQ(*r, c.want);
    }
  }
  EXPECT_EQ(*ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_FALSE(ParseInt64("9223372036854775808").ok());
  EXPECT_DOUBLE_EQ(*ParseDouble("1e3"), 1000.0);
  // Compared exactly, not within a tolerance: correct rounding has to give the same double as the
  // compiler's 0.1.
  EXPECT_EQ(*ParseDouble("0.1"), 0.1);
  // Too large for a double, which is an error and not infinity.
  EXPECT_FALSE(ParseDouble("1e999").ok());
}

TEST(JsonNumberTest, GoFloatForms) {
  struct Case {
    double v;
    const char* want;
  };
  // The pairs stand on both sides of each switch of form: 1e20 is written out and 1e21 is not,
  // 0.000001 is written out and 1e-7 is not.
  const Case cases[] = {{0, "0"},
                        {0.1, "0.1"},
                        {1e20, "100000000000000000000"},
                        {1e21, "1e+21"},
                        {1e-7, "1e-7"},
                        {0.000001, "0.000001"},
                        {-1.25, "-1.25"},
                        {123456789, "123456789"}};
  for (const auto& c : cases) EXPECT_EQ(*FormatDouble(c.v), c.want) << c.want;
  EXPECT_FALSE(FormatDouble(std::numeric_limits<double>::infinity()).ok());
}

TEST(JsonWriteTest, EscapingAndStructure) {
  Writer html(true), plain(false);
  for (Writer* w : {&html, &plain}) {
    w->BeginObject().Key("s").String("<a&b>\n\t\"\\\x01\b\f\xe2\x80\xa8\xff");
    w->Key("l").BeginArray().Int(1).Bool(false).Null().BeginObject().EndObject().EndArray();
    w->Key("e").BeginArray().EndArray().EndObject();
  }
  EXPECT_EQ(
      html.str(),
      R"({"s":"\u003ca\u0026b\u003e\n\t\"\\\u0001\b\f\u2028\ufffd","l":[1,false,null,{}],"e":[]})");
  EXPECT_EQ(plain.str(),
            R"({"s":"<a&b>\n\t\"\\\u0001\b\f\u2028\ufffd","l":[1,false,null,{}],"e":[]})");
}

}  // namespace
}  // namespace veltorune::json
