// Configuration: every check's text in its order, for settings in the configuration and through
// environment variables; the forms of base_url; credential files and "~"; what a successful
// configuration builds, and that it sends nothing.
#include "provider/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "http/logging_transport.h"
#include "http/testing/tls_server.h"
#include "openapi/runtime.h"
#include "provider/provider.h"
#include "provider/testing/configure.h"
#include "provider/user_agent_transport.h"
#include "sdk/testing/resource_data.h"

namespace veltorune::provider {
namespace {

using testing::Configure;
using testing::Failure;
using testing::Outcome;
using testing::ScopedEnv;

const std::string kPrefix = "unable to validate configuration: ";

TEST(ConfigureTest, ChecksInOrder) {
  const std::string kNoCredentials =
      "must provide either an access_token or a client_id and client_secret";
  const std::string kBoth =
      "must not use the client_id or client_secret option with the access_token option";
  const std::string kPair = "must provide both a client_id and client_secret to authenticate";
  const std::string kNoStack = "must provide a stack to create resources in";
  struct Case {
    const char* name;
    sdk::AnyMap settings;
    std::vector<std::pair<std::string, std::string>> env;
    std::string want;  // text after the prefix; "" for success
  };
  const sdk::AnyMap kPairAndStack = {{"client_id", "id"}, {"client_secret", "s"}};
  const Case cases[] = {
      {"nothing at all reports the credentials only", {}, {}, kNoCredentials},
      {"empty variables count as unset",
       {{"stack_id", "st"}},
       {{"VELTORUNE_CLIENT_ID", ""}, {"VELTORUNE_CLIENT_SECRET", ""}},
       kNoCredentials},
      {"empty settings count as unset",
       {{"client_id", ""}, {"client_secret", ""}, {"access_token", ""}, {"stack_id", "st"}},
       {},
       kNoCredentials},
      {"token and client ID", {{"access_token", "t"}, {"client_id", "id"}}, {}, kBoth},
      {"token and client secret", {{"access_token", "t"}, {"client_secret", "s"}}, {}, kBoth},
      {"token and a client ID from the environment",
       {{"access_token", "t"}, {"stack_id", "st"}},
       {{"VELTORUNE_CLIENT_ID", "id"}},
       kBoth},
      {"token and a client secret from the environment",
       {{"access_token", "t"}, {"stack_id", "st"}},
       {{"VELTORUNE_CLIENT_SECRET", "s"}},
       kBoth},
      {"client ID alone", {{"client_id", "id"}, {"stack_id", "st"}}, {}, kPair},
      {"client secret alone", {{"client_secret", "s"}, {"stack_id", "st"}}, {}, kPair},
      {"client secret from the environment alone",
       {{"stack_id", "st"}},
       {{"VELTORUNE_CLIENT_SECRET", "s"}},
       kPair},
      {"the base URL comes before the stack",
       {{"access_token", "t"}, {"base_url", "ftp://h.example"}},
       {},
       "invalid base_url option, must be a valid URL that begins with http:// or https://"},
      {"no stack", kPairAndStack, {}, kNoStack},
      {"an empty stack variable is no stack",
       kPairAndStack,
       {{"VELTORUNE_STACK_ID", ""}},
       kNoStack},
      {"everything from the environment",
       {},
       {{"VELTORUNE_CLIENT_ID", "id"},
        {"VELTORUNE_CLIENT_SECRET", "s"},
        {"VELTORUNE_STACK_ID", "st"},
        {"VELTORUNE_BASE_URL", "https://env.example"}},
       ""},
      {"a fixed token", {{"access_token", "t"}, {"stack_id", "st"}}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env(c.env);
    const std::string got = Failure(Configure(c.settings));
    EXPECT_EQ(got, c.want.empty() ? "" : kPrefix + c.want);
  }
}

TEST(ConfigureTest, SettingsWinOverTheEnvironment) {
  ScopedEnv env({{"VELTORUNE_CLIENT_ID", "env-id"},
                 {"VELTORUNE_CLIENT_SECRET", "env-secret"},
                 {"VELTORUNE_STACK_ID", "env-stack"},
                 {"VELTORUNE_BASE_URL", "https://env.example"}});
  Outcome o = Configure({{"client_id", "id"},
                         {"client_secret", "secret"},
                         {"stack_id", "stack"},
                         {"base_url", "https://api.example"}});
  ASSERT_EQ(Failure(o), "");
  EXPECT_EQ(o.config->ClientID, "id");
  EXPECT_EQ(o.config->ClientSecret, "secret");
  EXPECT_EQ(o.config->StackID, "stack");
  EXPECT_EQ(o.config->BaseURL, "api.example");
  EXPECT_EQ(o.config->AccessToken, "");
}

TEST(ConfigureTest, BaseURLForms) {
  struct Case {
    std::optional<std::string> base_url;  // nullopt: not in the configuration
    std::optional<std::string> env;       // VELTORUNE_BASE_URL
    std::string want_host;                // BaseURL afterwards; "" when configuration fails
    std::string want_error;               // the text after the prefix
  };
  const std::string kScheme =
      "invalid base_url option, must be a valid URL that begins with http:// or https://";
  const std::string kNoHost = "invalid base_url option, must be a valid URL";
  const std::string kSlash = "base_url must not end in a trailing slash";
  const std::string kParse = "failed to parse base_url as valid URL: ";
  const Case cases[] = {
      {std::nullopt, std::nullopt, "api.veltorune.com", ""},
      {std::nullopt, "", "api.veltorune.com", ""},
      {std::nullopt, "http://env.example:81", "env.example:81", ""},
      {"https://api.example", std::nullopt, "api.example", ""},
      {"HTTPS://API.Example", std::nullopt, "API.Example", ""},
      {"http://api.example", std::nullopt, "api.example", ""},
      {"https://api.example:8443", std::nullopt, "api.example:8443", ""},
      {"https://api.example/v1/base?x=1#top", std::nullopt, "api.example", ""},
      {"https://api.example?", std::nullopt, "api.example", ""},
      {"https://user:secret@api.example:9", std::nullopt, "api.example:9", ""},
      {"https://[::1]:8443", std::nullopt, "[::1]:8443", ""},
      {"https://[2001:db8::7]", std::nullopt, "[2001:db8::7]", ""},
      {"https://[fe80::1%25eth0]:1", std::nullopt, "[fe80::1%eth0]:1", ""},
      {"https://h%C3%A9.example", std::nullopt, "h\xC3\xA9.example", ""},
      {"https://api.example/", std::nullopt, "", kSlash},
      {"https://api.example/v1/", std::nullopt, "", kSlash},
      {"https://", std::nullopt, "", kSlash},
      {"", std::nullopt, "", kScheme},
      {"api.example", std::nullopt, "", kScheme},
      {"api.example:8443", std::nullopt, "", kScheme},
      {"ftp://api.example", std::nullopt, "", kScheme},
      {"https//api.example", std::nullopt, "", kScheme},
      {"https:api.example", std::nullopt, "", kNoHost},
      {"https:///path", std::nullopt, "", kNoHost},
      {"https://user@", std::nullopt, "", kNoHost},
      {"://api.example", std::nullopt, "",
       kParse + R"(parse "://api.example": missing protocol scheme)"},
      {"https://api.example:https", std::nullopt, "",
       kParse + R"(parse "https://api.example:https": invalid port ":https" after host)"},
      {"https://[::1", std::nullopt, "", kParse + R"(parse "https://[::1": missing ']' in host)"},
      {"https://[::1]x", std::nullopt, "",
       kParse + R"(parse "https://[::1]x": invalid port "x" after host)"},
      {"https://api example", std::nullopt, "",
       kParse + R"(parse "https://api example": invalid character " " in host name)"},
      {"https://api.example/%zz", std::nullopt, "",
       kParse + R"(parse "https://api.example/%zz": invalid URL escape "%zz")"},
      {"https://api.example/#%4", std::nullopt, "",
       kParse + R"(parse "https://api.example/#%4": invalid URL escape "%4")"},
      {"https://%41pi.example", std::nullopt, "",
       kParse + R"(parse "https://%41pi.example": invalid URL escape "%41")"},
      {"https://api.example\t", std::nullopt, "",
       kParse + R"(parse "https://api.example\t": net/url: invalid control character in URL)"},
      {"1http://api.example", std::nullopt, "",
       kParse + R"(parse "1http://api.example": first path segment in URL cannot contain colon)"},
      // User information is never quoted back.
      {"https://admin:hunter2@api.example:x", std::nullopt, "",
       kParse + R"(parse "https://xxxxx@api.example:x": invalid port ":x" after host)"},
      {"https://admin:hun%zzter2@api.example", std::nullopt, "",
       kParse + R"(parse "https://xxxxx@api.example": net/url: invalid userinfo)"},
      {"https://ad min:hunter2@api.example/p#f", std::nullopt, "",
       kParse + R"(parse "https://xxxxx@api.example/p": net/url: invalid userinfo)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base_url.value_or("(unset)") + " / env " + c.env.value_or("(unset)"));
    std::vector<std::pair<std::string, std::string>> vars;
    if (c.env) vars.emplace_back("VELTORUNE_BASE_URL", *c.env);
    ScopedEnv env(vars);
    sdk::AnyMap settings = {{"access_token", "t"}, {"stack_id", "st"}};
    if (c.base_url) settings["base_url"] = *c.base_url;
    Outcome o = Configure(settings);
    if (c.want_error.empty()) {
      ASSERT_EQ(Failure(o), "");
      EXPECT_EQ(o.config->BaseURL, c.want_host);
    } else {
      EXPECT_EQ(Failure(o), kPrefix + c.want_error);
    }
  }
}

// A temporary directory with files, removed afterwards.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vr-config-test-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string Write(const std::string& name, const std::string& contents) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << contents;
    return file;
  }
  std::string Mkdir(const std::string& name) const {
    const std::string dir = path_ + "/" + name;
    mkdir(dir.c_str(), 0700);
    return dir;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// HOME for the scope.
class ScopedHome {
 public:
  explicit ScopedHome(const char* home) {
    if (const char* v = getenv("HOME")) saved_ = v;
    if (home) {
      setenv("HOME", home, 1);
    } else {
      unsetenv("HOME");
    }
  }
  ~ScopedHome() {
    if (saved_) {
      setenv("HOME", saved_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(PathOrContentsReadTest, ValuesFilesAndHome) {
  TempDir dir;
  const std::string contents = "  secret\r\nwith lines\n\n";
  const std::string file = dir.Write("cred", contents);
  const std::string sub = dir.Mkdir("sub");
  dir.Write("sub/in-home", "from home\n");
  ScopedHome home(dir.path().c_str());
  struct Case {
    std::string in;
    std::string value;
    bool from_file;
    std::string error;
  };
  const Case cases[] = {
      {"", "", false, ""},
      {"plain-value", "plain-value", false, ""},
      {file, contents, true, ""},
      {dir.path() + "/no-such-file", dir.path() + "/no-such-file", false, ""},
      {sub, "", true, "read " + sub + ": is a directory"},
      {"~/sub/in-home", "from home\n", true, ""},
      {"~/sub/../cred", contents, true, ""},
      {"~/no-such-file", "~/no-such-file", false, ""},
      {"~", "", true, "read " + dir.path() + ": is a directory"},
      {"~root/x", "", true, "cannot expand user-specific home dir"},
      {"~x", "", true, "cannot expand user-specific home dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    PathOrContents got = pathOrContentsRead(c.in);
    EXPECT_EQ(got.value, c.value);
    EXPECT_EQ(got.from_file, c.from_file);
    EXPECT_EQ(base::ErrorText(got.error), c.error.empty() ? "<nil>" : c.error);
  }
}

TEST(PathOrContentsReadTest, WithoutHOMEThePasswordDatabaseGivesTheHomeDirectory) {
  ScopedHome home(nullptr);
  PathOrContents got = pathOrContentsRead("~");
  // The home directory of the password database exists: a directory cannot be read.
  ASSERT_NE(got.error, nullptr);
  EXPECT_EQ(got.error->Message().rfind("read /", 0), 0u) << got.error->Message();
  EXPECT_TRUE(got.from_file);
}

TEST(ConfigureTest, CredentialFiles) {
  TempDir dir;
  const std::string token_file = dir.Write("token", "tok-from-file\n");
  const std::string sub = dir.Mkdir("sub");
  ScopedHome home(dir.path().c_str());
  ScopedEnv env({});
  struct Case {
    sdk::AnyMap settings;
    std::string want;  // "" for success
  };
  const Case cases[] = {
      {{{"access_token", token_file}}, ""},
      {{{"access_token", sub}}, "error loading access_token: read " + sub + ": is a directory"},
      {{{"access_token", "~t"}},
       "error loading access_token: cannot expand user-specific home dir"},
      {{{"client_id", "~user/id"}, {"client_secret", "s"}},
       "error loading client_id: cannot expand user-specific home dir"},
      {{{"client_id", sub}, {"client_secret", sub}},
       "error loading client_id: read " + sub + ": is a directory"},
      {{{"client_id", "id"}, {"client_secret", "~/sub"}},
       "error loading client_secret: read " + sub + ": is a directory"},
      {{{"client_id", "~/no-such-id"}, {"client_secret", "~/no-such-secret"}}, ""},
  };
  for (const Case& c : cases) {
    sdk::AnyMap settings = c.settings;
    settings["stack_id"] = "st";
    SCOPED_TRACE(sdk::AnyMap(c.settings).begin()->second.String());
    Outcome o = Configure(settings);
    EXPECT_EQ(Failure(o), c.want.empty() ? "" : kPrefix + c.want);
  }
  // The settings keep what was configured; the token is the file's bytes, line end and all.
  Outcome o = Configure({{"access_token", token_file}, {"stack_id", "st"}});
  ASSERT_EQ(Failure(o), "");
  EXPECT_EQ(o.config->AccessToken, token_file);
  auto source = o.config->getTokenSource(base::Context::Background());
  ASSERT_TRUE(source.ok());
  auto token = (*source)->GetToken(base::Context::Background());
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(token->access_token, "tok-from-file\n");
  EXPECT_EQ(token->Type(), "Bearer");
  EXPECT_FALSE(token->expiry.has_value());
}

TEST(ConfigureTest, TheClientChainAndTheUserAgent) {
  ScopedEnv env({});
  auto p = Provider();
  p->SetTerraformVersion("1.8.4");
  sdk::ResourceData d = sdk::testing::TestResourceDataRaw(
      p->Schema,
      {{"access_token", "t"}, {"stack_id", "st"}, {"base_url", "http://h.example:8080/v2"}});
  auto [meta, diags] = p->ConfigureContextFunc(base::Context::Background(), d);
  ASSERT_TRUE(diags.empty());
  auto config = ConfigFromMeta(meta);
  ASSERT_TRUE(config.ok());
  const http::ClientPtr& client = (*config)->client;
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->timeout(), std::chrono::seconds(60));
  auto agent = std::dynamic_pointer_cast<UserAgentTransport>(client->transport());
  ASSERT_NE(agent, nullptr) << "the User-Agent step is outermost";
  EXPECT_EQ(
      agent->UserAgent(),
      "HashiCorp Terraform/1.8.4 (+https://www.terraform.io) terraform-provider-veltorune/dev "
      "(+https://registry.terraform.io/providers/veltorune/veltorune)");
  EXPECT_NE(std::dynamic_pointer_cast<http::LoggingTransport>(agent->parent()), nullptr);

  // The root clients send over the one runtime: https on the configured host and port, base
  // path "/", through the one client, with the default format registry.
  const auto& quorlane = (*config)->quorlane;
  ASSERT_NE(quorlane, nullptr);
  auto runtime = std::dynamic_pointer_cast<openapi::Runtime>(quorlane->Transport);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->host(), "h.example:8080");
  EXPECT_EQ(runtime->base_path(), "/");
  EXPECT_EQ(runtime->schemes(), std::vector<std::string>{"https"});
  EXPECT_EQ(runtime->client(), client);
  const auto& networking = (*config)->quorlaneNetworking;
  ASSERT_NE(networking, nullptr);
  EXPECT_EQ(networking->Transport, quorlane->Transport);
  auto* policies =
      dynamic_cast<ipam_client::network_policies::Client*>(networking->NetworkPolicies.get());
  auto* vpc = dynamic_cast<ipam_client::virtual_private_cloud::Client*>(
      networking->VirtualPrivateCloud.get());
  ASSERT_TRUE(policies != nullptr && vpc != nullptr);
  EXPECT_EQ(policies->transport(), quorlane->Transport);
  EXPECT_EQ(vpc->transport(), quorlane->Transport);
  EXPECT_EQ(vpc->formats(), &openapi::FormatRegistry::Default());
}

TEST(ConfigureTest, ResourceCallbacksWithoutAConfigGetAnError) {
  auto config = ConfigFromMeta(sdk::Meta());
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error()->Message(),
            "the VeltoRune provider is not configured: no provider configuration reached this "
            "resource operation");
  EXPECT_FALSE(ConfigFromMeta(sdk::Meta::Of(std::make_shared<std::string>("other"))).ok());
}

TEST(ConfigureTest, ASuccessfulConfigurationSendsNothing) {
  http::testing::TestPKI pki;
  http::testing::TlsServer server(pki);
  std::atomic<int> requests{0};
  server.server().Post(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.status = 500;
  });
  server.Start();
  ScopedEnv env({});
  Outcome o = Configure({{"client_id", "id"},
                         {"client_secret", "secret"},
                         {"stack_id", "st"},
                         {"base_url", server.base_url()}});
  ASSERT_EQ(Failure(o), "");
  EXPECT_EQ(o.config->BaseURL, "127.0.0.1:" + std::to_string(server.port()));
  server.Stop();
  EXPECT_EQ(requests.load(), 0);
  EXPECT_EQ(server.handshakes(), 0);
}

}  // namespace
}  // namespace veltorune::provider
