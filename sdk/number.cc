/*
 * Holds a number in one of three forms: a 64-bit integer, a binary64 or normalised decimal text.
 * Parse and Float choose the first of these that represents the value exactly, so equal values end
 * up in the same form and equality can compare forms before payloads. The exact decimal expansion
 * of a double serves both as Parse's test for loss and as the common ground for ordering numbers
 * of different forms. Infinities have no such expansion and are settled before it is needed.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sdk/value.h"

namespace veltorune::sdk {
namespace {

// Longest normalised decimal text we accept; far beyond the 512-bit precision Terraform keeps,
// and small enough that a hostile exponent cannot make us allocate without bound.
constexpr size_t kMaxDecimalText = 4096;

// Unsigned big integer in base 1e9 limbs, least significant first: only what the exact decimal
// expansion of a binary64 needs.
class BigDecimalDigits {
 public:
  // 12345678901 is stored as the limbs 345678901 and 12; zero has no limbs, which Digits handles
  // separately.
  explicit BigDecimalDigits(uint64_t v) {
    while (v > 0) {
      limbs_.push_back(static_cast<uint32_t>(v % kBase));
      v /= kBase;
    }
  }
  void Mul(uint32_t m) {
    uint64_t carry = 0;
    for (auto& l : limbs_) {
      // A limb is below 1e9 and m below 2^32, so the product plus carry fits in 64 bits.
      const uint64_t p = static_cast<uint64_t>(l) * m + carry;
      l = static_cast<uint32_t>(p % kBase);
      carry = p / kBase;
    }
    while (carry > 0) {
      limbs_.push_back(static_cast<uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }
  void MulPow(uint32_t base, int exp) {
    // base^k fits in 32 bits for the chunk sizes used (2^31, 5^13).
    const int chunk = base == 2 ? 31 : 13;
    uint32_t full = 1;
    for (int i = 0; i < chunk; ++i) full *= base;
    // Multiplying by large chunks saves passes over the limbs: 2^70 takes two by 2^31 and one by
    // 2^8.
    for (; exp >= chunk; exp -= chunk) Mul(full);
    uint32_t rest = 1;
    for (int i = 0; i < exp; ++i) rest *= base;
    if (rest > 1) Mul(rest);
  }
  std::string Digits() const {
    if (limbs_.empty()) return "0";
    std::string out = std::to_string(limbs_.back());
    char buf[16];
    for (size_t i = limbs_.size() - 1; i-- > 0;) {
      // Lower limbs need their leading zeros: the limbs 5 and 1 print as 1000000005, not 15.
      std::snprintf(buf, sizeof buf, "%09u", limbs_[i]);
      out += buf;
    }
    return out;
  }

 private:
  static constexpr uint64_t kBase = 1000000000;
  std::vector<uint32_t> limbs_;
};

// Every digit of a finite binary64, normalised as Number keeps decimal text.
std::string ExactDecimal(double d) {
  // Zero has no set bit, so the loop that strips zero bits below would never end. Negative zero
  // also becomes "0".
  if (d == 0) return "0";
  const bool neg = d < 0;
  int exp = 0;
  const double fr = std::frexp(std::fabs(d), &exp);
  // A binary64 has 53 significant bits, so scaling the fraction by 2^53 gives a whole number
  // without rounding. For 0.375, stripping zero bits leaves mant = 3 and e = -3.
  uint64_t mant = static_cast<uint64_t>(std::ldexp(fr, 53));
  int e = exp - 53;
  while ((mant & 1) == 0) {
    mant >>= 1;
    ++e;
  }
  BigDecimalDigits big(mant);
  std::string digits;
  std::string out = neg ? "-" : "";
  if (e >= 0) {
    big.MulPow(2, e);
    out += big.Digits();
    return out;
  }
  // Dividing by 2^k equals multiplying by 5^k and moving the point k places: 3 * 125 = 375 with
  // three decimals gives "0.375". As mant is odd, the result has no trailing zero, as the
  // normalised form requires.
  big.MulPow(5, -e);
  digits = big.Digits();
  const size_t frac = static_cast<size_t>(-e);
  if (digits.size() > frac) {
    out += digits.substr(0, digits.size() - frac);
    out += '.';
    out += digits.substr(digits.size() - frac);
  } else {
    out += "0.";
    out.append(frac - digits.size(), '0');
    out += digits;
  }
  return out;
}

// Compares two normalised decimal texts by value.
int CompareDecimalText(std::string_view a, std::string_view b) {
  const bool na = !a.empty() && a[0] == '-';
  const bool nb = !b.empty() && b[0] == '-';
  if (na != nb) return na ? -1 : 1;
  if (na) {
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  const auto int_len = [](std::string_view s) {
    const size_t dot = s.find('.');
    return dot == std::string_view::npos ? s.size() : dot;
  };
  int r;
  const size_t la = int_len(a), lb = int_len(b);
  const bool a_zero_int = la == 1 && a[0] == '0';
  const bool b_zero_int = lb == 1 && b[0] == '0';
  // Without leading zeros, the longer integer part is the larger number: 123 beats 45.6. At equal
  // length the points line up and plain text order is numeric order.
  if (la != lb && !(a_zero_int && b_zero_int)) {
    r = la < lb ? -1 : 1;
  } else {
    const int c = a.compare(b);
    r = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return na ? -r : r;
}

}  // namespace

Number Number::Int(int64_t v) {
  Number n;
  n.form_ = Form::kInt;
  n.i_ = v;
  return n;
}

Number Number::Float(double v) {
  if (std::isnan(v)) return Int(0);
  // The upper bound is exclusive because 2^63 is a double but not an int64, and casting it would
  // be undefined; -2^63 does fit.
  if (std::isfinite(v) && std::trunc(v) == v && v >= -9223372036854775808.0 &&
      v < 9223372036854775808.0) {
    return Int(static_cast<int64_t>(v));
  }
  Number n;
  n.form_ = Form::kDouble;
  n.d_ = v;
  return n;
}

// Accepts an optional sign, digits with an optional point and an optional exponent, and nothing
// around them; ".5" and "5." pass. The value is gathered as digits times a power of ten: "12.50"
// gives 1250 and -2, then 125 and -1 once the trailing zero is dropped.
base::Result<Number> Number::Parse(std::string_view text) {
  const auto bad = [&] { return base::Errorf("a number is required, got %q", std::string(text)); };
  size_t i = 0;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  std::string digits;
  int64_t exp10 = 0;
  bool any = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    digits += text[i++];
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      digits += text[i++];
      --exp10;
      any = true;
    }
  }
  if (!any) return bad();
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) eneg = text[i++] == '-';
    int64_t e = 0;
    bool edig = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // The exponent stops growing once it reaches a million, so it cannot overflow, while its
      // remaining digits are still consumed.
      if (e < 1000000) e = e * 10 + (text[i] - '0');
      ++i;
      edig = true;
    }
    if (!edig) return bad();
    exp10 += eneg ? -e : e;
  }
  if (i != text.size()) return bad();
  const size_t lead = digits.find_first_not_of('0');
  if (lead == std::string::npos) return Int(0);
  digits.erase(0, lead);
  while (digits.back() == '0') {
    digits.pop_back();
    ++exp10;
  }
  // Checked before any zeros are appended: "1e5000" counts 1 + 5000 and is refused without
  // building the text.
  if (static_cast<int64_t>(digits.size()) + std::abs(exp10) >
      static_cast<int64_t>(kMaxDecimalText)) {
    return base::Errorf("number %q is out of range", std::string(text));
  }
  std::string norm = neg ? "-" : "";
  if (exp10 >= 0) {
    norm += digits;
    norm.append(static_cast<size_t>(exp10), '0');
    int64_t v = 0;
    const auto [p, ec] = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    // An integer too large for int64 fails here and goes on to the double and decimal forms.
    if (ec == std::errc() && p == norm.data() + norm.size()) return Int(v);
  } else {
    const size_t frac = static_cast<size_t>(-exp10);
    if (digits.size() > frac) {
      norm += digits.substr(0, digits.size() - frac);
      norm += '.';
      norm += digits.substr(digits.size() - frac);
    } else {
      norm += "0.";
      norm.append(frac - digits.size(), '0');
      norm += digits;
    }
  }
  const double d = std::strtod(norm.c_str(), nullptr);
  // A double is kept only when it stands for exactly this text: "0.5" passes, whereas "0.1"
  // expands to 0.1000000000000000055... and stays decimal.
  if (std::isfinite(d) && ExactDecimal(d) == norm) return Float(d);
  Number n;
  n.form_ = Form::kDecimal;
  n.dec_ = std::move(norm);
  return n;
}

bool Number::IsInteger() const {
  switch (form_) {
    case Form::kInt:
      return true;
    case Form::kDouble:
      return std::isfinite(d_) && std::trunc(d_) == d_;
    case Form::kDecimal:
      // Trailing zeros were removed, so a point means a real fraction.
      return dec_.find('.') == std::string::npos;
  }
  return false;
}

double Number::ToDouble() const {
  switch (form_) {
    case Form::kInt:
      return static_cast<double>(i_);
    case Form::kDouble:
      return d_;
    case Form::kDecimal:
      return std::strtod(dec_.c_str(), nullptr);
  }
  return 0;
}

int64_t Number::TruncInt64() const {
  constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  switch (form_) {
    case Form::kInt:
      return i_;
    case Form::kDouble:
      if (std::isnan(d_)) return 0;
      // The literal rounds to 2^63, so each double that passes is within range for the cast below.
      if (d_ >= 9223372036854775807.0) return kMax;
      if (d_ <= -9223372036854775808.0) return kMin;
      return static_cast<int64_t>(std::trunc(d_));
    case Form::kDecimal: {
      const std::string whole = dec_.substr(0, dec_.find('.'));
      int64_t v = 0;
      const auto [p, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), v);
      // Conversion fails only on overflow, and the sign then picks the limit. A text such as
      // "-0.3" is cut to "-0" and gives 0.
      if (ec == std::errc() && p == whole.data() + whole.size()) return v;
      return dec_[0] == '-' ? kMin : kMax;
    }
  }
  return 0;
}

std::string Number::Text(bool exact) const {
  switch (form_) {
    case Form::kInt:
      return std::to_string(i_);
    case Form::kDouble:
      if (std::isinf(d_)) return d_ > 0 ? "+Inf" : "-Inf";
      if (exact || IsInteger()) return ExactDecimal(d_);
      return base::FormatFloat(d_, 'f');
    case Form::kDecimal:
      return dec_;
  }
  return "0";
}

bool operator==(const Number& a, const Number& b) {
  if (a.form_ != b.form_) return false;
  switch (a.form_) {
    case Number::Form::kInt:
      return a.i_ == b.i_;
    case Number::Form::kDouble:
      return a.d_ == b.d_;
    case Number::Form::kDecimal:
      return a.dec_ == b.dec_;
  }
  return false;
}

int Compare(const Number& a, const Number& b) {
  using F = Number::Form;
  if (a.form_ == F::kInt && b.form_ == F::kInt) return a.i_ < b.i_ ? -1 : (a.i_ > b.i_ ? 1 : 0);
  if (a.form_ == F::kDouble && b.form_ == F::kDouble) {
    return a.d_ < b.d_ ? -1 : (a.d_ > b.d_ ? 1 : 0);
  }
  // Maps infinities to 1 or -1 and everything finite to 0, so comparing these marks orders an
  // infinity against any finite number.
  const auto inf = [](const Number& n) {
    return n.form_ == F::kDouble && std::isinf(n.d_) ? (n.d_ > 0 ? 1 : -1) : 0;
  };
  const int ia = inf(a), ib = inf(b);
  if (ia != 0 || ib != 0) return ia < ib ? -1 : (ia > ib ? 1 : 0);
  // Exact text keeps apart values that would be equal after rounding to double, such as
  // 9007199254740993 and 9007199254740992.5.
  return CompareDecimalText(a.Text(true), b.Text(true));
}

}  // namespace veltorune::sdk
