/*
 * Pins the byte forms, error texts and exact numbers of the codec, and the value, type and path
 * behaviour it rests on. Most tests run a table of cases: hex text becomes bytes, the decoder gets
 * them with a type, and the result is compared with a value built by hand or with part of an error
 * message. Later tests turn to JSON, then to equality, accessors, element buffers and use across
 * threads. The small helpers at the top are shared by the tables.
 */
#include "sdk/codec.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <variant>

namespace veltorune::sdk {
namespace {

// Lower-case pairs parted by single spaces, the same layout as the tables. The loop variable is
// unsigned so that a byte such as 0xd4 gives the indexes 13 and 4; a signed char could index
// before the digits.
std::string Hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Reads two digits and skips one separator, hence the step of 3. The bound is written as an
// addition because size() - 1 would wrap for the empty string, which has to give no bytes.
std::string Bytes(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 3) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// Dereferences the parse result unchecked, so pass only text that is known to parse.
Value Num(std::string_view text) { return Value::NumberVal(*Number::Parse(text)); }

// The attributes stand in name order, which is also the order the encoder is expected to write
// them in, whatever order a value lists them in.
const Type kObj = Type::Object({{"a", Type::String()}, {"b", Type::Number()}});
const Type kObj3 =
    Type::Object({{"a", Type::String()}, {"b", Type::String()}, {"c", Type::String()}});

TEST(Msgpack, GoldenVectors) {
  struct Case {
    const char* name;
    Type type;
    Value value;
    const char* hex;
  };
  // Each value takes the shortest form that keeps it exact: 200 needs one byte after its head, and
  // -300 is fe d4 in two's complement (65536 - 300 = 65236). 0.5 is exact as a float64 but 0.1 is
  // not, so 0.1 travels as text. 2^64 is beyond the 64-bit integers and is expected as its 20
  // digits, b4 being the head of a 20-byte string.
  const Case cases[] = {
      {"null", Type::String(), Value::Null(Type::String()), "c0"},
      {"unknown", Type::String(), Value::Unknown(Type::String()), "d4 00 00"},
      {"true", Type::Bool(), Value::Bool(true), "c3"},
      {"fixint", Type::Number(), Value::Int(5), "05"},
      {"negative fixint", Type::Number(), Value::Int(-1), "ff"},
      {"uint8", Type::Number(), Value::Int(200), "cc c8"},
      {"int16", Type::Number(), Value::Int(-300), "d1 fe d4"},
      {"uint32", Type::Number(), Value::Int(70000), "ce 00 01 11 70"},
      {"int64 min", Type::Number(), Value::Int(INT64_MIN), "d3 80 00 00 00 00 00 00 00"},
      {"float64", Type::Number(), Num("0.5"), "cb 3f e0 00 00 00 00 00 00"},
      {"decimal 0.1 as text", Type::Number(), Num("0.1"), "a3 30 2e 31"},
      {"2^64 as text", Type::Number(), Num("18446744073709551616"),
       "b4 31 38 34 34 36 37 34 34 30 37 33 37 30 39 35 35 31 36 31 36"},
      {"string", Type::String(), Value::String("hi"), "a2 68 69"},
      {"list", Type::List(Type::Bool()), Value::List(Type::Bool(), {Value::Bool(false)}), "91 c2"},
      {"object sorted", kObj,
       Value::Object(kObj, {{"b", Value::Int(1)}, {"a", Value::String("x")}}),
       "82 a1 61 a1 78 a1 62 01"},
      {"map", Type::Map(Type::Number()), Value::Map(Type::Number(), {{"k", Value::Int(2)}}),
       "81 a1 6b 02"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(EncodeMsgpack(c.value)), c.hex) << c.name;
    // The type has to come from the case: c0 and d4 00 00 say null and unknown but not of what.
    auto back = DecodeMsgpack(Bytes(c.hex), c.type);
    ASSERT_TRUE(back.ok()) << c.name << ": " << back.error()->Message();
    EXPECT_EQ(*back, c.value) << c.name;
  }
}

// Whole numbers as decimal text (the form of a refreshed state); other numbers as before.
TEST(Msgpack, WholeNumbersAsText) {
  const Type t = Type::Object({{"f", Type::Number()}, {"l", Type::List(Type::Number())}});
  const Value v = Value::Object(
      t, {{"f", Num("0.5")}, {"l", Value::List(Type::Number(), {Value::Int(-12), Value::Int(0)})}});
  // -12 becomes the three-byte string a3 2d 31 32 and 0 becomes a1 30, while 0.5 keeps its float64
  // form. The option reaches numbers nested in the list too.
  const std::string bytes = EncodeMsgpack(v, {.integers_as_text = true});
  EXPECT_EQ(Hex(bytes), "82 a1 66 cb 3f e0 00 00 00 00 00 00 a1 6c 92 a3 2d 31 32 a1 30");
  // Decoding needs no matching option, because number text is accepted wherever a number is
  // expected.
  auto back = DecodeMsgpack(bytes, t);
  ASSERT_TRUE(back.ok()) << back.error()->Message();
  EXPECT_EQ(*back, v);
}

TEST(Msgpack, AcceptsEveryFormTerraformMaySend) {
  struct Case {
    const char* name;
    Type type;
    const char* hex;
    Value want;
  };
  // The names are nine bytes long and agree in the first eight, so a comparison that stopped after
  // one eight-byte word would mix them up.
  const Type kAddr = Type::Object({{"address_1", Type::String()}, {"address_2", Type::String()}});
  // These are checked in the decoding direction only, since several inputs are not what the
  // encoder would write. In the object cases the members arrive out of type order: with a, c, b
  // the first one matches its place and the rest must be found by name. The dynamic pair is an
  // array of two, the type as JSON bytes and then the value.
  const Case cases[] = {
      {"refined unknown", Type::String(), "c7 03 0c 81 01 c2", Value::Unknown(Type::String())},
      {"fixext4 unknown", Type::Number(), "d6 00 01 02 03 04", Value::Unknown(Type::Number())},
      {"bin as string", Type::String(), "c4 02 68 69", Value::String("hi")},
      {"float32", Type::Number(), "ca 3f 80 00 00", Value::Int(1)},
      {"uint64 above int64", Type::Number(), "cf ff ff ff ff ff ff ff ff",
       Num("18446744073709551615")},
      {"integral float64 is an int", Type::Number(), "cb 40 00 00 00 00 00 00 00", Value::Int(2)},
      {"number text with exponent", Type::Number(), "a3 31 65 33", Value::Int(1000)},
      {"set collapses duplicates", Type::Set(Type::String()), "92 a1 61 a1 61",
       Value::Set(Type::String(), {Value::String("a")})},
      {"object in another order", kObj, "82 a1 62 c0 a1 61 a1 7a",
       Value::Object(kObj, {{"a", Value::String("z")}})},
      {"object leaving the order midway", kObj3, "83 a1 61 a1 31 a1 63 a1 33 a1 62 a1 32",
       Value::Object(
           kObj3,
           {{"a", Value::String("1")}, {"b", Value::String("2")}, {"c", Value::String("3")}})},
      {"names differing in their last byte, in another order", kAddr,
       "82 a9 61 64 64 72 65 73 73 5f 32 a1 32 a9 61 64 64 72 65 73 73 5f 31 a1 31",
       Value::Object(kAddr,
                     {{"address_1", Value::String("1")}, {"address_2", Value::String("2")}})},
      {"dynamic pair", Type::Dynamic(), "92 c4 08 22 73 74 72 69 6e 67 22 a2 68 69",
       Value::String("hi")},
  };
  for (const auto& c : cases) {
    auto v = DecodeMsgpack(Bytes(c.hex), c.type);
    ASSERT_TRUE(v.ok()) << c.name << ": " << v.error()->Message();
    EXPECT_EQ(*v, c.want) << c.name << " got " << v->GoString();
  }
}

TEST(Msgpack, MalformedInputIsAnError) {
  struct Case {
    const char* name;
    Type type;
    const char* hex;
    const char* error;
  };
  // The last column is a part of the message, not all of it. Several inputs claim more than they
  // hold: dd ff ff ff ff announces 4294967295 elements with one byte left, and must be refused
  // from the length alone, before room is made for them. Unlike in JSON, an object that lacks an
  // attribute is an error here and is not filled with null.
  const Case cases[] = {
      {"empty", Type::String(), "", "unexpected end of data"},
      {"truncated string", Type::String(), "a5 68 69", "string length exceeds the data"},
      {"huge array length", Type::List(Type::String()), "dd ff ff ff ff c0", "length exceeds"},
      {"huge str32", Type::String(), "db ff ff ff ff 00", "string length exceeds"},
      {"truncated ext", Type::String(), "c7 ff 0c 00", "unexpected end"},
      {"wrong kind", Type::Bool(), "a1 61", "bool is required"},
      {"missing attribute", kObj, "81 a1 61 c0",
       "an object with 2 attributes is required (1 given)"},
      {"extra attribute", kObj, "82 a1 61 c0 a1 63 c0", "unsupported attribute \"c\""},
      {"duplicate attribute", kObj, "82 a1 61 c0 a1 61 c0", "duplicate attribute"},
      {"duplicate after the order is left", kObj3, "83 a1 61 c0 a1 63 c0 a1 61 c0",
       "duplicate attribute \"a\""},
      {"trailing bytes", Type::Bool(), "c3 c3", "extra data"},
      {"bad number text", Type::Number(), "a1 78", "a number is required"},
      {"NaN", Type::Number(), "cb 7f f8 00 00 00 00 00 00", "NaN"},
      {"map key not a string", Type::Map(Type::Bool()), "81 01 c3", "string is required"},
      {"map truncated before a key", Type::Map(Type::Bool()), "82 a1 61 d4 00 00",
       "unexpected end of data"},
      {"bad dynamic type", Type::Dynamic(), "92 a3 22 78 22 c0", "invalid primitive type"},
      // The first fault ends the decoding, wherever it sits.
      {"bad element after a good one", Type::List(Type::Bool()), "92 c3 a1 61", "bool is required"},
      {"bad value before good attributes", kObj, "82 a1 61 c3 a1 62 01", "string is required"},
      {"truncated number inside a map", Type::Map(Type::Number()), "81 a1 6b cd 01",
       "unexpected end of data"},
  };
  for (const auto& c : cases) {
    auto v = DecodeMsgpack(Bytes(c.hex), c.type);
    ASSERT_FALSE(v.ok()) << c.name;
    EXPECT_NE(v.error()->Message().find(c.error), std::string::npos)
        << c.name << ": " << v.error()->Message();
  }
}

// Payloads past the first kilobyte of output, and strings with each length head.
TEST(Msgpack, LongPayloadsRoundTrip) {
  const Type t = Type::List(Type::String());
  ValueList items;
  // The lengths sit on both sides of each change of head: 31 and 32 for fixstr to str8, 255 and
  // 256 for str8 to str16, 65535 and 65536 for str16 to str32. The fill letter follows from the
  // length, so 31 gives 'f' (31 % 26 = 5), seen below as 66.
  for (const size_t n : {31u, 32u, 255u, 256u, 65535u, 65536u}) {
    items.push_back(Value::String(std::string(n, static_cast<char>('a' + n % 26))));
  }
  // Brings the count to 106, past the 15 elements that a one-byte array head can hold.
  for (int i = 0; i < 100; ++i) items.push_back(Value::String("item " + std::to_string(i)));
  const Value v = Value::List(Type::String(), items);
  const std::string bytes = EncodeMsgpack(v);
  EXPECT_EQ(Hex(bytes.substr(0, 5)), "dc 00 6a bf 66");  // array16 of 106, fixstr of 31
  // Offset 35 is the array head (3 bytes), the first string's head (1) and its 31 letters.
  EXPECT_EQ(Hex(bytes.substr(35, 2)), "d9 20");          // str8 of 32
  // Searching for the head byte works because the payloads are ASCII and no earlier head or length
  // contains db.
  EXPECT_EQ(Hex(bytes.substr(bytes.find('\xdb'), 5)), "db 00 01 00 00");  // str32 of 65536
  auto back = DecodeMsgpack(bytes, t);
  ASSERT_TRUE(back.ok()) << back.error()->Message();
  EXPECT_EQ(*back, v);
  EXPECT_EQ(EncodeMsgpack(*back), bytes);
}

// Short pieces are copied word-wise: every length up to past a word pair keeps its bytes.
TEST(Msgpack, ShortStringsOfEveryLength) {
  std::string text;
  // Forty different characters, so a byte that is lost, doubled or moved changes the text.
  for (int i = 0; i < 40; ++i) text += static_cast<char>('A' + i);
  for (size_t n = 0; n <= text.size(); ++n) {
    // The attribute name is cut from the front and the value from the back, so both lengths grow
    // together while the contents differ until n reaches 40. The name keeps at least one character
    // when the value is empty.
    const Type t = Type::Object({{text.substr(0, std::max<size_t>(n, 1)), Type::String()}});
    const Value v = Value::ObjectFromList(t, {Value::String(text.substr(text.size() - n))});
    const std::string bytes = EncodeMsgpack(v);
    auto back = DecodeMsgpack(bytes, t);
    ASSERT_TRUE(back.ok()) << n << ": " << back.error()->Message();
    EXPECT_EQ(*back, v) << n;
    // Looks at the raw bytes as well, since an encoder and a decoder that were wrong in the same
    // way would still pass the round trip.
    EXPECT_NE(bytes.find(text.substr(text.size() - n)), std::string::npos) << n;
  }
}

TEST(Msgpack, DeepNestingIsBounded) {
  Type t = Type::String();
  for (int i = 0; i < 100; ++i) t = Type::List(t);
  // A hundred one-element arrays around a null, matching the type level by level. The input is
  // well formed, so the depth limit is the only reason to refuse it.
  std::string bytes(100, '\x91');
  bytes += '\xc0';
  auto v = DecodeMsgpack(bytes, t);
  ASSERT_FALSE(v.ok());
  EXPECT_NE(v.error()->Message().find("nested too deeply"), std::string::npos);
}

TEST(Number, ExactForms) {
  struct Case {
    const char* text;
    Number::Form form;
    const char* back;
  };
  // The form is the first that holds the number exactly: an int64, then a double, then decimal
  // digits. 9223372036854775807 is the largest int64; one more is 2^63, which a double holds
  // exactly; one more again needs 64 significant bits, where a double has 53, and stays decimal.
  // Spelling does not count: 1.25e2 is the integer 125, and surplus zeros and the sign of zero are
  // dropped.
  const Case cases[] = {
      {"0", Number::Form::kInt, "0"},
      {"-0.0", Number::Form::kInt, "0"},
      {"9223372036854775807", Number::Form::kInt, "9223372036854775807"},
      {"9223372036854775808", Number::Form::kDouble, "9223372036854775808"},
      {"9223372036854775809", Number::Form::kDecimal, "9223372036854775809"},
      {"0.1", Number::Form::kDecimal, "0.1"},
      {"1.5", Number::Form::kDouble, "1.5"},
      {"1.25e2", Number::Form::kInt, "125"},
      {"1.23456789012345678", Number::Form::kDecimal, "1.23456789012345678"},
      {"-00012.3400", Number::Form::kDecimal, "-12.34"},
      {"1e-3", Number::Form::kDecimal, "0.001"},
  };
  for (const auto& c : cases) {
    auto n = Number::Parse(c.text);
    ASSERT_TRUE(n.ok()) << c.text;
    EXPECT_EQ(n->form(), c.form) << c.text;
    EXPECT_EQ(n->Text(), c.back) << c.text;
  }
  // An enormous exponent is refused at parsing, so no number with that many digits has to be
  // written out.
  EXPECT_FALSE(Number::Parse("1e999999999").ok());
  EXPECT_FALSE(Number::Parse("").ok());
  EXPECT_FALSE(Number::Parse("--1").ok());
  EXPECT_EQ(*Number::Parse("2.0"), Number::Int(2));
  // The decimal 0.1 and the double nearest to it are different numbers, so equality must not round
  // one to the other.
  EXPECT_FALSE(*Number::Parse("0.1") == Number::Float(0.1));
  EXPECT_LT(Compare(*Number::Parse("0.1"), Number::Float(0.1)), 0);  // 0.1 < 0.1000000000000000055
  EXPECT_LT(Compare(Number::Int(-5), *Number::Parse("-4.5")), 0);
  // 2^64 + 1 fits neither an int64 nor a double exactly, so the comparison has to work across
  // forms.
  EXPECT_GT(Compare(*Number::Parse("18446744073709551617"), Number::Int(INT64_MAX)), 0);
  // Cut towards zero, not rounded: 1.9 gives 1.
  EXPECT_EQ(Number::Float(1.9).TruncInt64(), 1);
}

TEST(Json, RoundTripsRawState) {
  const Type t = Type::Object({{"id", Type::String()},
                               {"n", Type::Number()},
                               {"tags", Type::Map(Type::String())},
                               {"set", Type::Set(Type::Number())},
                               {"on", Type::Bool()}});
  // The number has more digits than a double can keep, and the set is out of order on purpose.
  const std::string text =
      R"({"id":"w1","n":123456789012345678901234567890.5,"on":false,"set":[3,1],"tags":{"a":"b"}})";
  auto v = DecodeJson(text, t);
  ASSERT_TRUE(v.ok()) << v.error()->Message();
  EXPECT_EQ(v->Attr("n").number().Text(), "123456789012345678901234567890.5");
  auto back = EncodeJson(*v);
  ASSERT_TRUE(back.ok());
  // The set comes back sorted as [1,3], and the members follow their names rather than the order
  // in which the type above lists them.
  EXPECT_EQ(
      *back,
      R"({"id":"w1","n":123456789012345678901234567890.5,"on":false,"set":[1,3],"tags":{"a":"b"}})");
  // Missing attributes are null; numbers may be strings; unknown members refused unless asked.
  auto partial = DecodeJson(R"({"n":"0.1"})", t);
  ASSERT_TRUE(partial.ok());
  EXPECT_TRUE(partial->Attr("id").is_null());
  EXPECT_EQ(partial->Attr("n"), Num("0.1"));
  auto extra = DecodeJson(R"({"gone":1})", t);
  ASSERT_FALSE(extra.ok());
  EXPECT_EQ(extra.error()->Message(), "unsupported attribute \"gone\"");
  // The same text as the refused case: with the option, the member is dropped and the rest of the
  // object is still decoded.
  EXPECT_TRUE(DecodeJson(R"({"gone":1})", t, {.ignore_unknown_attributes = true}).ok());
  EXPECT_FALSE(DecodeJson(R"({"n":true})", t).ok());
  // The text ends where a value should start.
  EXPECT_FALSE(DecodeJson(R"({"n":)", t).ok());
  EXPECT_FALSE(EncodeJson(Value::Unknown(Type::String())).ok());
}

TEST(TypeJson, RoundTripAndErrors) {
  // Written in the compact form that Json() gives, with object members in name order, because the
  // loop compares the text exactly.
  const char* good[] = {R"("string")", R"(["list","number"])", R"(["set",["map","bool"]])",
                        R"(["object",{"a":"string","b":["list","dynamic"]}])"};
  for (const char* g : good) {
    auto t = Type::FromJson(g);
    ASSERT_TRUE(t.ok()) << g;
    EXPECT_EQ(t->Json(), g);
  }
  // In turn: an unknown primitive name, a list without an element type, a kind that is not
  // supported, a bare number, and an object whose attributes are an array.
  for (const char* b : {R"("str")", R"(["list"])", R"(["tuple",[]])", R"(5)", R"(["object",[]])"}) {
    EXPECT_FALSE(Type::FromJson(b).ok()) << b;
  }
}

TEST(Value, SetsAndEquality) {
  const Type s = Type::String();
  // The second "b" collapses into the first, which leaves two items. The comparison below shows
  // that the order of insertion does not matter either.
  const Value a = Value::Set(s, {Value::String("b"), Value::String("a"), Value::String("b")});
  EXPECT_EQ(a.items().size(), 2u);
  EXPECT_EQ(a, Value::Set(s, {Value::String("a"), Value::String("b")}));
  // Unknown elements never collapse.
  EXPECT_EQ(Value::Set(s, {Value::Unknown(s), Value::Unknown(s)}).items().size(), 2u);
  // Null is a state of its own: it equals neither the empty string nor, on the next line, the
  // empty list.
  EXPECT_FALSE(Value::Null(s) == Value::String(""));
  EXPECT_FALSE(Value::List(s, {}) == Value::Null(Type::List(s)));
  // Attribute b is left out and becomes a null number, as the text below shows. Being null does
  // not make the object unknown; only a does.
  const Value o = Value::Object(kObj, {{"a", Value::Unknown(s)}});
  EXPECT_FALSE(o.IsWhollyKnown());
  EXPECT_TRUE(o.UnknownAsNull().IsWhollyKnown());
  EXPECT_EQ(
      o.GoString(),
      R"(cty.ObjectVal(map[string]cty.Value{"a":cty.UnknownVal(cty.String), "b":cty.NullVal(cty.Number)}))");
  Value got;
  // Apply reports through its result whether the path leads to something: a exists although its
  // value is unknown, while c is not in the type.
  EXPECT_TRUE(Path().Attr("a").Apply(o, &got));
  EXPECT_FALSE(Path().Attr("c").Apply(o, &got));
  EXPECT_EQ(Path().Attr("disk").Index(0).Attr("size").String(), ".disk[0].size");
}

TEST(Value, MapsKeepTheLastOfEachKey) {
  // The repeats are interleaved, so comparing neighbours in the given order would not find them.
  // Key a ends at 5 and b at 6, their last values, and c keeps its only one.
  const Value m = Value::Map(Type::Number(), {{"b", Value::Int(1)},
                                              {"a", Value::Int(2)},
                                              {"b", Value::Int(3)},
                                              {"c", Value::Int(4)},
                                              {"a", Value::Int(5)},
                                              {"b", Value::Int(6)}});
  EXPECT_EQ(m, Value::Map(Type::Number(),
                          {{"a", Value::Int(5)}, {"b", Value::Int(6)}, {"c", Value::Int(4)}}));
  // The head 83 counts the three keys that remain, not the six entries given, and the keys are
  // written in order.
  EXPECT_EQ(Hex(EncodeMsgpack(m)), "83 a1 61 05 a1 62 06 a1 63 04");
}

// Asking a value for a payload of another kind fails the call (the server answers it with an
// error) rather than reading memory that is not there.
TEST(Value, WrongKindAccessorsThrow) {
  EXPECT_THROW(Value::Int(300).str(), std::bad_variant_access);
  EXPECT_THROW(Value::Null(Type::String()).str(), std::bad_variant_access);
  EXPECT_THROW(Value::String("x").number(), std::bad_variant_access);
  EXPECT_THROW(Value::String("x").items(), std::bad_variant_access);
  EXPECT_THROW(Value::List(Type::String(), {}).entries(), std::bad_variant_access);
  // Null lists are the exception: items() gives an empty list instead of throwing, so loops over a
  // null list need no check first.
  EXPECT_TRUE(Value::Null(Type::List(Type::String())).items().empty());
}

// Element buffers are reused by size class: lists grown one element at a time, shrunk, copied
// and dropped in every order keep their elements, also past the largest kept class.
TEST(Value, ElementBuffersOfEverySize) {
  // The text names both the list and the position, so an element that ended up in another list's
  // buffer fails the comparison.
  const auto item = [](size_t list, size_t i) {
    return Value::String("element " + std::to_string(i) + " of list " + std::to_string(list));
  };
  std::vector<ValueList> lists;
  for (size_t n = 0; n <= 40; ++n) {
    // The same elements are built twice, once through repeated growth and once in a buffer
    // reserved at its final size, and must compare equal.
    ValueList grown;
    for (size_t i = 0; i < n; ++i) grown.push_back(item(n, i));
    ValueList exact;
    exact.reserve(n);
    for (size_t i = 0; i < n; ++i) exact.push_back(item(n, i));
    ASSERT_EQ(grown, exact) << n;
    // Cuts some grown lists to half their length and gives up the spare room, which moves the kept
    // elements to a smaller buffer.
    if (n % 3 == 0) {
      grown.resize(n / 2);
      grown.shrink_to_fit();
    }
    // Odd lengths keep the exact list and even lengths the grown, perhaps halved, one; the other
    // is dropped at the end of the round. The check further down relies on this: it visits odd
    // lengths and expects all n elements.
    lists.push_back(std::move(n % 2 ? exact : grown));
  }
  // The buffers dropped here are taken again by the lists made below.
  for (size_t n = 0; n < lists.size(); n += 2) lists[n] = ValueList();
  const Value big = Value::List(Type::String(), ValueList(33, item(0, 0)));
  // The lists that were kept must not have changed while their neighbours were dropped and the big
  // list was made.
  for (size_t n = 1; n < lists.size(); n += 2) {
    ASSERT_EQ(lists[n].size(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(lists[n][i], item(n, i)) << n << " " << i;
  }
  EXPECT_EQ(big.items().size(), 33u);
  EXPECT_EQ(big.items()[32], item(0, 0));
}

// Calls run on worker threads: values made on one thread are copied on others and dropped on
// yet others, and the schema's types are shared by all of them.
TEST(Value, CrossesThreads) {
  const Type item = Type::Object({{"name", Type::String()}, {"tags", Type::Map(Type::String())}});
  const auto make = [&](int i) {
    return Value::Object(
        item, {{"name", Value::String("a name longer than sixteen " + std::to_string(i))},
               {"tags", Value::Map(Type::String(), {{"k", Value::String(std::to_string(i))}})}});
  };
  // Read by all the makers at once without a lock, which works because nothing writes to it after
  // this line.
  const Value shared = Value::List(item, {make(-1), make(-2)});
  std::mutex mu;
  std::vector<Value> handed;
  std::vector<std::thread> makers;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by copy, since the loop variable changes while the threads
    // run.
    makers.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        Value copy = shared;
        // Mixes an element made on this thread with one taken from the shared list, so a single
        // value holds parts from two threads. The numbers stay apart between threads because i
        // remains below 10000.
        Value mine = Value::List(item, {make(t * 10000 + i), copy.items()[0]});
        // Guards the vector alone. The lock is declared last and so released first, which means
        // that the value not handed over is dropped outside it.
        std::lock_guard<std::mutex> lock(mu);
        handed.push_back(i % 2 ? std::move(mine) : std::move(copy));
      }
    });
  }
  // The makers have to finish first: the droppers below read the vector and its size without the
  // lock.
  for (auto& m : makers) m.join();
  // Dropped on other threads than made them, in halves.
  std::vector<std::thread> droppers;
  for (int t = 0; t < 4; ++t) {
    droppers.emplace_back([&, t] {
      // Each thread starts at its own number and steps by four, so no two threads touch the same
      // element and no lock is needed.
      for (size_t i = static_cast<size_t>(t); i < handed.size(); i += 4) handed[i] = Value();
    });
  }
  for (auto& d : droppers) d.join();
  // After thousands of copies were made and dropped elsewhere, the original must still hold its
  // elements, down to the text of a nested attribute.
  EXPECT_EQ(shared, Value::List(item, {make(-1), make(-2)}));
  EXPECT_EQ(shared.items()[1].Attr("name").str(), "a name longer than sixteen -2");
}

}  // namespace
}  // namespace veltorune::sdk
