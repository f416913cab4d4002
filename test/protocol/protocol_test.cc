// The built provider binary, started as Terraform starts it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "sdk/serve/grpc_plugin.h"
#include "sdk/serve/grpc_tls.h"
#include "test/protocol/plugin_client.h"

namespace veltorune::plugintest {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The three program paths are macros that must come from the build; the code has no fallback for
// them. An empty VELTORUNE_TFMINI only skips the tfmini test.
constexpr const char* kBinary = VELTORUNE_PROVIDER_BINARY;
constexpr const char* kTfmini = VELTORUNE_TFMINI;
constexpr const char* kFakePlugin = VELTORUNE_FAKE_PLUGIN;
// The order matters: ExpectSchema compares the schema's attributes with this list position by
// position, so a new setting must go at its alphabetical place.
const char* const kSettings[] = {"access_token", "base_url", "client_id", "client_secret",
                                 "stack_id"};

// Each test has its own socket folder, so that leftovers are visible and attributable.
PluginProcess::Options Opts(const TempDir& dir, const char* binary = kBinary) {
  PluginProcess::Options o;
  o.binary = binary;
  o.env = {{"PLUGIN_UNIX_SOCKET_DIR", dir.path()}};
  return o;
}

// Returns null after recording a failure, because gtest's ASSERT macros cannot be used in a
// function that returns a value. Callers must check the pointer before they use it.
std::unique_ptr<PluginProcess> MustLaunch(const PluginProcess::Options& o) {
  auto p = PluginProcess::Launch(o);
  EXPECT_TRUE(p.ok()) << base::ErrorText(p.error());
  return p.ok() ? std::move(*p) : nullptr;
}

// Has to return void for the ASSERT macros. A failed ASSERT leaves only this function, so the
// calling test carries on and still shuts the plugin down.
void ExpectSchema(PluginProcess& p) {
  grpc::ClientContext ctx;
  tfplugin5::GetProviderSchema::Response schema;
  ASSERT_TRUE(p.provider().GetSchema(&ctx, {}, &schema).ok());
  EXPECT_EQ(schema.diagnostics_size(), 0);
  const auto& attrs = schema.provider().block().attributes();
  // A wrong count ends the function here, since the loop below would otherwise index past the end
  // of kSettings.
  ASSERT_EQ(attrs.size(), static_cast<int>(std::size(kSettings)));
  for (int i = 0; i < attrs.size(); i++) {
    EXPECT_EQ(attrs[i].name(), kSettings[i]);
    // The protocol carries an attribute's type as JSON, so a string type arrives with its quotes,
    // eight characters in all.
    EXPECT_EQ(attrs[i].type(), "\"string\"");
    EXPECT_TRUE(attrs[i].optional());
  }
}

// Shutdown as the plugin client does it; the process must then exit 0 by itself, soon.
void ExpectCleanShutdown(PluginProcess& p, const TempDir& dir) {
  // The order counts: the folder and stdout are looked at only after the process has ended,
  // because the socket may rightly exist while the plugin is still stopping.
  grpc::Status st = p.Shutdown();
  EXPECT_TRUE(st.ok()) << st.error_message();
  auto exit = p.WaitExit(milliseconds(2000));
  // Without an exit there is no status to read, so this must be an ASSERT: the next line
  // dereferences the optional.
  ASSERT_TRUE(exit.has_value()) << "the plugin did not exit after Shutdown";
  EXPECT_TRUE(exit->ok()) << "exit code " << exit->code << ", signal " << exit->signal
                          << "; stderr: " << p.Stderr();
  EXPECT_FALSE(fs::exists(p.handshake().address)) << "socket left behind";
  EXPECT_TRUE(dir.empty());
  EXPECT_EQ(p.StdoutAfterHandshake(), "") << "stdout is for the handshake only";
}

TEST(ProtocolTest, LaunchedAsTerraformDoes) {
  struct Case {
    const char* name;
    // nullopt stands for a host that does not send the version list at all, which differs from
    // sending an empty one.
    std::optional<std::string> versions;
    bool auto_mtls;
  } cases[] = {
      {"versions 5,6", "5,6", true},
      {"versions 6,5", "6,5", true},
      {"versions unset", std::nullopt, true},
      {"without AutoMTLS", "5,6", false},
  };
  // Whatever the order of the offered versions, and even with no offer, the plugin must announce
  // 5: "6,5" may not lead it to pick the first entry.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto o = Opts(dir);
    o.protocol_versions = c.versions;
    o.auto_mtls = c.auto_mtls;
    auto p = MustLaunch(o);
    // A failed launch is already recorded, so the loop goes on and the remaining cases still
    // report their own results.
    if (!p) continue;
    const Handshake& h = p->handshake();
    EXPECT_EQ(h.core_version, 1);
    EXPECT_EQ(h.app_version, 5);
    EXPECT_EQ(h.network, "unix");
    EXPECT_EQ(fs::path(h.address).parent_path(), dir.path());
    // rfind with position 0 can match only at the start, so this is a prefix test: "plugin123"
    // gives 0, "my-plugin" gives npos.
    EXPECT_EQ(fs::path(h.address).filename().string().rfind("plugin", 0), 0u);
    EXPECT_TRUE(fs::is_socket(h.address));
    // The handshake carries a server certificate exactly when AutoMTLS is on. With auto_mtls false
    // the right side is true, so the field must be empty.
    EXPECT_EQ(h.server_cert_der.empty(), !c.auto_mtls) << h.line;
    auto health = p->HealthCheck();
    ASSERT_TRUE(health.ok()) << base::ErrorText(health.error());
    EXPECT_EQ(*health, grpc::health::v1::HealthCheckResponse::SERVING);
    ExpectSchema(*p);
    ExpectCleanShutdown(*p, dir);
  }
}

