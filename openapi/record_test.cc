// The record engine's rules, on a few small records that use every kind of member.
#include "openapi/record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <tuple>
#include <utility>

#include "openapi/json_input.h"

namespace veltorune::openapi {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The inherited constructors take any text, so Color("red") can be built; only Validate compares
// it with kValues, byte for byte. That lets the tests below carry bad values through reading and
// writing and see them fail later.
struct Color : PointerEnum<Color> {
  using PointerEnum::PointerEnum;
  // The order matters beyond membership: the failure text lists the values as they stand here,
  // "[RED GREEN BLUE]", and values() returns them in the same order.
  static constexpr std::string_view kValues[] = {"RED", "GREEN", "BLUE"};
};

// The small record that Tree nests directly, in lists and in a map. Its three fields cover an
// optional enumeration value, a plain string and a read-only string, so a failure found inside a
// nested record can be told from one in Tree itself.
struct Leaf : Record<Leaf> {
  std::optional<Color> Hue;
  std::string Name;
  std::string Owner;
  // Each Field ties a JSON key to a member and to the name shown by "%+v". The shown name is
  // independent of the member's: Hue is read and written as "color" and printed as "Color".
  static constexpr auto kFields =
      Fields(Field("color", &Leaf::Hue, "Color"), Field("name", &Leaf::Name, "Name"),
             Field("owner", &Leaf::Owner, "Owner", kReadOnly));
};

// Values are plain Leaf records, not optional ones, so a null entry in JSON becomes an empty Leaf
// rather than an absent one.
struct LeafMap : MapType<Leaf> {
  using MapType::MapType;
};
// Elements can be absent, as the std::nullopt in FullTree shows. Unlike an optional vector, an
// empty LeafList is left out of the JSON instead of being written as null or [].
struct LeafList : ListType<Leaf> {
  using ListType::ListType;
};

// Has one member for each kind the engine handles, with its fields declared in ascending key
// order. Writing, text output and the gathering of failures all follow kFields, so reordering it
// changes the expected strings throughout these tests.
struct Tree : Record<Tree> {
  int64_t Big = 0;
  Bytes Blob;
  // Two levels of absence: an absent outer optional is written as null, a present empty vector as
  // [], and an absent element as null inside the list.
  std::optional<std::vector<std::optional<Color>>> Colors;
  int32_t Count = 0;
  // Left out of the JSON when absent but written when it holds a zero date-time, whereas Since,
  // held by value, is written in either case.
  std::optional<DateTime> Expires;
  LeafList Extra;
  bool Flag = false;
  std::string ID;
  std::optional<std::vector<std::optional<Leaf>>> Leaves;
  LeafMap Named;
  double Ratio = 0;
  std::optional<Leaf> Root;
  DateTime Since;
  StringMap Tags;
  std::optional<std::vector<std::string>> Words;
  static constexpr auto kFields =
      Fields(Field("big", &Tree::Big, "Big"), Field("blob", &Tree::Blob, "Blob"),
             Field("colors", &Tree::Colors, "Colors"), Field("count", &Tree::Count, "Count"),
             Field("expires", &Tree::Expires, "Expires"), Field("extra", &Tree::Extra, "Extra"),
             Field("flag", &Tree::Flag, "Flag"), Field("id", &Tree::ID, "ID", kReadOnly),
             Field("leaves", &Tree::Leaves, "Leaves"), Field("named", &Tree::Named, "Named"),
             Field("ratio", &Tree::Ratio, "Ratio"), Field("root", &Tree::Root, "Root"),
             Field("since", &Tree::Since, "Since"), Field("tags", &Tree::Tags, "Tags"),
             Field("words", &Tree::Words, "Words", kReadOnly));
};

// Dereferences the parse result without checking it, so pass only text that DateTime::Parse
// accepts. Forms that should be refused go through Parse directly, as in ReadForms.
DateTime At(std::string_view text) { return *DateTime::Parse(text); }

// The default hue is absent, which validation skips; a Color built from an empty text is present
// and fails. Owner is left empty, so tests of the read-only rule set it themselves.
Leaf MakeLeaf(std::string name, std::optional<Color> hue = std::nullopt) {
  Leaf l;
  l.Name = std::move(name);
  l.Hue = std::move(hue);
  return l;
}

// The values here are tied to kFullTreeJSON and to the text expected in PlusV. Change one and both
// of those must follow.
Tree FullTree() {
  Tree t;
  // This is 2^53 + 1, which a double cannot hold, so a round trip through floating point would
  // come back as a different number and fail the comparison.
  t.Big = 9007199254740993;
  // The explicit length is needed because the data starts with a zero byte, where a plain C string
  // would end. The bytes 00 FF 3C split into the six-bit groups 0, 15, 60, 60, which base64 writes
  // as "AP88".
  t.Blob = Bytes(std::string("\x00\xff<", 3));
  t.Colors = std::vector<std::optional<Color>>{Color("RED"), std::nullopt};
  t.Count = -7;
  t.Expires = At("2021-03-04T05:06:07.123+02:00");
  t.Extra = LeafList{MakeLeaf("x"), std::nullopt};
  t.Flag = true;
  t.ID = "id-1";
  t.Leaves = std::vector<std::optional<Leaf>>{std::nullopt, MakeLeaf("a&b", Color("BLUE"))};
  // Given in the order b, B but written as B, b: map keys come out in ascending byte order, and
  // upper case sorts before lower case.
  t.Named = LeafMap{{"b", MakeLeaf("nb")}, {"B", MakeLeaf("nB")}};
  t.Ratio = 0.1;
  t.Root = MakeLeaf("root");
  t.Since = At("1999-12-31T23:59:59Z");
  t.Tags = StringMap{{"k", "v"}, {"a", ""}};
  t.Words = std::vector<std::string>{"one", ""};
  return t;
}

constexpr std::string_view kFullTreeJSON =
    R"({"big":9007199254740993,"blob":"AP88","colors":["RED",null],"count":-7,)"
    R"("expires":"2021-03-04T05:06:07.123+02:00","extra":[{"name":"x"},null],"flag":true,)"
    R"("id":"id-1","leaves":[null,{"color":"BLUE","name":"a\u0026b"}],)"
    R"("named":{"B":{"name":"nB"},"b":{"name":"nb"}},"ratio":0.1,"root":{"name":"root"},)"
    R"("since":"1999-12-31T23:59:59.000Z","tags":{"a":"","k":"v"},"words":["one",""]})";

// Also called with the null status of a success, as in the comparison of the two readers below, so
// it must accept a null pointer.
std::string Text(const base::ErrorPtr& err) { return base::ErrorText(err); }

TEST(RecordJSON, Writing) {
  struct Case {
    const char* name;
    // A function rather than a ready Tree, so each record is built only when its case runs and can
    // be filled step by step in a lambda.
    std::function<Tree()> make;
    std::string_view json;
  };
  const Case cases[] = {
      {"empty: only lists (null) and the date-time held by value", [] { return Tree(); },
       R"({"colors":null,"leaves":null,"since":"0001-01-01T00:00:00.000Z","words":null})"},
      {"every kind, keys in field order, map keys ascending, HTML escaped", FullTree,
       kFullTreeJSON},
      {"present empty lists and an empty optional enumeration value",
       [] {
         Tree t;
         // emplace() makes the list present but empty. Without these three calls the lists would
         // be written as null, as in the first case.
         t.Words.emplace();
         t.Leaves.emplace();
         t.Colors.emplace();
         t.Root = MakeLeaf("", Color(""));
         return t;
       },
       R"({"colors":[],"leaves":[],"root":{"color":""},)"
       R"("since":"0001-01-01T00:00:00.000Z","words":[]})"},
      {"present nested record with nothing set, optional zero date-time",
       [] {
         Tree t;
         // Presence alone decides: an emplaced Root with no field set is still written, as {}, and
         // the zero Expires appears too. Assigning an empty LeafList to Extra changes nothing, as
         // that kind is dropped when empty.
         t.Root.emplace();
         t.Expires = DateTime();
         t.Extra = LeafList{};
         return t;
       },
       R"({"colors":null,"expires":"0001-01-01T00:00:00.000Z","leaves":null,"root":{},)"
       R"("since":"0001-01-01T00:00:00.000Z","words":null})"},
  };
  for (const Case& c : cases) {
    // The result is checked with ASSERT before it is dereferenced, so a failed write ends the test
    // with its error text instead of reading a missing value.
    auto bytes = c.make().MarshalBinary();
    ASSERT_TRUE(bytes.ok()) << c.name << ": " << Text(bytes.error());
    EXPECT_EQ(*bytes, c.json) << c.name;
  }
}

TEST(RecordJSON, NumbersAndEscapingOnTheWriter) {
  // Covers both notations. 1e21 and 1e-7 must come out with an exponent, with a plus sign in the
  // first and no padding zero in the second, while 123456789.25 stays in plain digits.
  const std::pair<double, std::string_view> floats[] = {{0.1, "0.1"},
                                                        {1e21, "1e+21"},
                                                        {1e-7, "1e-7"},
                                                        {123456789.25, "123456789.25"},
                                                        {-0.5, "-0.5"}};
  for (const auto& [value, text] : floats) {
    Tree t;
    t.Ratio = value;
    // Looks only for the ratio member, because the rest of an otherwise empty Tree is written as
    // well.
    EXPECT_THAT(*t.MarshalBinary(), HasSubstr(std::string("\"ratio\":") + std::string(text)));
  }
  // JSON has no form for NaN, so the whole write has to fail rather than put out text that no
  // parser could read.
  Tree nan;
  nan.Ratio = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(nan.MarshalBinary().ok());

  Leaf leaf = MakeLeaf("<a&b>");
  EXPECT_EQ(*Marshal(leaf, /*escape_html=*/false), R"({"name":"<a&b>"})");
  EXPECT_EQ(*leaf.MarshalBinary(), R"({"name":"\u003ca\u0026b\u003e"})");
  // A null record is a success with empty output, not an error and not the word null.
  EXPECT_EQ(*MarshalBinary<Leaf>(nullptr), "");
}

TEST(RecordJSON, Reading) {
  struct Case {
    const char* name;
    std::string_view json;
    std::function<void(const Tree&)> check;  // null: the read must fail
    // Searched for inside the error text, so a case gives just a telling part, such as the field's
    // key or the offending number, and does not depend on the full wording.
    const char* failure = "";
  };
  const Case cases[] = {
      {"the written form reads back equal", kFullTreeJSON,
       [](const Tree& t) { EXPECT_EQ(t, FullTree()); }},
      {"keys without regard to case; unknown members ignored",
       R"({"COUNT":3,"Root":{"NAME":"r"},"unknown":{"x":[1,2]}})",
       [](const Tree& t) {
         // COUNT and NAME reach the keys count and name, and the unknown member is skipped along
         // with its nested object and array.
         EXPECT_EQ(t.Count, 3);
         EXPECT_EQ(t.Root->Name, "r");
       }},
      {"the later of duplicate members wins, whatever the case", R"({"count":1,"COUNT":2})",
       [](const Tree& t) { EXPECT_EQ(t.Count, 2); }},
      {"null leaves fields empty and lists absent",
       R"({"count":null,"id":null,"words":null,"root":null,"since":null,"blob":null})",
       [](const Tree& t) { EXPECT_EQ(t, Tree()); }},
      {"null elements: absent records and enumeration values, empty strings",
       R"({"leaves":[null,{}],"colors":[null],"words":[null,"w"],"named":{"k":null}})",
       [](const Tree& t) {
         // Presence is asserted first because the next lines index into the list. The null becomes
         // an absent element, while {} becomes a present record with nothing set.
         ASSERT_TRUE(t.Leaves.has_value());
         EXPECT_FALSE((*t.Leaves)[0].has_value());
         EXPECT_TRUE((*t.Leaves)[1].has_value());
         EXPECT_FALSE((*t.Colors)[0].has_value());
         EXPECT_EQ(*t.Words, (std::vector<std::string>{"", "w"}));
         // A null map entry is kept under its key as an empty Leaf, unlike a null list element,
         // which is absent.
         EXPECT_EQ(t.Named.at("k"), Leaf());
       }},
      {"an empty array is a present empty list", R"({"words":[]})",
       [](const Tree& t) { EXPECT_TRUE(t.Words.has_value() && t.Words->empty()); }},
      {"enumeration values are taken unchecked", R"({"root":{"color":"purple"}})",
       [](const Tree& t) { EXPECT_EQ(*t.Root->Hue, "purple"); }},
      {"32-bit integer bounds", R"({"count":-2147483648,"big":-9223372036854775808})",
       [](const Tree& t) {
         // The lowest values of both widths must be accepted exactly. The failing case with
         // 2147483648, one above the 32-bit maximum, tests the other end.
         EXPECT_EQ(t.Count, INT32_MIN);
         EXPECT_EQ(t.Big, INT64_MIN);
       }},
      {"a float from its text, correctly rounded", R"({"ratio":2.5e-3})",
       [](const Tree& t) { EXPECT_EQ(t.Ratio, 0.0025); }},
      {"date-time with six digits and an offset without colon",
       R"({"since":"2021-03-04T05:06:07.123456+0200"})",
       [](const Tree& t) { EXPECT_EQ(t.Since.String(), "2021-03-04T05:06:07.123+02:00"); }},
      {"the empty date-time text is 1970", R"({"since":""})",
       [](const Tree& t) { EXPECT_EQ(t.Since.String(), "1970-01-01T00:00:00.000Z"); }},
      {"a 32-bit integer refuses a fraction", R"({"count":1.5})", nullptr, "count"},
      {"a 32-bit integer refuses an exponent", R"({"count":1e3})", nullptr, "1e3"},
      {"a 32-bit integer refuses 2147483648", R"({"count":2147483648})", nullptr, "range"},
      {"a 32-bit integer refuses a string", R"({"count":"5"})", nullptr, "string"},
      {"a string refuses a number", R"({"id":5})", nullptr, "field id"},
      {"a flag refuses a string", R"({"flag":"true"})", nullptr, "flag"},
      {"a list refuses an object", R"({"words":{}})", nullptr, "words"},
      {"a nested record refuses an array", R"({"root":[]})", nullptr, "root"},
      {"a wrong kind deep inside fails the whole read", R"({"leaves":[{"name":1}]})", nullptr,
       "name"},
      {"a date-time refuses other forms", R"({"since":"2021-03-04"})", nullptr, "since"},
      {"a date-time refuses a number", R"({"since":0})", nullptr, "since"},
      {"bytes need padding", R"({"blob":"AP8"})", nullptr, "base64"},
      {"bytes refuse the URL-safe alphabet", R"({"blob":"_-8="})", nullptr, "base64"},
      {"the top level must be an object", R"([1])", nullptr, "array"},
      {"text after the value", R"({} {})", nullptr, ""},
      {"not JSON", R"({"count":)", nullptr, ""},
  };
  for (const Case& c : cases) {
    Tree t;
    const base::Status st = t.UnmarshalBinary(c.json);
    // A case with a check must read successfully before the check runs; one without must fail, and
    // its error text must contain the given part.
    if (c.check) {
      ASSERT_EQ(st, nullptr) << c.name << ": " << Text(st);
      c.check(t);
    } else {
      ASSERT_NE(st, nullptr) << c.name;
      EXPECT_THAT(Text(st), HasSubstr(c.failure)) << c.name;
    }
  }
}

// A record whose keys are hard to tell apart: ID, Id and id differ only in case, and ab has the
// same length as they do. The shorter z and longer name give the matcher other lengths to sort
// out.
struct Keys : Record<Keys> {
  int32_t A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;
  static constexpr auto kFields =
      Fields(Field("ID", &Keys::A, "A"), Field("Id", &Keys::B, "B"), Field("ab", &Keys::C, "C"),
             Field("id", &Keys::D, "D"), Field("name", &Keys::E, "E"), Field("z", &Keys::F, "F"));
};

// Member names against keys of several lengths, some of one length, some differing only in
// case: the exact key, else the first key in field order that matches without regard to case.
TEST(RecordJSON, MatchesMemberNamesToKeys) {
  constexpr size_t kNone = internal::kNoField;
  // The numbers are positions in Keys::kFields. "iD" equals no key exactly, so it goes to the
  // first match without regard to case, ID at 0; "id" has an exact match and goes to 3, although
  // ID stands earlier.
  const std::pair<std::string_view, size_t> cases[] = {
      {"ID", 0},   {"Id", 1},      {"id", 3},        {"iD", 0},    {"ab", 2},
      {"AB", 2},   {"name", 4},    {"NAME", 4},      {"z", 5},     {"Z", 5},
      {"", kNone}, {"nam", kNone}, {"names", kNone}, {"a", kNone}, {"idx", kNone}};
  for (const auto& [member, want] : cases) {
    EXPECT_EQ(internal::MatchField(internal::KeyTable<Keys>::kIndex, member), want) << member;
  }
  // Traced through the matching rule: iD sets A to 1, id sets D to 4, AB sets C to 3, Name sets E
  // to 5 and Z sets F to 6. Nothing names Id exactly, so B stays 0, and other is ignored.
  constexpr std::string_view kBody = R"({"iD":1,"id":4,"AB":3,"Name":5,"Z":6,"other":7})";
  Keys dom, read;
  ASSERT_EQ(dom.UnmarshalBinary(kBody), nullptr);
  EXPECT_EQ(std::tie(dom.A, dom.B, dom.C, dom.D, dom.E, dom.F), std::make_tuple(1, 0, 3, 4, 5, 6));
  // The reader that works straight from the text must match names in the same way as the one that
  // goes through the DOM.
  ASSERT_EQ(DecodeFirstValue(kBody, read), nullptr);
  EXPECT_EQ(read, dom);
}

TEST(RecordJSON, UnmarshalBinaryReplacesOnlyOnSuccess) {
  Tree t = FullTree();
  EXPECT_NE(t.UnmarshalBinary("not json"), nullptr);
  EXPECT_EQ(t, FullTree());
  // The count is valid and comes before the wrong kind in id, so a reader that wrote into t as it
  // went would leave Count at 1. The comparison with FullTree shows that nothing was stored.
  EXPECT_NE(t.UnmarshalBinary(R"({"count":1,"id":2})"), nullptr);
  EXPECT_EQ(t, FullTree());

  // Two zero bytes, eleven characters of JSON and one more zero byte make 14. The length must be
  // given, or the string would end at the first byte. The read has to drop the zero bytes on both
  // sides.
  const std::string padded = std::string("\0\0{\"count\":4}\0", 14);
  ASSERT_EQ(t.UnmarshalBinary(padded), nullptr);
  // A successful read replaces the whole record: everything FullTree had set is gone and only the
  // count from the body remains.
  Tree expected;
  expected.Count = 4;
  EXPECT_EQ(t, expected);
  ASSERT_EQ(t.UnmarshalBinary("{}"), nullptr);
  EXPECT_EQ(t, Tree());
}

TEST(RecordValidation, FailuresCodesNamesAndTexts) {
  struct Want {
    int32_t code;
    std::string name;
    std::string message;
  };
  struct Case {
    const char* name;
    std::function<void(Tree&)> set;
    std::vector<Want> held;  // the top composite's failures (composites flattened to their leaf)
    std::string text;        // the top composite's whole text, when checked
  };
  // Each composite puts this heading before its own failures, so a failure in a nested record
  // carries it twice, once for Tree and once for Leaf.
  const std::string kList = "validation failure list:\n";
  const Case cases[] = {
      {"nothing set passes", [](Tree&) {}, {}, ""},
      {"an enumeration value of a nested record is named by its own key",
       [](Tree& t) { t.Root = MakeLeaf("", Color("red")); },
       {{606, "color", "color in body should be one of [RED GREEN BLUE]"}},
       kList + kList + "color in body should be one of [RED GREEN BLUE]"},
      {"a present empty enumeration value fails; an absent one is not tested",
       [](Tree& t) {
         t.Root = MakeLeaf("", Color(""));
         t.Leaves = std::vector<std::optional<Leaf>>{MakeLeaf("")};
       },
       {{606, "color", "color in body should be one of [RED GREEN BLUE]"}},
       ""},
      {"a list of records names nothing; the first failing element ends the walk",
       [](Tree& t) {
         // The absent element is skipped, RED passes and "x" fails, which ends the walk; "y" is
         // also bad but goes unreported. Hence one failure is expected, not two.
         t.Leaves =
             std::vector<std::optional<Leaf>>{std::nullopt, MakeLeaf("", Color("RED")),
                                              MakeLeaf("", Color("x")), MakeLeaf("", Color("y"))};
       },
       {{606, "color", "color in body should be one of [RED GREEN BLUE]"}},
       ""},
      {"a list of enumeration values: key, full stop and index of the first bad one",
       [](Tree& t) {
         // Index 2 is "Red", which differs from RED only in case. The absent element at 1 is
         // skipped yet still counts towards the index, and the bad "blue" at 4 is not reached.
         t.Colors = std::vector<std::optional<Color>>{Color("RED"), std::nullopt, Color("Red"),
                                                      Color("GREEN"), Color("blue")};
       },
       {{606, "colors.2", "colors.2 in body should be one of [RED GREEN BLUE]"}},
       kList + "colors.2 in body should be one of [RED GREEN BLUE]"},
      {"a map entry with an empty record is required, named by its key",
       [](Tree& t) {
         // An entry counts as missing when its record has nothing set, so the failure is
         // "required" and is named by the map key, not by the field named.
         t.Named = LeafMap{{"t1", Leaf()}};
       },
       {{602, "t1", "t1 in body is required"}},
       kList + "t1 in body is required"},
      {"a map entry with an empty key is named by the field",
       [](Tree& t) {
         t.Named = LeafMap{{"", Leaf()}};
       },
       {{602, "named", "named in body is required"}},
       ""},
      {"a list type's element failure stays the element's composite",
       [](Tree& t) {
         t.Extra = LeafList{MakeLeaf("ok"), MakeLeaf("", Color("no"))};
       },
       {{606, "color", "color in body should be one of [RED GREEN BLUE]"}},
       ""},
      {"a date-time whose text is not of the format",
       [](Tree& t) {
         // One second earlier is still in year 9999 and has a four-digit year. At this value the
         // written year grows to five digits and no longer fits the date-time form.
         t.Since = DateTime::FromUnix(253402300800); /* year 10000 */
       },
       {{601, "since", R"(since in body must be of type date-time: "10000-01-01T00:00:00.000Z")"}},
       ""},
      {"failures gather in field order",
       [](Tree& t) {
         // Set before Colors, yet expected after it: the order of failures comes from kFields, not
         // from the order of assignment. The value lies one second before year 0, so the written
         // year gets a minus sign and breaks the form.
         t.Expires = DateTime::FromUnix(-62167219201);  // year -1
         t.Colors = std::vector<std::optional<Color>>{Color("x")};
         t.Root = MakeLeaf("", Color("y"));
       },
       {{606, "colors.0", "colors.0 in body should be one of [RED GREEN BLUE]"},
        {601, "expires",
         R"(expires in body must be of type date-time: "-0001-12-31T23:59:59.000Z")"},
        {606, "color", "color in body should be one of [RED GREEN BLUE]"}},
       ""},
  };
  for (const Case& c : cases) {
    Tree t;
    c.set(t);
    const base::Status st = t.Validate();
    // An empty list of expected failures means that the record must pass; there is then no
    // composite to open, so the loop moves on.
    if (c.held.empty()) {
      EXPECT_EQ(st, nullptr) << c.name << ": " << Text(st);
      continue;
    }
    const auto top = std::dynamic_pointer_cast<const CompositeError>(st);
    ASSERT_NE(top, nullptr) << c.name;
    EXPECT_EQ(top->code(), 422);
    // The sizes must agree before the loop below uses the same index for both lists.
    ASSERT_EQ(top->errors().size(), c.held.size()) << c.name << ": " << Text(st);
    for (size_t i = 0; i < c.held.size(); ++i) {
      base::ErrorPtr e = top->errors()[i];
      // Walks down through nested composites to the single failure at the bottom. Each one on the
      // way must hold exactly one failure, or taking the first would hide the others.
      while (auto inner = std::dynamic_pointer_cast<const CompositeError>(e)) {
        ASSERT_EQ(inner->errors().size(), 1u) << c.name;
        e = inner->errors()[0];
      }
      const auto single = std::dynamic_pointer_cast<const ValidationError>(e);
      ASSERT_NE(single, nullptr) << c.name;
      EXPECT_EQ(single->code(), c.held[i].code) << c.name;
      EXPECT_EQ(single->name(), c.held[i].name) << c.name;
      EXPECT_EQ(single->in(), "body") << c.name;
      EXPECT_EQ(single->Message(), c.held[i].message) << c.name;
    }
    if (!c.text.empty()) {
      EXPECT_EQ(Text(st), c.text) << c.name;
    }
  }
}

TEST(RecordValidation, FormatRegistry) {
  Tree t;
  t.Since = At("2021-01-01T00:00:00Z");
  EXPECT_EQ(t.Validate(&FormatRegistry::Default()), nullptr);
  // A registry with no formats cannot look up date-time, so even a valid Since fails. The code is
  // the same 601 as for badly formed text, but the message speaks of the type name and no field is
  // named.
  const FormatRegistry empty;
  const auto err = std::dynamic_pointer_cast<const CompositeError>(t.Validate(&empty));
  ASSERT_NE(err, nullptr);
  const auto single = std::dynamic_pointer_cast<const ValidationError>(err->errors().at(0));
  EXPECT_EQ(single->code(), 601);
  EXPECT_EQ(single->Message(), "date-time is an invalid type name");
  EXPECT_EQ(single->name(), "");

  // Any four-digit year passes the default date-time form, in any offset.
  for (const char* text : {"0000-01-01T00:00:00Z", "9999-12-31T23:59:59.999-23:59"}) {
    t.Since = At(text);
    EXPECT_EQ(t.Validate(), nullptr) << text;
  }
}

TEST(RecordValidation, ContextValidateReadOnly) {
  Tree t;
  t.ID = "x";
  t.Words.emplace();  // present, even empty, counts as set
  // This colour would fail Validate, but ContextValidate looks only at the read-only rule, so it
  // must not show up in the failures below.
  t.Root = MakeLeaf("", Color("not checked here"));
  t.Root->Owner = "o";
  t.Named = LeafMap{{"k", MakeLeaf("")}};
  // Sets the owner on the entry already stored under "k", so the read-only failure has to be found
  // inside a map value as well as inside Root.
  t.Named["k"].Owner = "p";

  const base::ContextPtr bg = base::Context::Background();
  // Read-only fields are refused only under a request mark. A context without a mark, one marked
  // as a response and a null context all let the same record pass.
  EXPECT_EQ(t.ContextValidate(bg), nullptr);
  EXPECT_EQ(t.ContextValidate(WithOperationResponse(bg)), nullptr);
  EXPECT_EQ(t.ContextValidate(nullptr), nullptr);

  // Four failures in field order: id, the composite from named, the composite from root, and
  // words. The nested ones keep their own heading, which is why it appears three times in the
  // text.
  const base::Status st = t.ContextValidate(WithOperationRequest(bg));
  EXPECT_EQ(Text(st),
            "validation failure list:\n"
            "id in body is readOnly\n"
            "validation failure list:\n"
            "owner in body is readOnly\n"
            "validation failure list:\n"
            "owner in body is readOnly\n"
            "words in body is readOnly");
  const auto top = std::dynamic_pointer_cast<const CompositeError>(st);
  ASSERT_EQ(top->errors().size(), 4u);
  const auto id = std::dynamic_pointer_cast<const ValidationError>(top->errors()[0]);
  EXPECT_EQ(id->code(), 619);
  EXPECT_EQ(id->name(), "id");
  // The failure keeps the refused value, not just the field's name.
  EXPECT_EQ(id->value(), "x");

  // A response mark nearer than a request mark wins.
  EXPECT_EQ(t.ContextValidate(WithOperationResponse(WithOperationRequest(bg))), nullptr);
}

TEST(DateTime, ReadForms) {
  struct Case {
    const char* text;
    const char* written;  // null: refused
  };
  // Several rules meet in this table. Fraction digits past the third are accepted but not written,
  // a text without an offset is read as UTC, and +00:00 is written as Z. Impossible dates are
  // refused, not rolled over: 29 February passes for 2024 and fails for 2023.
  const Case cases[] = {
      {"2021-03-04T05:06:07Z", "2021-03-04T05:06:07.000Z"},
      {"2021-03-04T05:06:07.1Z", "2021-03-04T05:06:07.100Z"},
      {"2021-03-04T05:06:07.123456789123-05:30", "2021-03-04T05:06:07.123-05:30"},
      {"2021-03-04T05:06:07.999+00:00", "2021-03-04T05:06:07.999Z"},
      {"2021-03-04T05:06:07.123-0130", "2021-03-04T05:06:07.123-01:30"},
      {"2021-03-04T05:06:07.123456Z", "2021-03-04T05:06:07.123Z"},
      {"2021-03-04T05:06:07.123456789123Z", "2021-03-04T05:06:07.123Z"},
      {"2021-03-04T05:06:07", "2021-03-04T05:06:07.000Z"},
      {"2021-03-04T05:06", "2021-03-04T05:06:00.000Z"},
      {"2021-03-04T05:06Z", "2021-03-04T05:06:00.000Z"},
      {"2021-03-04 05:06:07", "2021-03-04T05:06:07.000Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.000Z"},
      {"", "1970-01-01T00:00:00.000Z"},
      {"2021-03-04T05:06:07.12-0130", nullptr},  // no-colon offsets need 3 or 6 digits
      {"2021-03-04T05:06:07+0130", nullptr},
      {"2021-03-04T05:06:07.Z", nullptr},
      {"2021-03-04t05:06:07Z", nullptr},
      {"2021-03-04T05:06:07z", nullptr},
      {"2021-03-04 05:06", nullptr},
      {"2023-02-29T00:00:00Z", nullptr},
      {"2021-13-01T00:00:00Z", nullptr},
      {"2021-03-04T24:00:00Z", nullptr},
      {"2021-03-04T05:60:00Z", nullptr},
      {"2021-03-04T05:06:60Z", nullptr},
      {"2021-03-04T05:06:07+24:00", nullptr},
      {"21-03-04T05:06:07Z", nullptr},
      {"2021-03-04T05:06:07Z ", nullptr},
      {"2021-03-04", nullptr},
      {"2021-0a-04T05:06:07Z", nullptr},
      {"2021-03-04T05:06:07.1a3Z", nullptr},
      {"2021-03-04T05:06:07.+01:00", nullptr},
  };
  for (const Case& c : cases) {
    auto t = DateTime::Parse(c.text);
    // A null in the second column means that the text must be refused; otherwise the parsed value
    // is written back and compared.
    if (c.written == nullptr) {
      EXPECT_FALSE(t.ok()) << c.text;
    } else {
      ASSERT_TRUE(t.ok()) << c.text << ": " << Text(t.error());
      EXPECT_EQ(t->String(), c.written) << c.text;
    }
  }
  // The full precision is kept in the value even though String() shows three digits. A short
  // fraction is scaled: .05 seconds is 50000000 nanoseconds.
  EXPECT_EQ(At("2021-03-04T05:06:07.123456789Z").Nanos(), 123456789);
  EXPECT_EQ(At("2021-03-04T05:06:07.05Z").Nanos(), 50000000);
  // The zero value is the start of year 1, not 1970. Only parsing an empty text gives 1970, so the
  // two must not be mixed up.
  EXPECT_TRUE(DateTime().IsZero());
  EXPECT_EQ(DateTime().String(), "0001-01-01T00:00:00.000Z");
  EXPECT_EQ(*DateTime::Parse("0001-01-01T00:00:00Z"), DateTime());
  // The instant and the offset both count.
  EXPECT_NE(At("2021-03-04T07:06:07+02:00"), At("2021-03-04T05:06:07Z"));
  // 07:06:07 at two hours ahead is 05:06:07 in UTC, so the seconds agree although the values
  // compare unequal because of their offsets.
  EXPECT_EQ(At("2021-03-04T07:06:07+02:00").UnixSeconds(),
            At("2021-03-04T05:06:07Z").UnixSeconds());
}

TEST(Base64, StandardAlphabetWithPadding) {
  // The cases run through each remainder of the length by three, which decides the padding. The
  // last uses both special characters: FB FF gives the groups 62, 63 and 60, written as "+/8=".
  const std::pair<std::string, std::string> round[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {std::string("\xfb\xff", 2), "+/8="}};
  for (const auto& [raw, text] : round) {
    EXPECT_EQ(EncodeBase64(raw), text);
    EXPECT_EQ(*DecodeBase64(text), raw) << text;
  }
  // The decoder must be strict: padding has to be complete and stand only at the end, so two
  // padded texts joined together fail, and line breaks or spaces are not skipped.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zg=a", "Zm8=Zm8=", "-_8=", "Zm9v\n", "Z m9"}) {
    EXPECT_FALSE(DecodeBase64(bad).ok()) << bad;
  }
}

