/*
 * Filters log lines by the level prefix they open with and writes the rest to stderr, or to a sink
 * set by tests. The threshold is worked out from the environment on first use and kept in an
 * atomic until a reload clears it. LogPrint holds the mutex while it calls the sink, so a sink
 * must not log a line itself.
 */
#include "base/log.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace veltorune::base {
namespace {

std::mutex g_mu;
std::function<void(std::string_view)> g_sink;  // guarded by g_mu
// -1 means not read yet; real levels start at 0.
std::atomic<int> g_threshold{-1};

// Only a is upper-cased, so b must come in capitals: "debug" matches "DEBUG".
bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

LogLevel ThresholdFromEnv() {
  const char* v = std::getenv("TF_LOG_PROVIDER");
  if (v == nullptr || *v == '\0') v = std::getenv("TF_LOG");
  if (v == nullptr || *v == '\0') return LogLevel::kInfo;
  const std::string_view s(v);
  if (EqualsFold(s, "TRACE") || EqualsFold(s, "JSON")) return LogLevel::kTrace;
  if (EqualsFold(s, "DEBUG")) return LogLevel::kDebug;
  if (EqualsFold(s, "INFO")) return LogLevel::kInfo;
  if (EqualsFold(s, "WARN")) return LogLevel::kWarn;
  if (EqualsFold(s, "ERROR")) return LogLevel::kError;
  if (EqualsFold(s, "OFF")) return LogLevel::kOff;
  return LogLevel::kTrace;  // any other value turns logging fully on, as Terraform reads it
}

struct Prefix {
  std::string_view text;
  LogLevel level;
};
// The closing bracket keeps "[WARN]" from matching "[WARNING]", so the order of entries does not
// matter.
constexpr Prefix kPrefixes[] = {
    {"[TRACE]", LogLevel::kTrace}, {"[DEBUG]", LogLevel::kDebug},  {"[INFO]", LogLevel::kInfo},
    {"[WARN]", LogLevel::kWarn},   {"[WARNING]", LogLevel::kWarn}, {"[ERROR]", LogLevel::kError},
};

// The prefix `line` opens with, or null.
const Prefix* PrefixOf(std::string_view line) {
  for (const auto& p : kPrefixes) {
    if (line.starts_with(p.text)) return &p;
  }
  return nullptr;
}

}  // namespace

LogLevel LineLevel(std::string_view line) {
  const Prefix* p = PrefixOf(line);
  return p != nullptr ? p->level : LogLevel::kInfo;
}

bool DroppedByPrefix(std::string_view format) {
  // The prefixes hold no '%', so the formatted line opens with the same one.
  const Prefix* p = PrefixOf(format);
  // A format without a prefix, such as "%s", passes here, since an argument may bring one;
  // LogPrint judges the finished line.
  return p != nullptr && p->level < LogThreshold();
}

LogLevel LogThreshold() {
  int t = g_threshold.load(std::memory_order_relaxed);
  // Threads may race to fill this; no other data hangs on the value, so relaxed order is enough.
  if (t < 0) {
    t = static_cast<int>(ThresholdFromEnv());
    g_threshold.store(t, std::memory_order_relaxed);
  }
  return static_cast<LogLevel>(t);
}

bool DebugLogEnabled() { return LogThreshold() <= LogLevel::kDebug; }

void ReloadLogThreshold() { g_threshold.store(-1); }

void SetLogSinkForTesting(std::function<void(std::string_view)> sink) {
  std::lock_guard lock(g_mu);
  g_sink = std::move(sink);
}

void LogPrint(std::string_view line) {
  if (LineLevel(line) < LogThreshold()) return;
  std::string out(line);
  if (out.empty() || out.back() != '\n') out += '\n';
  std::lock_guard lock(g_mu);
  if (g_sink) {
    g_sink(out);
    return;
  }
  // One write per line so that lines from several threads never interleave.
  const char* p = out.data();
  size_t left = out.size();
  // write may take part of the line, so the loop goes on after the bytes taken.
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace veltorune::base
