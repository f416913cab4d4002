/*
 * Turns a printf-like format string and type-erased arguments into text in Go's style. Format
 * parses each verb and hands the argument to its own append function; the AppendString,
 * AppendSigned and similar helpers render the basic kinds, and fall back to AppendBadVerb when a
 * verb does not suit the type. Mistakes in a format string therefore show up in the output rather
 * than as failures. Floats without a precision are split into shortest digits and an exponent,
 * then laid out in plain or exponent form.
 */
#include "base/format.h"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/utf8.h"

namespace veltorune::base {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char b) {
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

// Splits v into shortest decimal digits and the decimal exponent of the first digit.
void ShortestDigits(double v, std::string* digits, int* exp10) {
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double. For
  // 1234.5 that is "1.2345e+03", which becomes digits "12345" and exponent 3. It writes no
  // terminator, so res.ptr marks the end.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, res.ptr - buf);
  // The sign is dropped because callers pass it separately to FormatE and FormatF.
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  const size_t e = s.find('e');
  std::string_view mant = s.substr(0, e);
  digits->clear();
  for (char c : mant) {
    if (c != '.') *digits += c;
  }
  while (digits->size() > 1 && digits->back() == '0') digits->pop_back();
  *exp10 = std::atoi(std::string(s.substr(e + 1)).c_str());
}

std::string FormatE(bool neg, const std::string& digits, int exp10) {
  std::string out = neg ? "-" : "";
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1, std::string::npos);
  }
  out += 'e';
  out += exp10 < 0 ? '-' : '+';
  const int a = std::abs(exp10);
  // The exponent has at least two digits, so 1e6 gives "1e+06".
  if (a < 10) out += '0';
  out += std::to_string(a);
  return out;
}

// Places the decimal point by one of three cases. Digits "123" with exponent -4 give point -3 and
// "0.000123"; "5" with exponent 20 is padded with zeros to 21 digits; "12345" with exponent 3 is
// split after four digits into "1234.5".
std::string FormatF(bool neg, const std::string& digits, int exp10) {
  std::string out = neg ? "-" : "";
  const int point = exp10 + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(point));
    out += '.';
    out.append(digits, static_cast<size_t>(point), std::string::npos);
  }
  return out;
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t rune = 0;
    const size_t n = DecodeRune(s, i, &rune);
    // A byte that does not decode is escaped by itself and the scan moves on by one, so a stray
    // \xff comes out as the text \xff and the bytes after it are still decoded.
    if (n == 0) {
      AppendHexByte(out, c);
      ++i;
      continue;
    }
    if (n == 1) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            AppendHexByte(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
    } else if ((rune >= 0x80 && rune < 0xA0) || rune == 0x2028 || rune == 0x2029 ||
               rune == 0xFEFF) {
      // Non-printing code points are written as \u escapes, as the system's text forms do.
      out += "\\u";
      // Four hex digits are enough because the code points chosen above all fit in 16 bits; U+2028
      // yields 2, 0, 2, 8.
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(rune >> shift) & 0xF];
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
}

std::string Quote(std::string_view s) {
  std::string out;
  AppendQuoted(out, s);
  return out;
}

std::string FormatFloat(double v, char fmt, int precision) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // A given precision goes straight to to_chars, so 3.14159 with 'f' and 2 gives "3.14". A
  // negative one means shortest digits, handled below.
  if (precision >= 0) {
    char buf[512];
    const auto f = fmt == 'e'   ? std::chars_format::scientific
                   : fmt == 'g' ? std::chars_format::general
                                : std::chars_format::fixed;
    auto res = std::to_chars(buf, buf + sizeof buf, v, f, precision);
    return std::string(buf, res.ptr - buf);
  }
  // signbit also detects negative zero, which a comparison with 0 would miss.
  const bool neg = std::signbit(v);
  if (v == 0) {
    if (fmt == 'e') return neg ? "-0e+00" : "0e+00";
    return neg ? "-0" : "0";
  }
  std::string digits;
  int exp10 = 0;
  ShortestDigits(v, &digits, &exp10);
  switch (fmt) {
    case 'e':
      return FormatE(neg, digits, exp10);
    case 'f':
      return FormatF(neg, digits, exp10);
    default: {
      // %g with the shortest digits: exponent form below 1e-4 and from 1e6 upward.
      constexpr int eprec = 6;
      // 123456.0 has exponent 5 and stays plain, 1e6 has exponent 6 and becomes "1e+06", and 1e-5
      // falls below the lower bound and becomes "1e-05".
      if (exp10 < -4 || exp10 >= eprec) return FormatE(neg, digits, exp10);
      return FormatF(neg, digits, exp10);
    }
  }
}

std::string Demangle(const char* mangled) {
  int status = 0;
  // With a null buffer the function allocates its result, which must be released with free. On
  // failure the mangled name is returned unchanged.
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = status == 0 && d ? d : mangled;
  std::free(d);
  return out;
}

