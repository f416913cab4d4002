#include "json/reader.h"

#include <gtest/gtest.h>

#include <string>

namespace veltorune::json {
namespace {

// The reader takes a whole text as Parse does: the same texts refused, the same values read.
TEST(JsonReaderTest, AgreesWithParse) {
  const std::string deep_ok = std::string(512, '[') + std::string(512, ']');
  const std::string too_deep = std::string(513, '[') + std::string(513, ']');
  const std::string cases[] = {
      // accepted
      R"( {"b": 1.50, "a": [1e3, -0.0, 12345678901234567890123, 7], "c": null} )",
      R"({"Name":"first","name":"exact","x":1,"x":2})", "[]", "{}", "[[],{},[{}]]", "-0", "0",
      "-12", "1E+5", "1e-400", "true", "false", "null", R"("a\"\\\/\b\f\n\r\tz")",
      R"("\u0000\u00e9\u20ac\ud83d\ude00")", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f\"",
      "\"\xef\xbf\xbf\xf4\x8f\xbf\xbf\"", "1" + std::string(308, '0'), "1e308", deep_ok,
      "\xEF\xBB\xBF{}", " \t\r\n[1] ", std::string("1 \0 x", 5), std::string("[]\0", 3),
      // refused
      "", " ", "{", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "{,}", "[,1]", "nul", "nulll", "01", "1 2",
      "1.", ".5", "+1", "-", "1e", "1e+", "\"\\x\"", "\"a", "{\"a\":1}x", "\"\xff\"", "[1e]",
      "\"\x1f\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe0\x80\x80\"",
      "\"\xc3\"", R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", R"("\u12g4")",
      "1" + std::string(309, '0'), "1e309", "-1e400", too_deep, "\xEF\xBB{}", " \xEF\xBB\xBF{}",
      "[1 2]", "{\"a\":1 \"b\":2}", "{1:2}", "[}", "{]", "tru", "[true false]", "Infinity", "NaN",
      "[\"a\" ]]"};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    auto dom = Parse(text);
    std::string_view body = text;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);  // as Parse passes it over
    const auto whole = [](const Reader& r) {
      // Parse reads up to the end or a NUL byte.
      const size_t end = r.rest().find_first_not_of(" \t\r\n");
      return r.done() && (end == std::string_view::npos || r.rest()[end] == '\0');
    };
    Reader read(body);
    auto value = read.ReadValue();
    Reader skip(body);
    const bool skipped = skip.Skip();
    EXPECT_EQ(value.ok() && whole(read), dom.ok());
    EXPECT_EQ(skipped && whole(skip), dom.ok());
    if (dom.ok() && value.ok()) {
      EXPECT_EQ(*value, *dom);
    }
  }
}

// Strings are scanned in blocks of bytes: every byte, at every place in a short string with
// text after it and in a string of a few blocks and a tail, is taken or refused as Parse does.
TEST(JsonReaderTest, EveryByteInLongStrings) {
  for (const size_t length : {5, 40}) {
    for (int b = 0; b < 256; ++b) {
      for (size_t at = 0; at < length; ++at) {
        std::string text = "\"" + std::string(length, 'a') + "\"" + std::string(20, ' ');
        text[1 + at] = static_cast<char>(b);
        auto dom = Parse(text);
        Reader r(text);
        std::string_view s;
        const bool read = r.ReadString(s);
        ASSERT_EQ(read && r.rest() == std::string(20, ' '), dom.ok())
            << "byte " << b << " at " << at << " of " << length;
        if (dom.ok()) {
          EXPECT_EQ(s, dom->string_value());
        }
      }
    }
  }
}

TEST(JsonReaderTest, PullsTokensAndViews) {
  const std::string text =
      R"({"plain": "abc", "esc\u0041ped": "x\ny", "n": -0, "list": [1, true, null],
                               "skip": {"deep": [[{"a": "b"}]]}, "last": 2.50})";
  Reader r(text);
  ASSERT_TRUE(r.BeginObject());
  std::string_view key, s, n;
  ASSERT_TRUE(r.NextMember(key));
  EXPECT_EQ(key, "plain");
  ASSERT_TRUE(r.ReadString(s));
  EXPECT_EQ(s, "abc");
  EXPECT_GE(s.data(), text.data());  // no escape: a view into the text
  EXPECT_LT(s.data(), text.data() + text.size());
  ASSERT_TRUE(r.NextMember(key));
  EXPECT_EQ(key, "escAped");
  ASSERT_TRUE(r.ReadString(s));
  EXPECT_EQ(s, "x\ny");
  ASSERT_TRUE(r.NextMember(key));
  ASSERT_TRUE(r.ReadNumber(n));
  EXPECT_EQ(n, "0");  // as Parse holds it
  ASSERT_TRUE(r.NextMember(key));
  EXPECT_EQ(key, "list");
  ASSERT_TRUE(r.BeginArray());
  ASSERT_TRUE(r.NextItem());
  Kind kind;
  ASSERT_TRUE(r.Peek(kind));
  EXPECT_EQ(kind, Kind::kNumber);
  EXPECT_FALSE(r.ReadString(s));  // the wrong kind fails the reader for good
  EXPECT_TRUE(r.failed());
  EXPECT_FALSE(r.NextItem());
}

TEST(JsonReaderTest, SkipsAndFinishesTheRest) {
  const std::string text =
      R"({"skip": {"deep": [[{"a": "b"}]]}, "last": 2.50, "more": [1, {"x": []}]})";
  Reader r(text);
  ASSERT_TRUE(r.BeginObject());
  std::string_view key, n;
  ASSERT_TRUE(r.NextMember(key));
  ASSERT_TRUE(r.Skip());
  ASSERT_TRUE(r.NextMember(key));
  EXPECT_EQ(key, "last");
  ASSERT_TRUE(r.ReadNumber(n));
  EXPECT_EQ(n, "2.50");
  ASSERT_TRUE(r.NextMember(key));
  ASSERT_TRUE(r.BeginArray());
  ASSERT_TRUE(r.NextItem());
  // A caller gives up here; the rest is still checked.
  EXPECT_TRUE(r.SkipRest());
  EXPECT_TRUE(r.done());

  Reader bad(R"({"a": [1, 2}, "b": 1})");
  ASSERT_TRUE(bad.BeginObject());
  ASSERT_TRUE(bad.NextMember(key));
  EXPECT_FALSE(bad.SkipRest());
  EXPECT_TRUE(bad.failed());
}

}  // namespace
}  // namespace veltorune::json
