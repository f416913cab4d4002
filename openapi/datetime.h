// DateTime: an instant together with the zone offset it was given, as API records hold
// date-times. Written as "2006-01-02T15:04:05.000Z07:00" text: exactly three fractional digits
// (further ones dropped, not rounded), "Z" for a zero offset, in the offset the value carries.
// The zero value is 0001-01-01T00:00:00Z.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/result.h"

namespace veltorune::openapi {

class DateTime {
 public:
  DateTime() = default;  // the zero date-time

  // `seconds` since 1970-01-01T00:00:00Z; the offset east of UTC in seconds.
  static DateTime FromUnix(int64_t seconds, int64_t nanos = 0, int32_t offset_seconds = 0);

  // Reads the text forms that API bodies carry:
  //   2006-01-02T15:04:05[.fraction](Z|+07:00)      any number of fractional digits
  //   2006-01-02T15:04:05.000(Z|+0700)               exactly three or six fractional digits
  //   2006-01-02T15:04:05, 2006-01-02T15:04, 2006-01-02T15:04Z, 2006-01-02 15:04:05   as UTC
  // and the empty text as 1970-01-01T00:00:00Z. Anything else is an error.
  static base::Result<DateTime> Parse(std::string_view text);

  std::string String() const;
  bool IsZero() const { return seconds_ == kZeroSeconds && nanos_ == 0; }

  int64_t UnixSeconds() const { return seconds_; }
  int32_t Nanos() const { return nanos_; }
  int32_t OffsetSeconds() const { return offset_; }

  // The same instant in the same offset.
  friend bool operator==(const DateTime&, const DateTime&) = default;

  friend void AppendFormat(std::string& out, const DateTime& t, const base::FormatSpec&) {
    out += t.String();
  }

 private:
  static constexpr int64_t kZeroSeconds = -62135596800;  // 0001-01-01T00:00:00Z

  int64_t seconds_ = kZeroSeconds;
  int32_t nanos_ = 0;
  int32_t offset_ = 0;
};

}  // namespace veltorune::openapi
