// A plugin client for protocol tests: starts a provider binary exactly as Terraform does (its
// whole environment plus the magic cookie, PLUGIN_PROTOCOL_VERSIONS and, with AutoMTLS, a
// one-time client certificate in PLUGIN_CLIENT_CERT; no arguments; stdout and stderr on pipes),
// reads and checks the handshake line as Terraform's plugin client does, connects over the
// announced socket with mutual TLS, offers the tfplugin5, health and controller stubs, and
// stops the plugin through GRPCController.Shutdown.
//
//   PluginProcess::Options opts{.binary = kProviderBinary};
//   auto plugin = PluginProcess::Launch(opts);          // Result<unique_ptr<PluginProcess>>
//   ASSERT_TRUE(plugin.ok()) << base::ErrorText(plugin.error());
//   tfplugin5::GetProviderSchema::Response schema;
//   grpc::ClientContext ctx;
//   (*plugin)->provider().GetSchema(&ctx, {}, &schema);
//   (*plugin)->Shutdown();
//   auto exit = (*plugin)->WaitExit(std::chrono::seconds(2));   // exited by itself?
//
// RunProcess runs any program to its end (a plugin started by hand, tfmini).
#pragma once

#include <grpcpp/grpcpp.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.h"
#include "proto/plugin.grpc.pb.h"
#include "proto/tfplugin5.grpc.pb.h"
#include "sdk/rpc.h"
#include "sdk/value.h"
#include "test/protocol/health.grpc.pb.h"

namespace veltorune::plugintest {

using std::chrono::milliseconds;

// An environment change: a value sets the variable, nullopt removes it.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// How a process ended: exited with `code`, or killed by `signal`.
struct ExitStatus {
  bool exited = false;
  int code = -1;
  int signal = 0;
  bool ok() const { return exited && code == 0; }
};

struct ProcessResult {
  ExitStatus status;
  std::string out;  // all of stdout
  std::string err;  // all of stderr
};

// Runs argv[0] (a path) with the test's environment changed by `env`, stdin from /dev/null;
// kills it after `timeout` (the status then shows SIGKILL).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<EnvChange>& env,
                         milliseconds timeout = milliseconds(60000));

// A fresh folder under /tmp, removed with its contents; short, so that socket paths in it fit
// (PLUGIN_UNIX_SOCKET_DIR for one test, to see leftovers).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  bool empty() const;

 private:
  std::string path_;
};

// The handshake line's fields, as the client reads them.
struct Handshake {
  std::string line;  // without the line end
  int core_version = 0;
  int app_version = 0;
  std::string network;
  std::string address;
  std::string protocol;
  std::string server_cert_der;  // decoded from the sixth field; empty without TLS
};

// Parses `line` with the client's checks (at least four fields, core version 1, an offered app
// version, network unix or tcp, protocol grpc, the certificate in unpadded standard base64
// when longer than 50 characters); errors carry the client's wording.
base::Result<Handshake> ParseHandshake(std::string_view line, const std::vector<int>& offered);

// Decodes unpadded standard base64 strictly (a '=' or a stray byte is an error naming its
// position, as Go's RawStdEncoding does).
base::Result<std::string> DecodeBase64RawStd(std::string_view text);

// Writes out the file's pages and drops them from the page cache, so that its next start reads
// it from disk. Benchmarks comparing resident memory start each binary this way: a file just
// written keeps the pages it was written into, and the same binary then reads up to 0.8 MB more
// resident than one read back from disk.
void DropCachedPages(const std::string& path);

class PluginProcess {
 public:
  struct Options {
    std::string binary;
    bool auto_mtls = true;  // false: PLUGIN_CLIENT_CERT absent, as with TF_DISABLE_PLUGIN_TLS
    std::optional<std::string> cookie = std::string(
        "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2");  // nullopt: unset
    std::optional<std::string> protocol_versions = std::string("5,6");        // nullopt: unset
    std::vector<EnvChange> env;  // applied last; may override any of the above
    milliseconds start_timeout = milliseconds(60000);
  };

