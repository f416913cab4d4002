// Helpers for tests that take the built provider through whole lifecycles against the fake API
// (the Terraform CLI, tfmini, Terraform's call sequence): configuration text, the provider's
// settings for a fake in the environment, and the write requests the API saw.
//
//   env = ProviderEnvironment(*fake, "s1");
//   const int64_t seq = LastSeq(*fake);
//   ... apply ...
//   EXPECT_EQ(WriteRequests(*fake, seq), std::vector<std::string>{"PUT /workload/v1/..."});
//
// Header only: it needs the fake's client library and GoogleTest, nothing else.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test/fake_api/fake_api.h"

namespace veltorune::endtoend {

// An environment change: a value sets the variable, nullopt removes it.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `text` with its first `from` replaced by `to`; a `from` that is not there fails the test, so
// that an edited example cannot turn a planned change into none.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The example workload configuration `example` with a security context (with capabilities) on
// its first container and a container runtime environment with a security context of its own.
// Applying it and then `example` again adds those blocks and removes them.
inline std::string WithSecurityBlocks(const std::string& example) {
  const std::string with_context =
      Replace(example, "    volume_mount {\n", R"(    security_context {
      run_as_user = "1000"
      capabilities {
        drop = ["ALL"]
      }
    }

    volume_mount {
)");
  return Replace(with_context, "  volume_claim {\n", R"(  container_runtime_environment {
    termination_grace_period_seconds = 30
    security_context {
      sysctl = { "net.core.somaxconn" = "1024" }
    }
    dns {
      resolver_config {
        nameservers = ["1.1.1.1"]
      }
    }
  }

  volume_claim {
)");
}

// The provider's settings for `fake` as environment variables, the fake's authority trusted, and
// no log level inherited from the caller's environment.
inline std::vector<EnvChange> ProviderEnvironment(const fake_api::FakeApi& fake,
                                                  const std::string& stack_id) {
  return {
      {"SSL_CERT_FILE", fake.ca_file()},         {"VELTORUNE_BASE_URL", fake.base_url()},
      {"VELTORUNE_CLIENT_ID", fake.client_id()}, {"VELTORUNE_CLIENT_SECRET", fake.client_secret()},
      {"VELTORUNE_STACK_ID", stack_id},          {"TF_LOG", std::nullopt},
      {"TF_LOG_PROVIDER", std::nullopt}};
}

// The environment in which the Terraform CLI runs the provider built in `provider_dir` through
// dev_overrides, without `terraform init`, and never reaches the network: nothing of the
// caller's TF_ settings, a CLI configuration that holds only the override, HOME and the plugin
// cache made below `dir`, the update check off, any proxied connection sent to a closed port.
inline std::vector<EnvChange> TerraformCliEnvironment(const std::string& dir,
                                                      const std::string& provider_dir) {
  std::vector<EnvChange> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    if (entry.starts_with("TF_")) env.emplace_back(entry.substr(0, entry.find('=')), std::nullopt);
  }
  const std::string home = dir + "/home", cache = dir + "/plugin-cache";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(cache);
  const std::string cli_config = dir + "/cli.tfrc";
  std::ofstream(cli_config) << "disable_checkpoint = true\n"
                               "provider_installation {\n"
                               "  dev_overrides {\n"
                               "    \"registry.terraform.io/veltorune/veltorune\" = \""
                            << provider_dir << "\"\n  }\n}\n";
  env.insert(env.end(), {{"HOME", home},
                         {"TF_CLI_CONFIG_FILE", cli_config},
                         {"TF_PLUGIN_CACHE_DIR", cache},
                         {"TF_IN_AUTOMATION", "1"},
                         {"CHECKPOINT_DISABLE", "1"},
                         {"HTTPS_PROXY", "http://127.0.0.1:9"},
                         {"HTTP_PROXY", "http://127.0.0.1:9"},
                         {"NO_PROXY", "127.0.0.1"},
                         {"https_proxy", std::nullopt},
                         {"http_proxy", std::nullopt},
                         {"no_proxy", std::nullopt}});
  return env;
}

// The write requests to one API (by default the workload API) after journal entry `since`, as
// "METHOD path".
inline std::vector<std::string> WriteRequests(const fake_api::FakeApi& fake, int64_t since,
                                              const std::string& api_prefix = "/workload/") {
  std::vector<std::string> out;
  for (const auto& e : fake.Journal(since)) {
    if (e.method != "GET" && e.path.starts_with(api_prefix)) {
      out.push_back(e.method + " " + e.path);
    }
  }
  return out;
}

// The sequence number of the journal's last entry, 0 while it is empty.
inline int64_t LastSeq(const fake_api::FakeApi& fake) {
  const auto journal = fake.Journal();
  return journal.empty() ? 0 : journal.back().seq;
}

}  // namespace veltorune::endtoend
