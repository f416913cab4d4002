// The process logger: one line per message on stderr, the level a prefix of the message
// ("[INFO] configuring veltorune provider"). Lines below the level that TF_LOG_PROVIDER, else
// TF_LOG, asks for are dropped; [DEBUG] and [TRACE] lines need debug or trace.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/format.h"

namespace veltorune::base {

enum class LogLevel { kTrace = 0, kDebug, kInfo, kWarn, kError, kOff };

// The level a line carries by its prefix; a line without a known prefix counts as kInfo.
LogLevel LineLevel(std::string_view line);

// The threshold now in force (read from the environment once, or as set for tests).
LogLevel LogThreshold();
bool DebugLogEnabled();  // threshold at debug or trace

// Writes `line` (a line end is added) when its level passes the threshold.
void LogPrint(std::string_view line);

// Whether a line made from `format` is dropped whatever its arguments: the format opens with
// a level prefix of its own (no argument can change it) that does not pass the threshold.
bool DroppedByPrefix(std::string_view format);

// A line that is dropped is never formatted.
template <class... A>
void Logf(std::string_view format, const A&... args) {
  if (DroppedByPrefix(format)) return;
  LogPrint(Sprintf(format, args...));
}

// Tests: re-read the environment, or send lines somewhere else (null restores stderr).
void ReloadLogThreshold();
void SetLogSinkForTesting(std::function<void(std::string_view)> sink);

}  // namespace veltorune::base
