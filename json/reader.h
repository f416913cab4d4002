// A pull reader over JSON text: the caller asks for the value it expects and the reader takes
// it straight from the text, with no tree in between. Strings come back as views (into the text
// when they hold no escape, else into a buffer the reader reuses: valid until the next call);
// numbers as their literal text, as the DOM keeps them. It refuses what Parse refuses (the same
// grammar, the same UTF-8 and surrogate checks, the same depth limit) but says no more than that
// the text is malformed: callers that need the reason parse the text with Parse, whose message
// is the one to show. Once it has refused, every call fails.
//
//   json::Reader r(text);
//   if (!r.BeginObject()) ...;                 // malformed, or not an object (see Peek)
//   std::string_view key;
//   while (r.NextMember(key)) { ... read or Skip the member's value ... }
//   if (r.failed()) ...;
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/json.h"

namespace veltorune::json {

namespace internal {
// The kind of value a byte opens, or -1 for one that opens none.
inline constexpr auto kOpens = [] {
  std::array<int8_t, 256> kinds{};
  for (auto& k : kinds) k = -1;
  kinds['n'] = static_cast<int8_t>(Kind::kNull);
  kinds['t'] = kinds['f'] = static_cast<int8_t>(Kind::kBool);
  kinds['-'] = static_cast<int8_t>(Kind::kNumber);
  for (int c = '0'; c <= '9'; ++c) kinds[c] = static_cast<int8_t>(Kind::kNumber);
  kinds['"'] = static_cast<int8_t>(Kind::kString);
  kinds['['] = static_cast<int8_t>(Kind::kArray);
  kinds['{'] = static_cast<int8_t>(Kind::kObject);
  return kinds;
}();
}  // namespace internal

class Reader {
 public:
  explicit Reader(std::string_view text, const ParseOptions& options = {});

  // The kind of the next value, without taking it; false when the text is malformed there.
  bool Peek(Kind& kind) {
    if (!failed_ && expect_value_ && p_ != end_) {  // the value starts right here
      const int8_t k = internal::kOpens[static_cast<unsigned char>(*p_)];
      if (k >= 0) {
        kind = static_cast<Kind>(k);
        return true;
      }
    }
    return PeekPastSpace(kind);
  }

  // Each takes the next value, which must be of its kind (else the reader fails).
  bool ReadNull();
  bool ReadBool(bool& b);
  // The literal text, as Parse keeps it ("-0" reads as "0").
  bool ReadNumber(std::string_view& literal);
  bool ReadString(std::string_view& s);

  // Objects: BeginObject, then NextMember until it returns false (at the closing brace or on
  // failure); after each true the member's value is next. Arrays alike with NextItem.
  bool BeginObject();
  bool NextMember(std::string_view& key);
  bool BeginArray();
  bool NextItem();

  // Takes the next value whole, checking it.
  bool Skip();
  // Takes what is left of the value the reader is inside (a caller that gave up midway), so that
  // the whole text is checked; false when it is malformed.
  bool SkipRest();

  // The next value as a DOM, for readers that need a value whole.
  base::Result<Value> ReadValue();

  bool failed() const { return failed_; }
  // The top value has been taken whole.
  bool done() const { return stack_.empty() && !expect_value_; }
  // The text not taken yet.
  std::string_view rest() const { return {p_, static_cast<size_t>(end_ - p_)}; }
  // Whether the last value taken ends where it should as Parse sees it: at the end of the text,
  // at white space, or at a NUL byte (Parse takes NUL for the end of its input).
  bool AtValueEnd() const;
  // The failure for a malformed text ("invalid JSON"); Parse tells why.
  static const base::ErrorPtr& Malformed();

 private:
  enum : uint8_t { kInObject = 1, kHasElements = 2 };

  bool Fail();
  bool PeekPastSpace(Kind& kind);
  void SkipSpace();
  bool Expect(char c);
  bool Open(uint8_t level);
  // Past the comma before the open container's next element, or past its closing bracket:
  // 1 an element follows, 0 the container has closed, -1 the text is malformed.
  int Advance(uint8_t in_object, char close);
  bool ScanString(std::string_view& s);
  bool ScanNumber(std::string_view& literal);
  bool ScanLiteral(std::string_view word);
  void AfterValue() { expect_value_ = false; }

  const char* p_;
  const char* end_;
  size_t max_depth_;
  std::vector<uint8_t> stack_;  // per open container: kInObject, kHasElements
  bool expect_value_ = true;    // a member's or item's value (or the top one) is next
  bool failed_ = false;
  std::string buffer_;  // unescaped strings
};

}  // namespace veltorune::json
