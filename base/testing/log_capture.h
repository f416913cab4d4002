// Test support: what the process logger writes while a LogCapture lives, instead of stderr,
// at the level that the given TF_LOG value asks for (TF_LOG_PROVIDER cleared), or at the level
// in force when none is given. The environment and the logger are restored afterwards.
#pragma once

#include <stdlib.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace veltorune::base::testing {

class LogCapture {
 public:
  explicit LogCapture(const char* tf_log = nullptr) : tf_log_(tf_log != nullptr) {
    if (tf_log_) {
      Save("TF_LOG", tf_log_saved_);
      Save("TF_LOG_PROVIDER", provider_saved_);
      setenv("TF_LOG", tf_log, 1);
      unsetenv("TF_LOG_PROVIDER");
      ReloadLogThreshold();
    }
    SetLogSinkForTesting([this](std::string_view s) {
      std::lock_guard lock(mu_);
      text_ += s;
    });
  }
  ~LogCapture() {
    SetLogSinkForTesting(nullptr);
    if (tf_log_) {
      Restore("TF_LOG", tf_log_saved_);
      Restore("TF_LOG_PROVIDER", provider_saved_);
      ReloadLogThreshold();
    }
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything written, line ends included.
  std::string text() {
    std::lock_guard lock(mu_);
    return text_;
  }
  // The lines written, without their line ends.
  std::vector<std::string> lines() {
    const std::string all = text();
    std::vector<std::string> out;
    for (size_t start = 0; start < all.size();) {
      size_t nl = all.find('\n', start);
      if (nl == std::string::npos) nl = all.size();
      out.push_back(all.substr(start, nl - start));
      start = nl + 1;
    }
    return out;
  }

 private:
  static void Save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = getenv(name)) slot = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      setenv(name, slot->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  const bool tf_log_;
  std::optional<std::string> tf_log_saved_, provider_saved_;
  std::mutex mu_;
  std::string text_;
};

}  // namespace veltorune::base::testing
