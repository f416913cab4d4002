#include "sdk/serve/serve.h"

#include <absl/synchronization/mutex.h>
#include <fcntl.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/security/server_credentials.h>
#include <malloc.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <future>
#include <string>
#include <thread>

#include "base/format.h"
#include "base/log.h"
#include "sdk/serve/async_server.h"
#include "sdk/serve/grpc_plugin.h"
#include "sdk/serve/grpc_service.h"
#include "sdk/serve/grpc_tls.h"

namespace veltorune::sdk {
namespace {

constexpr int kServedVersions[] = {5};
constexpr int kMaxMessageBytes = 256 << 20;
// Calls still running this long after shutdown starts are cancelled (connections the client
// keeps open hold shutdown up as long; Terraform closes its connection right after Shutdown) ...
constexpr auto kShutdownGrace = std::chrono::seconds(1);
// ... and a process whose calls ignore that is ended this long after.
constexpr auto kExitWatchdog = std::chrono::seconds(3);
// How often the host watcher looks at the parent process.
constexpr int kHostPollMillis = 200;

bool WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    s.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

const char* Getenv(std::string_view name) { return std::getenv(std::string(name).c_str()); }

// A plain "fatal error: " line is shown by Terraform as the plugin's crash report even when
// its logging is off.
void InstallTerminateHandler() {
  std::set_terminate([] {
    std::string what = "terminate called without an active exception";
    if (std::exception_ptr e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        what = base::Sprintf("uncaught exception: %s", x.what());
      } catch (...) {
        what = "uncaught exception of an unknown type";
      }
    }
    WriteAll(2, base::Sprintf("fatal error: %s\n", what));
    std::abort();
  });
}

// Turns SIGTERM into a shutdown request. Constructed before any other thread exists, so that
// every later thread inherits the blocked mask and only this one receives the signal.
class SignalWatcher {
 public:
  explicit SignalWatcher(ShutdownSignal& shutdown) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    thread_ = std::thread([this, &shutdown] {
      int sig = 0;
      sigwait(&set_, &sig);
      if (!stopping_) shutdown.Notify("SIGTERM");
    });
  }
  ~SignalWatcher() {
    stopping_ = true;
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  sigset_t set_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Ends serving when Terraform is gone without a word, as after a SIGKILL: the parent process
// changed (the plugin was handed to init or a subreaper), or the read end of the stderr pipe was
// closed. Without it the plugin would run on under init with its socket and its call in flight.
class HostWatcher {
 public:
  explicit HostWatcher(ShutdownSignal& shutdown) : parent_(getppid()) {
    if (pipe2(wake_, O_CLOEXEC) != 0) return;
    struct stat st {};
    const bool stderr_pipe =
        fstat(STDERR_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    thread_ = std::thread([this, &shutdown, stderr_pipe] {
      // A negative descriptor is skipped by poll; the write end of a pipe reports POLLERR
      // once no reader is left.
      pollfd fds[2] = {{wake_[0], POLLIN, 0}, {stderr_pipe ? STDERR_FILENO : -1, 0, 0}};
      for (;;) {
        const int n = poll(fds, 2, kHostPollMillis);
        if (n < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) return;
        if ((fds[1].revents & (POLLERR | POLLHUP)) != 0) {
          shutdown.Notify("stderr closed by the host");
          return;
        }
        if (getppid() != parent_) {
          shutdown.Notify("the host process is gone");
          return;
        }
      }
    });
  }
  ~HostWatcher() {
    if (thread_.joinable()) {
      WriteAll(wake_[1], "x");
      thread_.join();
    }
    for (int fd : wake_) {
      if (fd >= 0) close(fd);
    }
  }
  HostWatcher(const HostWatcher&) = delete;
  HostWatcher& operator=(const HostWatcher&) = delete;

 private:
  const pid_t parent_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

// Removes the socket file when serving ends, however it ends.
class SocketFile {
 public:
  explicit SocketFile(std::string path) : path_(std::move(path)) {}
  ~SocketFile() { Remove(); }
  void Remove() {
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
  }
  SocketFile(const SocketFile&) = delete;
  SocketFile& operator=(const SocketFile&) = delete;

 private:
  std::string path_;
};

// Ends the process (removing the socket first) if tearing the server down hangs on calls that
// ignore cancellation.
class ExitWatchdog {
 public:
  explicit ExitWatchdog(std::string socket_path) {
    thread_ = std::thread([this, path = std::move(socket_path)] {
      std::unique_lock lock(mu_);
      if (!cv_.wait_for(lock, kExitWatchdog, [&] { return done_; })) {
        unlink(path.c_str());
        WriteAll(2, "[ERROR] plugin: calls still running after shutdown; exiting\n");
        std::_Exit(1);
      }
    });
  }
  ~ExitWatchdog() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

struct Credentials {
  std::shared_ptr<grpc::ServerCredentials> server;
  std::string cert_field;  // the handshake's certificate field
};

base::Result<Credentials> MakeCredentials() {
  const char* client_cert = Getenv("PLUGIN_CLIENT_CERT");
  if (!client_cert || !*client_cert) return Credentials{grpc::InsecureServerCredentials(), ""};
  if (auto err = CheckCertificatePem(client_cert)) {
    return base::Errorf("PLUGIN_CLIENT_CERT holds no usable client certificate: %w", err);
  }
  auto cert = GeneratePluginCertificate();
  if (!cert) return base::Errorf("cannot make the plugin's TLS certificate: %w", cert.error());
  grpc::SslServerCredentialsOptions options(
      GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
  options.pem_root_certs = client_cert;
  options.pem_key_cert_pairs.push_back({cert->key_pem, cert->cert_pem});
  return Credentials{grpc::SslServerCredentials(options), Base64RawStd(cert->cert_der)};
}

void PointStdoutAtNull() {
  int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
    base::LogPrint("[WARN] plugin: cannot point stdout at /dev/null");
  }
  if (fd > STDOUT_FILENO) close(fd);
}

base::Status Run(const ProviderServerFactory& make_server, ShutdownSignal& shutdown) {
  const char* offered = Getenv("PLUGIN_PROTOCOL_VERSIONS");
  NegotiatedVersion version = NegotiateProtocolVersion(
      offered ? std::optional<std::string_view>(offered) : std::nullopt, kServedVersions);
  if (!version.offered) {
    base::Logf("[WARN] plugin: the client offers protocol versions %q; this provider speaks %d",
               offered, version.version);
  }

  // The plugin's TLS needs nothing from the system's OpenSSL configuration; skipping it
  // saves start-up time. OpenSSL's clean-up at exit is left out: gRPC's threads may still be
  // ending then, and a thread that ends after it lost its error state or used what it freed.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr);
  // The certificate (OpenSSL's first use costs milliseconds) is made while the provider's
  // server is built and gRPC's runtime starts (the builder starts it).
  std::future<base::Result<Credentials>> pending_credentials =
      std::async(std::launch::async, MakeCredentials);
  std::shared_ptr<rpc::ProviderServer> provider = make_server();
  auto path = ReserveSocketPath(SocketDirectory());
  grpc::ServerBuilder builder;
  auto credentials = pending_credentials.get();
  if (!provider) return base::NewError("no provider to serve");
  if (!credentials) return credentials.error();
  if (!path) return path.error();
  SocketFile socket_file(*path);

  ProviderService service(provider);
  AsyncServer server;
  service.Register(server);
  AddPluginServices(server, shutdown);
  AddHealthService(server, "plugin");
  builder.AddListeningPort("unix:" + *path, credentials->server);
  builder.SetMaxReceiveMessageSize(kMaxMessageBytes);
  builder.SetMaxSendMessageSize(kMaxMessageBytes);
  if (!server.Start(builder)) {
    return base::NewError(base::Sprintf("cannot serve on unix:%s", *path));
  }

  // Terraform takes the first line on stdout as the handshake; nothing else goes there.
  if (!WriteAll(STDOUT_FILENO,
                HandshakeLine(version.version, "unix", *path, credentials->cert_field))) {
    server.Shutdown(std::chrono::system_clock::now());
    return base::NewError("cannot write the handshake line to stdout");
  }
  PointStdoutAtNull();
  base::Logf("[DEBUG] plugin: serving protocol %d on unix:%s", version.version, *path);
  service.PrepareSchema();

  std::string reason = shutdown.Wait();
  base::Logf("[DEBUG] plugin: shutting down (%s)", reason);
  ExitWatchdog watchdog(*path);
  provider->Stop();
  server.CancelStreams();
  server.Shutdown(std::chrono::system_clock::now() + kShutdownGrace);
  socket_file.Remove();
  return nullptr;
}

}  // namespace

int ServeProviderServer(const ProviderServerFactory& make_server) {
  const char* cookie = Getenv(kMagicCookieKey);
  if (!cookie || kMagicCookieValue != cookie) {
    WriteAll(STDERR_FILENO, kStartedByHandMessage);
    return 1;
  }
  signal(SIGINT, SIG_IGN);
  // A log line written after Terraform closed the stderr pipe fails instead of killing the
  // plugin before it removed its socket.
  signal(SIGPIPE, SIG_IGN);
  // Debian's abseil checks every lock gRPC takes for a cycle in a process-wide lock graph,
  // under one global lock: a debugging aid that costs each call its share of the time.
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  // Two malloc arenas instead of one a thread: Terraform's ten calls at a time otherwise grow
  // ten heaps that are seldom given back (MALLOC_ARENA_MAX, when set, decides instead).
  if (!Getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 2);
  InstallTerminateHandler();
  ShutdownSignal shutdown;
  SignalWatcher watcher(shutdown);
  HostWatcher host(shutdown);
  if (base::Status err = Run(make_server, shutdown)) {
    base::Logf("[ERROR] plugin: %s", base::ErrorText(err));
    return 1;
  }
  return 0;
}

}  // namespace veltorune::sdk