// Addresses differ from run to run, so each one is replaced by a fixed word before comparing. Any
// other text starting with 0x would be replaced as well.
std::string Unaddressed(std::string s) {
  return std::regex_replace(s, std::regex("0x[0-9a-f]+"), "ADDR");
}

TEST(RecordText, PlusV) {
  auto tree = std::make_shared<Tree>(FullTree());
  // Emptying Extra keeps its elements out of the expected text, where it then shows as [].
  tree->Extra.clear();
  // A present element of an optional kind prints as an address and an absent one as <nil>, while
  // map values are printed in full. The leading & appears because a pointer is passed, not the
  // record itself.
  EXPECT_EQ(Unaddressed(base::Sprintf("%+v", tree)),
            "&{Big:9007199254740993 Blob:AP88 Colors:[ADDR <nil>] Count:-7 "
            "Expires:2021-03-04T05:06:07.123+02:00 Extra:[] Flag:true ID:id-1 "
            "Leaves:[<nil> ADDR] Named:map[B:{Color:<nil> Name:nB Owner:} "
            "b:{Color:<nil> Name:nb Owner:}] Ratio:0.1 Root:ADDR "
            "Since:1999-12-31T23:59:59.000Z Tags:map[a: k:v] Words:[one ]}");
  const std::shared_ptr<Tree> none;
  EXPECT_EQ(base::Sprintf("%+v", none), "<nil>");
  // "%v" drops the names but keeps a place for each field, so the empty Owner leaves a space
  // before the closing brace.
  EXPECT_EQ(base::Sprintf("%v", MakeLeaf("n")), "{<nil> n }");
  // An absent list prints as [], just like an empty one, so this text cannot tell them apart as
  // the JSON does. The absent Expires does show, as <nil>.
  EXPECT_THAT(base::Sprintf("%+v", Tree()),
              StartsWith("{Big:0 Blob: Colors:[] Count:0 Expires:<nil> Extra:[] Flag:false"));
  // The address is the nested record's own.
  EXPECT_THAT(base::Sprintf("%+v", tree),
              HasSubstr(base::Sprintf("Root:0x%x", reinterpret_cast<uintptr_t>(&*tree->Root))));
}