TEST(ProtocolTest, RefusesToStartWithoutWhatTerraformProvides) {
  TempDir dir;
  // 110 characters are a legal folder name but already more than the 108 bytes Linux allows for a
  // whole socket path, so no file name inside this folder could fit.
  std::string long_dir = dir.path() + "/" + std::string(110, 'd');
  fs::create_directory(long_dir);
  const std::string cookie(sdk::kMagicCookieValue);
  struct Case {
    const char* name;
    std::vector<EnvChange> env;
    std::string stderr_has;
  } cases[] = {
      {"no cookie",
       {{"TF_PLUGIN_MAGIC_COOKIE", std::nullopt}},
       std::string(sdk::kStartedByHandMessage)},
      {"wrong cookie",
       {{"TF_PLUGIN_MAGIC_COOKIE", cookie + "x"}},
       std::string(sdk::kStartedByHandMessage)},
      {"unreadable client certificate",
       {{"TF_PLUGIN_MAGIC_COOKIE", cookie}, {"PLUGIN_CLIENT_CERT", "not a certificate"}},
       "PLUGIN_CLIENT_CERT holds no usable client certificate"},
      {"socket path too long",
       {{"TF_PLUGIN_MAGIC_COOKIE", cookie}, {"PLUGIN_UNIX_SOCKET_DIR", long_dir}},
       "too long for a Unix socket"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shared folder goes in front of the case's own changes. The last case names
    // PLUGIN_UNIX_SOCKET_DIR again and relies on its later entry, long_dir, being the one that
    // counts.
    c.env.insert(c.env.begin(), {"PLUGIN_UNIX_SOCKET_DIR", dir.path()});
    ProcessResult r = RunProcess({kBinary}, c.env, milliseconds(10000));
    EXPECT_TRUE(r.status.exited);
    EXPECT_EQ(r.status.code, 1);
    // The host reads the handshake from stdout, so a refusal must leave stdout untouched and
    // explain itself on stderr.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.stderr_has), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(long_dir));
  }
  // Started by hand, the message is all there is.
  ProcessResult r = RunProcess({kBinary}, {{"TF_PLUGIN_MAGIC_COOKIE", std::nullopt}});
  // This compares the whole of stderr, where the loop above only searched it, so a stray log line
  // before or after the message fails here.
  EXPECT_EQ(r.err, sdk::kStartedByHandMessage);
  // long_dir lives inside dir and must go first, or the emptiness check below would fail because
  // of the test's own folder.
  fs::remove(long_dir);
  EXPECT_TRUE(dir.empty()) << "no listener before the cookie check";
}

TEST(ProtocolTest, AnnouncesProtocolFiveEvenWhenNotOffered) {
  TempDir dir;
  auto o = Opts(dir);
  // The plugin has no version in common with this offer. It still announces 5 and leaves the
  // refusal to the client, whose error can then name the plugin's version.
  o.protocol_versions = "6";
  // Launch is called directly because failure is the expected result here, and MustLaunch would
  // record it as a test failure.
  auto p = PluginProcess::Launch(o);
  ASSERT_FALSE(p.ok());
  EXPECT_NE(
      base::ErrorText(p.error()).find("incompatible API version with plugin. Plugin version: 5"),
      std::string::npos)
      << base::ErrorText(p.error());
}

// The certificate's DER length differs from key to key, so a padded base64 field would fail
// on some launches only.
TEST(ProtocolTest, RepeatedLaunchesAllHandshakeAndStop) {
  // Base64 turns three bytes into four characters, so the remainder decides the padding: 0 needs
  // none, 1 would need two '=' and 2 would need one. The set shows which of these the run has met.
  std::set<size_t> der_lengths_mod3;
  for (int i = 0; i < 24; i++) {
    SCOPED_TRACE(i);
    TempDir dir;
    auto o = Opts(dir);
    // Alternating the order gives each of the two version lists twelve of the 24 launches.
    o.protocol_versions = i % 2 ? "5,6" : "6,5";
    auto p = MustLaunch(o);
    if (!p) continue;
    // Looks at the whole handshake line, not just the certificate field, so padding anywhere in it
    // is caught.
    EXPECT_EQ(p->handshake().line.find('='), std::string::npos) << p->handshake().line;
    der_lengths_mod3.insert(p->handshake().server_cert_der.size() % 3);
    ExpectSchema(*p);
    ExpectCleanShutdown(*p, dir);
  }
  // Printed and not asserted, because the lengths depend on randomly generated keys and a run may
  // not meet all three remainders.
  std::cout << "certificate DER lengths seen, mod 3: " << der_lengths_mod3.size() << " kinds\n";
}

TEST(ProtocolTest, AcceptsOnlyTheClientCertificateFromTheEnvironment) {
  TempDir dir;
  auto p = MustLaunch(Opts(dir));
  ASSERT_TRUE(p);
  // A well-formed certificate with its own matching key: the only thing wrong with it is that the
  // plugin was not told about it through its environment.
  auto other = sdk::GeneratePluginCertificate(sdk::CertificateKey::kP521);
  ASSERT_TRUE(other.ok());
  struct Case {
    const char* name;
    std::shared_ptr<grpc::ChannelCredentials> creds;
  } cases[] = {
      {"foreign client certificate", p->TlsCredentials(other->cert_pem, other->key_pem)},
      {"no client certificate", p->TlsCredentials("", "")},
      {"plaintext", grpc::InsecureChannelCredentials()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stub = grpc::health::v1::Health::NewStub(p->Dial(c.creds));
    grpc::ClientContext ctx;
    // A refused connection may show up as a failed call or as a channel that keeps trying, so the
    // deadline bounds each case to two seconds.
    ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(2));
    grpc::health::v1::HealthCheckResponse resp;
    EXPECT_FALSE(stub->Check(&ctx, {}, &resp).ok());
  }
  // The launching client must still be served after the three refused ones, which shows that a bad
  // connection does not bring the server down.
  EXPECT_TRUE(p->HealthCheck().ok());
  ExpectCleanShutdown(*p, dir);
}

TEST(ProtocolTest, IgnoresSigintAndStopsCleanlyOnSigterm) {
  TempDir dir;
  auto p = MustLaunch(Opts(dir));
  ASSERT_TRUE(p);
  // Ctrl-C in a terminal sends SIGINT to the whole foreground process group, plugins included. The
  // plugin has to outlive it so that its host can still finish calls and stop it in order.
  p->Signal(SIGINT);
  // Gives a wrongly handled signal time to end the process. The zero wait on the next line only
  // polls, so without this pause it could pass too early.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(p->WaitExit(milliseconds(0)).has_value()) << "SIGINT must be ignored";
  EXPECT_TRUE(p->HealthCheck().ok());
  p->Signal(SIGTERM);
  auto exit = p->WaitExit(milliseconds(2000));
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->ok());
  EXPECT_TRUE(dir.empty()) << "socket left behind";
}

