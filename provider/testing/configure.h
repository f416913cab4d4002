// Test support for configuration: the provider's environment variables set for a scope (the
// others cleared), and configuration as the framework runs it for settings written in a
// configuration, with the one diagnostic of a failure.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "provider/config.h"
#include "provider/provider.h"
#include "sdk/testing/resource_data.h"

namespace veltorune::provider::testing {

inline constexpr const char* kProviderVariables[] = {
    "VELTORUNE_CLIENT_ID", "VELTORUNE_CLIENT_SECRET", "VELTORUNE_STACK_ID", "VELTORUNE_BASE_URL"};

// Sets the given variables for the scope and clears the provider's others; restores all after.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::vector<std::pair<std::string, std::string>>& set) {
    for (const char* name : kProviderVariables) Save(name), unsetenv(name);
    for (const auto& [name, value] : set) Save(name), setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Save(const std::string& name) {
    const char* v = getenv(name.c_str());
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Outcome {
  std::shared_ptr<Config> config;  // null when configuration failed
  sdk::diag::Diagnostics diags;
};

// Configures as the framework does: the settings as written, environment defaults applied.
inline Outcome Configure(const sdk::AnyMap& settings, const std::string& tf_version = "1.9.3") {
  auto p = Provider();
  sdk::ResourceData d = sdk::testing::TestResourceDataRaw(p->Schema, settings);
  auto [meta, diags] = configureProvider(base::Context::Background(), d, tf_version);
  return {meta.As<Config>(), diags};
}

// The one diagnostic of a failed configuration, or "" for a configured provider.
inline std::string Failure(const Outcome& o) {
  if (o.config) {
    EXPECT_TRUE(o.diags.empty());
    return "";
  }
  EXPECT_EQ(o.diags.size(), 1u);
  if (o.diags.empty()) return "(no diagnostic)";
  EXPECT_EQ(o.diags[0].Severity, sdk::diag::Error);
  EXPECT_EQ(o.diags[0].Detail, "");
  EXPECT_TRUE(o.diags[0].AttributePath.empty());
  return o.diags[0].Summary;
}

}  // namespace veltorune::provider::testing