// A secret field is written and read as any other, and never shown in the record's text.
struct Credential : Record<Credential> {
  std::string AccessKey;
  std::string SecretKey;
  std::string User;
  // kSecret affects the text form alone. A new field holding a secret needs this flag too, or it
  // will appear wherever the record is printed.
  static constexpr auto kFields =
      Fields(Field("accessKey", &Credential::AccessKey, "AccessKey"),
             Field("secretKey", &Credential::SecretKey, "SecretKey", kSecret),
             Field("user", &Credential::User, "User"));
};

TEST(RecordText, SecretFieldsAreLeftOut) {
  Credential c;
  // Reading and writing carry the secret unchanged, since the body has to be complete; the two
  // text checks that follow expect no trace of it, not even its name or a gap.
  ASSERT_EQ(c.UnmarshalBinary(R"({"accessKey":"AK","secretKey":"s3","user":"u"})"), nullptr);
  EXPECT_EQ(c.SecretKey, "s3");
  EXPECT_EQ(*c.MarshalBinary(), R"({"accessKey":"AK","secretKey":"s3","user":"u"})");
  EXPECT_EQ(base::Sprintf("%+v", std::make_shared<Credential>(c)), "&{AccessKey:AK User:u}");
  EXPECT_EQ(base::Sprintf("%v", c), "{AK u}");
}