TEST(ProtocolTest, ShutdownEndsAnOpenBrokerStream) {
  TempDir dir;
  auto p = MustLaunch(Opts(dir));
  ASSERT_TRUE(p);
  grpc::ClientContext ctx;
  plugin::Empty resp;
  // Goes to the controller stub directly and not through PluginProcess::Shutdown, which
  // ExpectCleanShutdown uses, so the client does nothing else to help the plugin finish.
  ASSERT_TRUE(p->controller().Shutdown(&ctx, {}, &resp).ok());  // the broker stream stays open
  auto exit = p->WaitExit(milliseconds(2000));
  ASSERT_TRUE(exit.has_value()) << "an open broker stream held the plugin up";
  EXPECT_TRUE(exit->ok());
  EXPECT_TRUE(dir.empty());
}

TEST(ProtocolTest, ServesConcurrentCallsAndLargeMessages) {
  TempDir dir;
  auto p = MustLaunch(Opts(dir));
  ASSERT_TRUE(p);
  std::vector<std::thread> threads;
  // The threads only count failures and the main thread asserts once. The counter is atomic
  // because all 16 threads may add to it, over 160 calls in total.
  std::atomic<int> failures{0};
  for (int i = 0; i < 16; i++) {
    threads.emplace_back([&] {
      for (int j = 0; j < 10; j++) {
        // A ClientContext serves one call only, so each round needs a fresh one.
        grpc::ClientContext ctx;
        tfplugin5::GetProviderSchema::Response schema;
        if (!p->provider().GetSchema(&ctx, {}, &schema).ok()) failures++;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);

  {
    // Far beyond gRPC's default 4 MiB receive limit.
    tfplugin5::ValidateResourceTypeConfig::Request req;
    req.set_type_name("veltorune_compute_workload");
    // 5 << 20 is 5,242,880 bytes against a default limit of 4,194,304. Only the gRPC status is
    // checked below: the point is that the message arrives, not what the plugin thinks of its
    // content.
    req.mutable_config()->set_msgpack(std::string(5 << 20, '\xc0'));
    tfplugin5::ValidateResourceTypeConfig::Response resp;
    grpc::ClientContext ctx;
    grpc::Status st = p->provider().ValidateResourceTypeConfig(&ctx, req, &resp);
    EXPECT_TRUE(st.ok()) << st.error_message();
  }
  ExpectCleanShutdown(*p, dir);
}

// An ApplyResourceChange of `type_name` on its own thread; its status once it ends.
class CallInFlight {
 public:
  // The call has a stub of its own on the plugin's channel, so that Shutdown may drop the
  // process's stubs while it runs.
  CallInFlight(PluginProcess& p, const std::string& type_name)
      : stub_(tfplugin5::Provider::NewStub(p.channel())) {
    // type_name is captured by value because callers pass string literals, and the temporary
    // string made from one dies when the constructor's expression ends. The thread starts in the
    // constructor's body, after all members exist, and holds `this`, so the object must stay at
    // one address.
    thread_ = std::thread([type_name, this] {
      grpc::ClientContext ctx;
      // Bounds Join, and with it the destructor: a plugin that never answers holds a test for 15
      // seconds at most.
      ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(15));
      tfplugin5::ApplyResourceChange::Request req;
      req.set_type_name(type_name);
      status_ = stub_->ApplyResourceChange(&ctx, req, &resp_);
    });
    std::this_thread::sleep_for(milliseconds(100));  // let it reach the plugin
  }
  // A std::thread destroyed while joinable ends the program, so an ASSERT that leaves a test early
  // needs this. Joining here also keeps stub_, status_ and resp_ alive until the thread is done
  // with them.
  ~CallInFlight() { Join(); }
  void Join() {
    // The check makes a second Join harmless, as when a test joins and the destructor follows.
    if (thread_.joinable()) thread_.join();
  }
  // The thread writes status_ and resp_ without a lock, so both may be read only after Join.
  const grpc::Status& status() const { return status_; }
  const tfplugin5::ApplyResourceChange::Response& response() const { return resp_; }

 private:
  std::unique_ptr<tfplugin5::Provider::Stub> stub_;
  std::thread thread_;
  grpc::Status status_;
  tfplugin5::ApplyResourceChange::Response resp_;
};

// As many applies in flight as Terraform runs at once: all of them wait at the same time, a
// small call is answered meanwhile, and Stop reaches every one.
TEST(ProtocolTest, StopReachesCallsInFlight) {
  TempDir dir;
  auto p = MustLaunch(Opts(dir, kFakePlugin));
  ASSERT_TRUE(p);
  {
    // Held by pointer so that the vector can grow without moving the objects their threads point
    // to. Each constructor sleeps 100 ms, so the ten take about a second, well inside their
    // 15-second deadlines.
    std::vector<std::unique_ptr<CallInFlight>> applies;
    for (int i = 0; i < 10; i++) {
      applies.push_back(std::make_unique<CallInFlight>(*p, "wait_for_stop"));
    }
    {
      grpc::ClientContext ctx;
      // If the waiting applies used up every thread the plugin serves calls with, this call would
      // fail at the deadline instead of hanging the test.
      ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
      tfplugin5::ValidateResourceTypeConfig::Response resp;
      grpc::Status st = p->provider().ValidateResourceTypeConfig(&ctx, {}, &resp);
      EXPECT_TRUE(st.ok()) << st.error_message();
    }
    grpc::ClientContext ctx;
    tfplugin5::Stop::Response resp;
    ASSERT_TRUE(p->provider().Stop(&ctx, {}, &resp).ok());
    EXPECT_EQ(resp.error(), "");
    for (auto& apply : applies) {
      apply->Join();
      // Stop must end the applies with a normal reply that carries a diagnostic, not with a broken
      // or cancelled call.
      EXPECT_TRUE(apply->status().ok()) << apply->status().error_message();
      ASSERT_EQ(apply->response().diagnostics_size(), 1);
      EXPECT_EQ(apply->response().diagnostics(0).summary(), "stopped");
    }
  }
  ExpectCleanShutdown(*p, dir);
}

TEST(ProtocolTest, ShutdownStopsCallsInFlight) {
  TempDir dir;
  auto p = MustLaunch(Opts(dir, kFakePlugin));
  ASSERT_TRUE(p);
  // Declared after p, so it is destroyed and joined before the process object goes away.
  CallInFlight apply(*p, "wait_for_stop");
  ASSERT_TRUE(p->Shutdown().ok());
  auto exit = p->WaitExit(milliseconds(2000));
  ASSERT_TRUE(exit.has_value()) << "a call in flight held the plugin up";
  EXPECT_TRUE(exit->ok());
  EXPECT_TRUE(dir.empty());
}

TEST(ProtocolTest, AStuckCallCannotKeepThePluginAlive) {
  TempDir dir;
  auto p = MustLaunch(Opts(dir, kFakePlugin));
  ASSERT_TRUE(p);
  CallInFlight apply(*p, "stuck");
  ASSERT_TRUE(p->Shutdown().ok());
  // Long enough for the plugin to give up on the call, yet below the call's own 15-second
  // deadline, so the exit cannot be owed to the client ending the call.
  auto exit = p->WaitExit(milliseconds(8000));
  ASSERT_TRUE(exit.has_value()) << "a stuck call kept the plugin alive";
  // The plugin has to end through its own exit with code 1; death by a signal would not count.
  EXPECT_TRUE(exit->exited);
  EXPECT_EQ(exit->code, 1);
  EXPECT_NE(p->Stderr().find("calls still running after shutdown"), std::string::npos);
  EXPECT_TRUE(dir.empty()) << "socket left behind";
}

// Whether the process `pid` (not our child) has ended: gone, or a zombie its parent has not
// reaped yet.
bool Ended(pid_t pid) {
  // The plugin is a child of the launcher script, so waitpid cannot be used on it and its state is
  // read from /proc.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  // The line reads like "4242 (name) S 1 ...". The name may itself contain parentheses, so the
  // last ')' is the one that ends it; the state letter follows after a space, and "4242 (a) b) Z
  // 1" still counts as ended.
  const size_t paren = text.rfind(')');
  return paren == std::string::npos || text.compare(paren, 3, ") Z") == 0;
}

// The process id the launcher wrote to `file` (waiting a little for the shell to write it).
int ReadPid(const std::string& file) {
  int pid = 0;
  // Up to 100 tries 10 ms apart, about one second. The shell creates the file before echo fills
  // it, so an empty file is retried like a missing one; the result is 0 if no id ever appears.
  for (int tries = 0; pid <= 0 && tries < 100; ++tries) {
    std::ifstream(file) >> pid;
    if (pid <= 0) std::this_thread::sleep_for(milliseconds(10));
  }
  return pid;
}

// Terraform killed with SIGKILL calls neither Stop nor Shutdown: the plugin must notice that its
// host is gone (its parent changes, or its stderr loses its reader), stop the call it is in,
// remove its socket and exit by itself. A shell stands in for Terraform: it starts the plugin
// with stderr on a FIFO that a `cat` of its own reads.
TEST(ProtocolTest, LeavesWhenTheHostIsGone) {
  struct Case {
    const char* name;
    const char* binary;
    bool kill_reader;  // end the stderr reader instead of the launching process
    bool call_in_flight;
  } cases[] = {
      {"launching process killed", kBinary, false, false},
      {"stderr reader gone, launcher alive", kBinary, true, false},
      {"launching process killed during a call", kFakePlugin, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two folders, so that the emptiness check on sockets sees only what the plugin leaves and not
    // the script, FIFO and id files in work.
    TempDir sockets, work;
    const std::string launcher = work.path() + "/launch.sh";
    // The stream is a temporary that closes at the end of this statement, which matters because
    // Linux refuses to execute a file still open for writing. In the script, both programs run in
    // the background since opening a FIFO blocks until its other end is open, and `wait` keeps the
    // shell alive as the plugin's parent.
    std::ofstream(launcher) << "#!/bin/sh\n"
                               "mkfifo \"$W/err\"\n"
                               "cat \"$W/err\" >/dev/null & echo $! >\"$W/reader.pid\"\n"
                               "\"$PLUGIN\" 2>\"$W/err\" & echo $! >\"$W/plugin.pid\"\n"
                               "wait\n";
    fs::permissions(launcher, fs::perms::owner_all);
    auto o = Opts(sockets, launcher.c_str());
    o.env.push_back({"W", work.path()});
    o.env.push_back({"PLUGIN", c.binary});
    auto p = MustLaunch(o);
    ASSERT_TRUE(p);
    const pid_t plugin = ReadPid(work.path() + "/plugin.pid");
    const pid_t reader = ReadPid(work.path() + "/reader.pid");
    ASSERT_GT(plugin, 0);
    ASSERT_GT(reader, 0);
    const std::string socket = p->handshake().address;
    ASSERT_TRUE(fs::is_socket(socket));
    // An optional lets the call be built in place, as its thread needs, and only for the case that
    // wants one.
    std::optional<CallInFlight> call;
    if (c.call_in_flight) call.emplace(*p, "wait_for_stop");
    if (c.kill_reader) {
      ASSERT_EQ(kill(reader, SIGKILL), 0);
    } else {
      // This signal reaches the shell only, since p launched the script. The plugin is the shell's
      // child: it keeps running and gets a new parent.
      p->Signal(SIGKILL);
      EXPECT_TRUE(p->WaitExit(milliseconds(2000)).has_value());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for both conditions, because the process and its socket need not disappear at the same
    // moment.
    while (!(Ended(plugin) && !fs::exists(socket)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_TRUE(Ended(plugin)) << "the plugin runs on without its host";
    EXPECT_FALSE(fs::exists(socket)) << "socket left behind";
    EXPECT_TRUE(sockets.empty());
    if (call) {
      call->Join();
      // An OK status shows that the plugin sent its answer before it exited, although its host was
      // already gone.
      ASSERT_TRUE(call->status().ok()) << call->status().error_message();
      ASSERT_EQ(call->response().diagnostics_size(), 1);
      EXPECT_EQ(call->response().diagnostics(0).summary(), "stopped");
    }
    // Cleanup for whatever is still running, so a failed case leaves no processes behind. The
    // results are ignored because some of the targets have usually ended by now.
    if (!Ended(plugin)) kill(plugin, SIGKILL);
    kill(reader, SIGKILL);
    p->Signal(SIGKILL);
  }
}

TEST(ProtocolTest, TfminiLoadsTheSchema) {
  if (std::string(kTfmini).empty()) GTEST_SKIP() << "VELTORUNE_TFMINI is not set";
  TempDir dir;
  ProcessResult r =
      RunProcess({kTfmini, "-chdir=" + dir.path(), "schema"}, {{"TFMINI_PROVIDER", kBinary}});
  ASSERT_TRUE(r.status.ok()) << r.out << r.err;
  auto doc = json::Parse(r.out);
  ASSERT_TRUE(doc.ok()) << r.out;
  const json::Value* schemas = doc->Find("provider_schemas");
  ASSERT_TRUE(schemas && schemas->is_object() && schemas->members().size() == 1) << r.out;
  // The only provider is taken by position, so the test does not depend on the key tfmini files it
  // under.
  const json::Value* attrs = schemas->members()[0].second.Find("provider");
  // Each step passes a null on, so a missing level ends in the ASSERT below with the output
  // printed, not in a crash.
  attrs = attrs ? attrs->Find("block") : nullptr;
  attrs = attrs ? attrs->Find("attributes") : nullptr;
  ASSERT_TRUE(attrs && attrs->is_object()) << r.out;
  for (const char* name : kSettings) {
    const json::Value* a = attrs->Find(name);
    ASSERT_TRUE(a) << name;
    const json::Value* optional = a->Find("optional");
    EXPECT_TRUE(optional && optional->is_bool() && optional->bool_value()) << name;
  }
}

}  // namespace
}  // namespace veltorune::plugintest
