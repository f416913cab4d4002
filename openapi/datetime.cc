/*
 * Turns date-time text into an instant plus zone offset and back, with its own calendar arithmetic
 * instead of the C library's. Parse tries the fixed-place reader for the common form first, falls
 * back to the Scanner for the other forms, checks the ranges and then converts the local fields to
 * UTC seconds. String goes the other way, adding the offset before it splits the seconds into days
 * and time of day. The scanning functions check mainly shape; the ranges of the date and time
 * fields are left to Parse.
 */
#include "openapi/datetime.h"

namespace veltorune::openapi {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Rounds down where "/" rounds towards zero: one second before 1970 is day -1, not day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Counts years from March, so January and February belong to the year before and the leap day
  // comes last.
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 the era is 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 gives
  // 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* year, int* month, int* day) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365. Without them the last day of an
  // era, 146096, would give year 400 instead of 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 and 11 are January and February of the next calendar year.
  const int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2);
}

bool IsLeap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// `m` must be 1 to 12, as it indexes the table.
int DaysIn(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// `width` is a minimum: a longer number is written in full. `v` must not be negative, or the zeros
// would land before the minus sign.
void AppendPadded(std::string& out, int64_t v, int width) {
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// A cursor over the text; every read either consumes what it expects or fails.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  // Needs exactly `width` digits. On failure neither the position nor `*out` changes.
  bool Number(int width, int* out) {
    if (pos_ + width > s_.size()) return false;
    int v = 0;
    for (int k = 0; k < width; ++k) {
      const char c = s_[pos_ + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    pos_ += width;
    *out = v;
    return true;
  }
  bool Take(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool AtEnd() const { return pos_ == s_.size(); }
  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  // Fractional digits after the point: how many, and the nanoseconds of the first nine.
  int Fraction(int32_t* nanos) {
    int n = 0;
    int64_t v = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      // Digits after the ninth are consumed but dropped, which also keeps `v` from overflowing. A
      // fraction of "5" is scaled below to 500000000.
      if (n < 9) v = v * 10 + (s_[pos_] - '0');
      ++n;
      ++pos_;
    }
    for (int k = n; k < 9; ++k) v *= 10;
    *nanos = static_cast<int32_t>(v);
    return n;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

// The zeros are the values of parts the text leaves out, such as the seconds in
// "2006-01-02T15:04".
struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int32_t nanos = 0;
  int32_t offset = 0;
};

// The zone after the seconds: "Z", "+hh:mm", or (with three or six fractional digits) "+hhmm".
bool ScanZone(Scanner& sc, int fraction_digits, int32_t* offset) {
  if (sc.Take('Z')) return sc.AtEnd();
  // Read before Take moves past it, as the sign is needed once the digits are known.
  const char sign = sc.Peek();
  if (!sc.Take('+') && !sc.Take('-')) return false;
  int hh = 0, mm = 0;
  if (!sc.Number(2, &hh)) return false;
  if (sc.Take(':')) {
    if (!sc.Number(2, &mm)) return false;
  } else if (fraction_digits == 3 || fraction_digits == 6) {
    if (!sc.Number(2, &mm)) return false;
  } else {
    return false;
  }
  // Nothing may follow the zone. "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds.
  if (!sc.AtEnd() || hh > 23 || mm > 59) return false;
  *offset = (sign == '-' ? -1 : 1) * (hh * 3600 + mm * 60);
  return true;
}

// The form API answers carry, "2006-01-02T15:04:05[.fraction]Z", read at its fixed places; false
// for any other text, which ScanFields then reads.
bool ScanUsual(std::string_view t, Fields* f) {
  const size_t n = t.size();
  // The length test comes first and keeps the fixed indexes within the text. A length of 21 would
  // be a point with no digit after it.
  if (n < 20 || t[n - 1] != 'Z' || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
      t[16] != ':' || (n > 20 && (t[19] != '.' || n == 21))) {
    return false;
  }
  bool ok = true;
  const auto digits = [&](size_t at, size_t width) {
    int v = 0;
    for (size_t i = at; i < at + width; ++i) {
      // A character below "0" wraps to a large unsigned value, so one comparison catches both
      // sides of the digit range.
      const unsigned d = static_cast<unsigned char>(t[i]) - '0';
      ok = ok && d <= 9;
      v = v * 10 + static_cast<int>(d);
    }
    return v;
  };
  f->year = digits(0, 4);
  f->month = digits(5, 2);
  f->day = digits(8, 2);
  f->hour = digits(11, 2);
  f->minute = digits(14, 2);
  f->second = digits(17, 2);
  int64_t nanos = 0;
  for (size_t i = 20, k = 0; i + 1 < n; ++i, ++k) {
    const unsigned d = static_cast<unsigned char>(t[i]) - '0';
    ok = ok && d <= 9;
    if (k < 9) nanos = nanos * 10 + d;
  }
  // A text of length n has n - 21 fractional digits: ".123Z" makes n 24, so 123 is scaled by six
  // tens to 123000000.
  for (size_t k = n > 21 ? n - 21 : 0; k < 9; ++k) nanos *= 10;
  f->nanos = static_cast<int32_t>(nanos);
  f->offset = 0;
  return ok;
}

bool ScanFields(std::string_view text, Fields* f) {
  // A failed attempt may leave some fields filled, so they are reset before the slower reading
  // starts.
  if (ScanUsual(text, f)) return true;
  *f = Fields();
  Scanner sc(text);
  if (!sc.Number(4, &f->year) || !sc.Take('-') || !sc.Number(2, &f->month) || !sc.Take('-') ||
      !sc.Number(2, &f->day)) {
    return false;
  }
  // The form with a space ends at the seconds, with no fraction or zone.
  if (sc.Take(' ')) {
    return sc.Number(2, &f->hour) && sc.Take(':') && sc.Number(2, &f->minute) && sc.Take(':') &&
           sc.Number(2, &f->second) && sc.AtEnd();
  }
  if (!sc.Take('T') || !sc.Number(2, &f->hour) || !sc.Take(':') || !sc.Number(2, &f->minute)) {
    return false;
  }
  if (sc.AtEnd()) return true;
  if (sc.Take('Z')) return sc.AtEnd();
  if (!sc.Take(':') || !sc.Number(2, &f->second)) return false;
  if (sc.AtEnd()) return true;
  int fraction_digits = 0;
  if (sc.Take('.')) {
    fraction_digits = sc.Fraction(&f->nanos);
    if (fraction_digits == 0) return false;
  }
  return ScanZone(sc, fraction_digits, &f->offset);
}

}  // namespace

DateTime DateTime::FromUnix(int64_t seconds, int64_t nanos, int32_t offset_seconds) {
  DateTime t;
  // Carries whole seconds over so that nanos ends in 0 to 999999999, negative input included: -1
  // becomes one second less and 999999999.
  seconds += FloorDiv(nanos, 1000000000);
  nanos -= FloorDiv(nanos, 1000000000) * 1000000000;
  t.seconds_ = seconds;
  t.nanos_ = static_cast<int32_t>(nanos);
  t.offset_ = offset_seconds;
  return t;
}

base::Result<DateTime> DateTime::Parse(std::string_view text) {
  if (text.empty()) return FromUnix(0);
  Fields f;
  if (!ScanFields(text, &f)) {
    return base::Errorf("invalid date-time %q", text);
  }
  // The month is tested before DaysIn uses it. A second of 60 is refused.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > DaysIn(f.year, f.month) || f.hour > 23 ||
      f.minute > 59 || f.second > 59) {
    return base::Errorf("invalid date-time %q: a field is out of range", text);
  }
  const int64_t local = DaysFromCivil(f.year, f.month, f.day) * kSecondsPerDay + f.hour * 3600 +
                        f.minute * 60 + f.second;
  // The fields are local time, so the offset is subtracted: 15:04:05 at +07:00 is 08:04:05 UTC.
  return FromUnix(local - f.offset, f.nanos, f.offset);
}

std::string DateTime::String() const {
  // Seconds of the local clock; far beyond any calendar use, the sum saturates.
  int64_t local = 0;
  if (__builtin_add_overflow(seconds_, static_cast<int64_t>(offset_), &local)) {
    local = seconds_ < 0 ? INT64_MIN : INT64_MAX;
  }
  const int64_t days = FloorDiv(local, kSecondsPerDay);
  // Because the days are rounded down, this stays within 0 to 86399 before 1970 too.
  const int64_t rest = local - days * kSecondsPerDay;
  int64_t year = 0;
  int month = 0, day = 0;
  CivilFromDays(days, &year, &month, &day);

  std::string out;
  // The length of the text with a four-digit year and a numeric zone.
  out.reserve(29);
  if (year < 0) {
    out += '-';
    AppendPadded(out, -year, 4);
  } else {
    AppendPadded(out, year, 4);
  }
  out += '-';
  AppendPadded(out, month, 2);
  out += '-';
  AppendPadded(out, day, 2);
  out += 'T';
  AppendPadded(out, rest / 3600, 2);
  out += ':';
  AppendPadded(out, rest / 60 % 60, 2);
  out += ':';
  AppendPadded(out, rest % 60, 2);
  out += '.';
  AppendPadded(out, nanos_ / 1000000, 3);
  if (offset_ == 0) {
    out += 'Z';
  } else {
    // An offset of 19800 seconds is 330 minutes, written "+05:30".
    int minutes = offset_ / 60;
    out += minutes < 0 ? '-' : '+';
    if (minutes < 0) minutes = -minutes;
    AppendPadded(out, minutes / 60, 2);
    out += ':';
    AppendPadded(out, minutes % 60, 2);
  }
  return out;
}

}  // namespace veltorune::openapi