  // Starts the plugin, waits for its handshake line, checks it and connects (the broker
  // stream is opened, as the plugin client does at connect). Fails with the client's message
  // when the plugin exits first, times out or prints a bad line; the stderr seen so far is
  // part of the error.
  static base::Result<std::unique_ptr<PluginProcess>> Launch(const Options& options);

  ~PluginProcess();  // a plugin still running is killed
  PluginProcess(const PluginProcess&) = delete;
  PluginProcess& operator=(const PluginProcess&) = delete;

  pid_t pid() const { return pid_; }
  const Handshake& handshake() const { return handshake_; }
  const std::string& client_cert_pem() const { return client_cert_pem_; }
  // From just before the process was started to the handshake line's arrival.
  std::chrono::nanoseconds time_to_handshake() const { return time_to_handshake_; }

  // The connection, over mutual TLS with the client key when AutoMTLS is on, 256 MiB limits.
  const std::shared_ptr<grpc::Channel>& channel() const { return channel_; }
  tfplugin5::Provider::Stub& provider() { return *provider_; }
  grpc::health::v1::Health::Stub& health() { return *health_; }
  plugin::GRPCController::Stub& controller() { return *controller_; }

  // A new channel to the same socket with other credentials (tests of refused peers).
  std::shared_ptr<grpc::Channel> Dial(std::shared_ptr<grpc::ChannelCredentials> creds) const;
  // Client credentials presenting `cert_pem`/`key_pem` and trusting only the plugin's cert.
  std::shared_ptr<grpc::ChannelCredentials> TlsCredentials(const std::string& cert_pem,
                                                           const std::string& key_pem) const;

  // The health status of `service` ("plugin"), or an error for a failed call.
  base::Result<grpc::health::v1::HealthCheckResponse::ServingStatus> HealthCheck(
      const std::string& service = "plugin");

  // What the plugin client's Kill does: ends the broker stream, calls GRPCController.Shutdown
  // (with a deadline of `timeout`) and closes the connection; the stubs and channel() are gone
  // afterwards. A plugin whose client keeps a connection open waits for it before exiting.
  grpc::Status Shutdown(milliseconds timeout = milliseconds(2000));

  // Waits for the process to end by itself; nullopt if it still runs after `timeout`.
  std::optional<ExitStatus> WaitExit(milliseconds timeout);
  // Sends `sig` to the plugin.
  void Signal(int sig) const;

  // What the plugin wrote to stderr so far, and to stdout after the handshake line.
  std::string Stderr() const;
  // Its last `bytes` (where a failed exit says why: a sanitizer's report, the watchdog's line).
  std::string StderrTail(size_t bytes = 4000) const;
  std::string StdoutAfterHandshake() const;

 private:
  PluginProcess() = default;
  void StartDrain(int fd, std::string* sink);

  pid_t pid_ = -1;
  std::optional<ExitStatus> exit_;
  std::chrono::nanoseconds time_to_handshake_{0};
  Handshake handshake_;
  std::string client_cert_pem_, client_key_pem_;
  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<tfplugin5::Provider::Stub> provider_;
  std::unique_ptr<grpc::health::v1::Health::Stub> health_;
  std::unique_ptr<plugin::GRPCController::Stub> controller_;
  std::unique_ptr<grpc::ClientContext> broker_ctx_;
  std::unique_ptr<grpc::ClientReaderWriter<plugin::ConnInfo, plugin::ConnInfo>> broker_;
  mutable std::mutex mu_;
  std::string stderr_, stdout_;
  std::vector<std::thread> drains_;
};

// The protocol schema of a tfplugin5 block, as the framework's oracles read it.
sdk::rpc::SchemaBlock SchemaFromProto(const tfplugin5::Schema::Block& b);

// The attribute paths of a response (requires_replace, a diagnostic's path).
std::vector<sdk::Path> PathsFromProto(
    const google::protobuf::RepeatedPtrField<tfplugin5::AttributePath>& in);

}  // namespace veltorune::plugintest
