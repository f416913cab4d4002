// Wire-level helpers of the fake VeltoRune API server: percent decoding, query and form parsing,
// base64, UTF-8 checks, RFC 3339 date-times and the status record bodies of error answers.
// Self-contained on purpose: the fake shares no code with the provider.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltorune::fake_api {

using Clock = std::chrono::system_clock;
using Params = std::vector<std::pair<std::string, std::string>>;

// Decodes %XX escapes (and '+' as a blank when `plus_as_space`); nullopt on a broken escape.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_as_space);

// Splits "a=1&b=2" into decoded pairs in order; nullopt on a broken escape.
std::optional<Params> ParseForm(std::string_view text, bool plus_as_space);

// First value of `key`, if any.
std::optional<std::string> FindParam(const Params& params, std::string_view key);

std::string Base64Encode(std::string_view bytes);
// Standard alphabet with padding only; nullopt otherwise.
std::optional<std::string> Base64Decode(std::string_view text);

bool ValidUtf8(std::string_view text);
bool EqualsFold(std::string_view a, std::string_view b);
// Whether a Content-Type value names `media_type`, parameters such as charset aside.
bool IsMediaType(std::string_view content_type, std::string_view media_type);

// RFC 3339 with exactly three fractional digits, in UTC ("Z").
std::string FormatTime(Clock::time_point t);
// RFC 3339: date "T" time, optional fraction, "Z" or a signed hh:mm offset.
std::optional<Clock::time_point> ParseTime(std::string_view text);

// The gRPC-style code that the platform's status records carry for an HTTP status.
int GrpcCodeForStatus(int http_status);

struct FieldViolation {
  std::string field;
  std::string description;
};

// A status record: code, message, then the details (request information, bad request). The code
// follows the HTTP status unless `code` is given.
std::string StatusRecordBody(int http_status, std::string_view message, std::string_view request_id,
                             const std::vector<FieldViolation>& violations = {}, int code = -1);

}  // namespace veltorune::fake_api