TEST(Enumeration, ExactValuesAndPointer) {
  EXPECT_EQ(Color("GREEN").Validate(), nullptr);
  // Matching is exact: no folding of case and no trimming of spaces on either side.
  for (const char* bad : {"green", " GREEN", "GREEN ", ""}) {
    const auto err = std::dynamic_pointer_cast<const ValidationError>(Color(bad).Validate());
    ASSERT_NE(err, nullptr) << bad;
    EXPECT_EQ(err->code(), 606);
    EXPECT_EQ(err->name(), "");
    // The value does not know which field holds it, so the place for the name is blank and the
    // message starts with a space. Within a record the key fills that place, as in "color in
    // body".
    EXPECT_EQ(err->Message(), " in body should be one of [RED GREEN BLUE]");
    EXPECT_EQ(err->values(), (std::vector<std::string>{"RED", "GREEN", "BLUE"}));
  }
  // The request mark can be set on a null parent context. An enumeration value has no read-only
  // rule of its own, so it passes.
  EXPECT_EQ(Color("x").ContextValidate(WithOperationRequest(nullptr)), nullptr);
  const Color c("BLUE");
  std::optional<Color> p = c.Pointer();
  EXPECT_EQ(*p, c);
}

TEST(JSONInput, FirstValueOnly) {
  // A blank body gives the end-of-input failure, which callers can tell apart from malformed JSON
  // by using base::Is.
  EXPECT_TRUE(base::Is(ParseFirstValue("").error(), EndOfInput()));
  EXPECT_TRUE(base::Is(ParseFirstValue(" \n\t").error(), EndOfInput()));
  EXPECT_EQ(Text(EndOfInput()), "EOF");
  // Text after the first value is ignored. An object or array ends at its closing bracket, so an x
  // may follow directly, and brackets inside strings do not count towards the nesting.
  for (const char* ok :
       {"{} trailing", "[1,\"]\"]]", "{\"a\":\"}\"}x", "1 x", "null\n{", "\"s\" 2"}) {
    EXPECT_TRUE(ParseFirstValue(ok).ok()) << ok;
  }
  // A number, word or string must be followed by white space or the end, so "1x" fails where "1 x"
  // passes. A value that is cut short, such as "{", is malformed and must not be reported as end
  // of input.
  for (const char* bad : {"1x", "nullx", "\"s\"x", "{", "[1,]", "{]"}) {
    auto r = ParseFirstValue(bad);
    EXPECT_FALSE(r.ok()) << bad;
    EXPECT_FALSE(base::Is(r.error(), EndOfInput())) << bad;
  }
  EXPECT_EQ(ParseFirstValue("{\"a\":[1]} ]")->Find("a")->items().size(), 1u);
  // A byte order mark is passed over, as the whole-text reader does.
  EXPECT_EQ(*ParseFirstValue("\xEF\xBB\xBF\t0\t1"), *json::Parse("\xEF\xBB\xBF\t0\t"));
  EXPECT_TRUE(base::Is(ParseFirstValue("\xEF\xBB\xBF ").error(), EndOfInput()));
}