namespace internal {

// Writes the marker for a verb that does not fit its argument, such as "%!d(string=x)" for %d
// given "x".
void AppendBadVerb(std::string& out, const FormatSpec& spec, std::string_view type,
                   std::string_view value) {
  out += "%!";
  out += spec.verb;
  out += '(';
  out += type;
  out += '=';
  out += value;
  out += ')';
}

void AppendString(std::string& out, std::string_view s, const FormatSpec& spec) {
  switch (spec.verb) {
    case 'v':
    case 's':
      if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < s.size()) {
        s = s.substr(0, static_cast<size_t>(spec.precision));
      }
      out.append(s);
      return;
    case 'q':
      AppendQuoted(out, s);
      return;
    case 'x':
      // The unsigned type keeps bytes from 0x80 upward from turning negative and indexing outside
      // kHex.
      for (unsigned char c : s) {
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
      return;
    default:
      AppendBadVerb(out, spec, "string", s);
  }
}

void AppendSigned(std::string& out, long long v, const FormatSpec& spec, std::string_view type) {
  switch (spec.verb) {
    case 'v':
    case 'd':
      // The plus flag adds a sign only for %d; with %v it asks for field names in structs, so
      // numbers inside stay unsigned.
      if (spec.plus && spec.verb == 'd' && v >= 0) out += '+';
      out += std::to_string(v);
      return;
    case 'x': {
      char buf[32];
      // to_chars keeps the minus sign and adds no prefix, so -255 becomes "-ff".
      auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
      out.append(buf, res.ptr);
      return;
    }
    default:
      AppendBadVerb(out, spec, type, std::to_string(v));
  }
}

void AppendUnsigned(std::string& out, unsigned long long v, const FormatSpec& spec,
                    std::string_view type) {
  switch (spec.verb) {
    case 'v':
    case 'd':
      out += std::to_string(v);
      return;
    case 'x': {
      char buf[32];
      auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
      out.append(buf, res.ptr);
      return;
    }
    default:
      AppendBadVerb(out, spec, type, std::to_string(v));
  }
}

void AppendDouble(std::string& out, double v, const FormatSpec& spec) {
  switch (spec.verb) {
    case 'v':
    case 'g':
      out += FormatFloat(v, 'g', spec.precision);
      return;
    case 'e':
      out += FormatFloat(v, 'e', spec.precision);
      return;
    case 'f':
      // Only %f replaces an unset precision with six decimals, so 1.5 prints as "1.500000"; the
      // other verbs pass it on and get the shortest digits.
      out += FormatFloat(v, 'f', spec.precision < 0 ? 6 : spec.precision);
      return;
    default:
      AppendBadVerb(out, spec, "float64", FormatFloat(v, 'g'));
  }
}

void AppendBool(std::string& out, bool v, const FormatSpec& spec) {
  if (spec.verb == 'v' || spec.verb == 't') {
    out += v ? "true" : "false";
  } else {
    AppendBadVerb(out, spec, "bool", v ? "true" : "false");
  }
}

// Arguments are consumed strictly in order through next. When wrapped is given, it receives the
// error of the first %w, provided it was null on entry.
std::string Format(std::string_view format, const Arg* args, size_t n, ErrorPtr* wrapped) {
  std::string out;
  out.reserve(format.size() + 16 * n);
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    FormatSpec spec;
    // From here j walks over flags, width and precision in that order and must end on the verb;
    // running out of text first yields the NOVERB marker.
    size_t j = i + 1;
    for (; j < format.size(); ++j) {
      const char f = format[j];
      if (f == '+') {
        spec.plus = true;
      } else if (f == '#') {
        spec.sharp = true;
      } else if (f == '-' || f == ' ' || f == '0') {
        // Padding flags are accepted and ignored.
      } else {
        break;
      }
    }
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;  // width: ignored
    if (j < format.size() && format[j] == '.') {
      ++j;
      // Starting at zero makes a bare point, as in "%.f", mean precision 0.
      int p = 0;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
        p = p * 10 + (format[j] - '0');
        ++j;
      }
      spec.precision = p;
    }
    if (j >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    spec.verb = format[j];
    // Leaves i on the verb so that the loop's increment continues right after it.
    i = j;
    // Handled before the argument check because "%%" consumes none.
    if (spec.verb == '%') {
      out += '%';
      continue;
    }
    if (next >= n) {
      out += "%!";
      out += spec.verb;
      out += "(MISSING)";
      continue;
    }
    const Arg& a = args[next++];
    if (spec.verb == 'T') {
      out += a.type_name(a.ptr);
      continue;
    }
    if (spec.verb == 'w') {
      if (a.error == nullptr) {
        spec.verb = 'w';
        std::string v;
        // The value is rendered with default options into a separate string, so that %w given 5
        // reads "%!w(int=5)".
        a.append(v, a.ptr, FormatSpec{});
        AppendBadVerb(out, spec, a.type_name(a.ptr), v);
        continue;
      }
      // Later %w errors still appear in the text but do not replace the first as the cause.
      if (wrapped != nullptr && *wrapped == nullptr) *wrapped = *a.error;
      spec.verb = 'v';
    }
    a.append(out, a.ptr, spec);
  }
  // Arguments left over are listed with their types, so "x" with an extra 1 gives "x%!(EXTRA
  // int=1)".
  if (next < n) {
    out += "%!(EXTRA ";
    for (size_t k = next; k < n; ++k) {
      if (k > next) out += ", ";
      out += args[k].type_name(args[k].ptr);
      out += '=';
      args[k].append(out, args[k].ptr, FormatSpec{});
    }
    out += ')';
  }
  return out;
}

}  // namespace internal
}  // namespace veltorune::base
