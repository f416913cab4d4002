// The built provider binary, launched as Terraform launches it: GetSchema shows the five
// settings with their sensitivity and no data sources; Configure refuses bad settings (written
// or from the plugin's environment) with the one diagnostic "unable to validate configuration:
// ..." and accepts good ones. Then the same refusal with a real .tf file through tfmini.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/codec.h"
#include "sdk/value.h"
#include "test/protocol/plugin_client.h"

namespace veltorune::provider {
namespace {

using plugintest::EnvChange;
using plugintest::PluginProcess;
using sdk::Type;
using sdk::Value;

constexpr const char* kBinary = VELTORUNE_PROVIDER_BINARY;
constexpr const char* kTfmini = VELTORUNE_TFMINI;
// In the order the schema must list them. The same list builds the object type that Configure's
// input is encoded with, so the two cannot drift apart.
constexpr const char* kNames[] = {"access_token", "base_url", "client_id", "client_secret",
                                  "stack_id"};

// The plugin's environment without the provider's variables and log levels, plus `set`.
std::vector<EnvChange> Env(std::vector<std::pair<std::string, std::string>> set = {}) {
  // The removals come first and the values of `set` after them, so a variable on both lists ends
  // up set: Env({{"VELTORUNE_CLIENT_ID", "id"}}) holds six removals and then the new value as the
  // seventh entry.
  std::vector<EnvChange> env;
  for (const char* v : {"VELTORUNE_CLIENT_ID", "VELTORUNE_CLIENT_SECRET", "VELTORUNE_STACK_ID",
                        "VELTORUNE_BASE_URL", "TF_LOG", "TF_LOG_PROVIDER"}) {
    env.emplace_back(v, std::nullopt);
  }
  for (auto& [name, value] : set) env.emplace_back(name, value);
  return env;
}

// Gives null after a recorded failure, so each test asserts the pointer before using it.
std::unique_ptr<PluginProcess> MustLaunch(const std::vector<EnvChange>& env) {
  PluginProcess::Options o;
  o.binary = kBinary;
  o.env = env;
  auto p = PluginProcess::Launch(o);
  EXPECT_TRUE(p.ok()) << base::ErrorText(p.error());
  return p.ok() ? std::move(*p) : nullptr;
}

TEST(ProviderBinaryTest, GetSchemaShowsTheFiveSettings) {
  auto p = MustLaunch(Env());
  ASSERT_NE(p, nullptr);
  grpc::ClientContext ctx;
  tfplugin5::GetProviderSchema::Response schema;
  ASSERT_TRUE(p->provider().GetSchema(&ctx, {}, &schema).ok());
  EXPECT_EQ(schema.diagnostics_size(), 0);
  EXPECT_EQ(schema.data_source_schemas_size(), 0);
  const auto& block = schema.provider().block();
  EXPECT_EQ(block.block_types_size(), 0);
  // Guards the indexing of kNames in the loop: a sixth attribute would otherwise read past its
  // end.
  ASSERT_EQ(block.attributes_size(), 5);
  for (int i = 0; i < block.attributes_size(); ++i) {
    const auto& a = block.attributes(i);
    SCOPED_TRACE(a.name());
    EXPECT_EQ(a.name(), kNames[i]);
    EXPECT_EQ(a.type(), "\"string\"");
    EXPECT_TRUE(a.optional());
    EXPECT_FALSE(a.required());
    EXPECT_FALSE(a.computed());
    EXPECT_EQ(a.description(), "");
    // client_id counts as sensitive along with the two real secrets; base_url and stack_id must
    // stay readable in plans.
    const bool secret =
        a.name() == "access_token" || a.name() == "client_id" || a.name() == "client_secret";
    EXPECT_EQ(a.sensitive(), secret);
  }
  p->Shutdown();
}

Type SettingsType() {
  // Configure's input is encoded against the complete object type, so all five attributes belong
  // in it even when a test writes only one or two.
  sdk::AttributeTypes attrs;
  for (const char* name : kNames) attrs.emplace_back(name, Type::String());
  return Type::Object(attrs);
}

// The diagnostics of Configure for the written settings (the others null).
std::vector<tfplugin5::Diagnostic> ConfigureWith(
    PluginProcess& p, const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::pair<std::string, Value>> attrs;
  for (const auto& [name, value] : settings) attrs.emplace_back(name, Value::String(value));
  tfplugin5::Configure::Request req;
  req.set_terraform_version("1.15.2");
  req.mutable_config()->set_msgpack(sdk::EncodeMsgpack(Value::Object(SettingsType(), attrs)));
  tfplugin5::Configure::Response resp;
  grpc::ClientContext ctx;
  grpc::Status st = p.provider().Configure(&ctx, req, &resp);
  // Bad settings are reported as diagnostics inside a successful reply. A failed status therefore
  // means that the call itself broke, in the refusal cases too.
  EXPECT_TRUE(st.ok()) << st.error_message();
  return {resp.diagnostics().begin(), resp.diagnostics().end()};
}

// Whether the process has libcurl mapped.
bool MapsLibcurl(pid_t pid) {
  // The kernel lists each mapped file with its path here, so a shared library loaded at run time
  // shows up by name. A process that has ended gives no lines and so the answer false, which is
  // why callers must ask while it is still running.
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libcurl") != std::string::npos) return true;
  }
  return false;
}

TEST(ProviderBinaryTest, ConfigureGivesOneDiagnosticForBadSettings) {
  const std::string kPrefix = "unable to validate configuration: ";
  struct Case {
    // Each case gives two sources of settings: `env` goes to the plugin's process, `settings` into
    // the Configure request. The token case splits the conflict between them, which shows that
    // they are merged before they are checked.
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::pair<std::string, std::string>> settings;
    std::string want;  // "" for no diagnostic
  };
  const Case cases[] = {
      {"no settings",
       {},
       {},
       "must provide either an access_token or a client_id and client_secret"},
      {"a token and a client ID from the environment",
       {{"VELTORUNE_CLIENT_ID", "id"}},
       {{"access_token", "t"}, {"stack_id", "st"}},
       "must not use the client_id or client_secret option with the access_token option"},
      {"an empty base_url variable gives the built-in address",
       {{"VELTORUNE_BASE_URL", ""}},
       {{"access_token", "t"}, {"stack_id", "st"}},
       ""},
      {"a base_url with a trailing slash",
       {},
       {{"access_token", "t"}, {"stack_id", "st"}, {"base_url", "https://api.example/"}},
       "base_url must not end in a trailing slash"},
      {"no stack",
       {{"VELTORUNE_CLIENT_ID", "id"}, {"VELTORUNE_CLIENT_SECRET", "secret"}},
       {},
       "must provide a stack to create resources in"},
      {"everything from the environment",
       {{"VELTORUNE_CLIENT_ID", "id"},
        {"VELTORUNE_CLIENT_SECRET", "secret"},
        {"VELTORUNE_STACK_ID", "st"},
        {"VELTORUNE_BASE_URL", "http://127.0.0.1:9"}},
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new process for each case, since the environment is fixed at launch and nothing configured
    // earlier may carry over.
    auto p = MustLaunch(Env(c.env));
    ASSERT_NE(p, nullptr);
    auto diags = ConfigureWith(*p, c.settings);
    // Neither serving the schema nor configuring loads the HTTP library: only a request does.
    EXPECT_FALSE(MapsLibcurl(p->pid()));
    if (c.want.empty()) {
      // gtest evaluates the streamed message only when the check fails, that is, when diags has an
      // element, so front() is never called on an empty vector.
      EXPECT_TRUE(diags.empty()) << diags.front().summary();
    } else {
      // Exactly one: a setting that breaks several rules at once, as "no settings" does, still
      // gives a single message.
      ASSERT_EQ(diags.size(), 1u);
      EXPECT_EQ(diags[0].severity(), tfplugin5::Diagnostic::ERROR);
      EXPECT_EQ(diags[0].summary(), kPrefix + c.want);
      EXPECT_EQ(diags[0].detail(), "");
      EXPECT_FALSE(diags[0].has_attribute());
    }
    p->Shutdown();
    // Expected in every case, refused or accepted, and although Env removes TF_LOG and
    // TF_LOG_PROVIDER: the line depends on neither the outcome nor those variables.
    EXPECT_NE(p->Stderr().find("[INFO] configuring veltorune provider"), std::string::npos)
        << p->Stderr();
  }
}

TEST(ProviderBinaryTest, TfminiReportsTheConfigurationError) {
  if (std::string(kTfmini).empty()) GTEST_SKIP() << "VELTORUNE_TFMINI is not set";
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the six X
  // characters.
  char tmpl[] = "/tmp/vr-provider-binary-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/main.tf") << "provider \"veltorune\" {\n"
                                     "  access_token = \"t\"\n"
                                     "  client_id    = \"id\"\n"
                                     "}\n";
  // Clears the provider's variables here as well, so that the conflict comes from main.tf alone
  // and not from the shell that runs the tests.
  std::vector<EnvChange> env = Env();
  env.emplace_back("TFMINI_PROVIDER", kBinary);
  auto r = plugintest::RunProcess({kTfmini, "-chdir=" + dir, "plan"}, env);
  // Safe to do before the checks, because r already holds the exit status and all the output.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(r.status.code, 1) << r.out << r.err;
  // Searches stdout and stderr together, so the test does not care which of them tfmini prints
  // errors on.
  EXPECT_NE((r.out + r.err)
                .find("Error: unable to validate configuration: must not use the "
                      "client_id or client_secret option with the access_token option"),
            std::string::npos)
      << r.out << r.err;
}

}  // namespace
}  // namespace veltorune::provider