// Reading a body straight from the text answers exactly as the DOM does: the same record, the
// same failure text, the parser's error wherever the text is malformed (also after a wrong type),
// the end-of-input failure for a blank body.
TEST(JSONInput, DecodeFirstValueAnswersAsTheDOM) {
  const std::string full(kFullTreeJSON);
  // Mixes sound bodies with ones broken in different ways. In the case with both "count":"5" and
  // [1,], the wrong type comes first but the malformed list must decide the error. Others try
  // repeated members, escaped keys, bad UTF-8 and 600 levels of nesting.
  const std::string cases[] = {
      full,
      full + " trailing",
      full.substr(0, full.size() - 1),
      R"({"COUNT":3,"Root":{"NAME":"r"},"unknown":{"x":[1,{"y":"\u00e9"}],"z":null}})",
      R"({"count":1,"COUNT":2,"Count":3})",
      R"({"c\u006Funt":4,"na\u006ded":{"k\"":{}}})",
      R"({"named":{"a":{"name":"1"},"a":{"owner":"2"}},"root":{"name":"x"},"root":{"owner":"y"}})",
      R"({"count":null,"id":null,"words":null,"root":null,"since":null,"blob":null})",
      R"({"leaves":[null,{}],"colors":[null],"words":[null,"w"],"named":{"k":null}})",
      R"({"ratio":-0,"big":-0,"count":-0})",
      R"({"ratio":1e400})",
      R"({"ratio":2.5e-3})",
      R"({"count":"5"})",
      R"({"count":"5","words":[1,]})",
      R"({"leaves":[{"name":1}]})",
      R"({"leaves":[{"name":1}]}x)",
      R"({"since":"2021-03-04"})",
      R"({"blob":"AP8"})",
      R"({"tags":{"a":"b","a":"c"}})",
      R"({"tags":{"a":1}})",
      R"({"extra":[{"name":"n"},null]})",
      "[1]",
      "[1] x",
      "5",
      "5x",
      "5 x",
      "\"s\"",
      "\"s\"x",
      "null",
      "nullx",
      "true",
      "{}",
      "{} {}",
      "{",
      R"({"count":)",
      R"({"id":"\ud800"})",
      "{\"id\":\"\xff\"}",
      "\xEF\xBB\xBF{}",
      "\xEF\xBB\xBF",
      " \n",
      "",
      "\xEF\xBB{}",
      std::string(600, '[') + std::string(600, ']'),
      "{\"leaves\":" + std::string(600, '[') + "}"};
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    Tree dom_tree;
    base::Status want;
    // Builds the reference answer in two steps: parse the first value, then decode it. A parse
    // error ends it there, so a type error is reported only for text that is well formed.
    if (auto dom = ParseFirstValue(body); !dom.ok()) {
      want = dom.error();
    } else {
      want = DecodeJSON(*dom, dom_tree);
    }
    Tree tree;
    const base::Status got = DecodeFirstValue(body, tree);
    // Compares the error texts, which also covers success, when both are null. The next check is
    // separate because equal text alone does not prove that both are the end-of-input failure.
    ASSERT_EQ(Text(got), Text(want));
    EXPECT_EQ(base::Is(got, EndOfInput()), base::Is(want, EndOfInput()));
    // The records are compared only after a success; what a failed read leaves in them is not part
    // of the agreement between the two readers.
    if (!want) {
      EXPECT_EQ(tree, dom_tree);
    }
  }
}

}  // namespace
}  // namespace veltorune::openapi
