// fake_veltorune_api: a local stand-in for the VeltoRune APIs over HTTPS on 127.0.0.1, for tests
// and the demo. It makes a fresh certificate authority at every start, writes it to ca.pem,
// prints one JSON line on stdout once it accepts connections, and runs until SIGTERM, SIGINT,
// POST /_fake/shutdown, or the end of the descriptor given with --watch-fd.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "http/testing/test_certificate.h"
#include "test/fake_api/fake_server.h"

namespace veltorune::fake_api {
namespace {

// Connections waiting to be accepted; the kernel caps it at net.core.somaxconn.
constexpr int kListenBacklog = 1024;

constexpr const char* kUsage = R"(usage: fake_veltorune_api [options]
  --port N               port on 127.0.0.1 (default 0: a free port chosen by the system)
  --client-id ID         the client ID that the token endpoint accepts
                         (or VELTORUNE_FAKE_CLIENT_ID; default fake-client)
  --client-secret S      its secret (or VELTORUNE_FAKE_CLIENT_SECRET; default: a random one,
                         written to the ready file)
  --access-token T       a fixed token accepted on every API request
                         (or VELTORUNE_FAKE_ACCESS_TOKEN; default: none)
  --token-lifetime S     lifetime of issued tokens in seconds (default 3600; 0: no expiry)
  --instances N          instances of each workload unless set per workload (default 1)
  --cert-dir DIR         where ca.pem is written (default: a new temporary directory that is
                         removed at exit)
  --ready-file PATH      once ready, write shell assignments FAKE_API_PORT, FAKE_API_BASE_URL,
                         FAKE_API_CA_FILE, FAKE_API_PID, FAKE_API_CLIENT_ID and
                         FAKE_API_CLIENT_SECRET to PATH (mode 0600)
  --watch-fd N           exit when descriptor N reaches end of file or hangs up
  --verbose              one line per request on stderr
)";

// ParseArgs fills this and Run reads it. Port 0 asks the system for a free port, an empty cert_dir
// makes Run create a temporary directory, an empty ready_file means none is written, and watch_fd
// -1 means nothing is watched.
struct Args {
  ServerOptions server;
  int port = 0;
  std::string cert_dir;
  std::string ready_file;
  int watch_fd = -1;
};

// One connection, one thread: idle keep-alive connections then never hold up other clients.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  // The callable sits behind a shared_ptr so that it survives a failed std::thread constructor:
  // the lambda's copy of the pointer is then gone, but the catch block still holds one and can run
  // the task itself.
  void enqueue(std::function<void()> fn) override {
    auto task = std::make_shared<std::function<void()>>(std::move(fn));
    try {
      std::thread([task] { (*task)(); }).detach();
    } catch (const std::system_error&) {
      (*task)();  // no thread to spare: serve it on the accepting thread
    }
  }
  // The threads are detached, so there is nothing to join, and stopping the server does not wait
  // for idle connections.
  void shutdown() override {}
};

// Succeeds only if from_chars consumes the whole text and the number lies in [min, max]: "80"
// passes, "80x", "+80" and "" do not. *out may already hold the number when the range check fails,
// so callers use it only after true.
bool ParseInt(const char* text, int64_t min, int64_t max, int64_t* out) {
  std::string_view s(text);
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && ptr == s.data() + s.size() && *out >= min && *out <= max;
}

// The environment is read first, so a flag on the command line wins over it. Returns false with an
// empty *error for --help, which Run turns into exit status 0, and with a message for a mistake,
// which gives 2.
bool ParseArgs(int argc, char** argv, Args* args, std::string* error) {
  if (const char* v = std::getenv("VELTORUNE_FAKE_CLIENT_ID")) args->server.client_id = v;
  if (const char* v = std::getenv("VELTORUNE_FAKE_CLIENT_SECRET")) args->server.client_secret = v;
  if (const char* v = std::getenv("VELTORUNE_FAKE_ACCESS_TOKEN")) args->server.access_token = v;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--verbose") {
      args->server.verbose = true;
      continue;
    }
    if (flag == "--help" || flag == "-h") {
      *error = "";
      return false;
    }
    if (i + 1 >= argc) {
      *error = flag + " needs a value";
      return false;
    }
    const char* value = argv[++i];
    int64_t n = 0;
    // A numeric flag matches only together with a valid value; otherwise it falls through to the
    // last else. "--port 70000" thus ends as "bad option or value: --port 70000".
    if (flag == "--port" && ParseInt(value, 0, 65535, &n)) {
      args->port = int(n);
    } else if (flag == "--client-id") {
      args->server.client_id = value;
    } else if (flag == "--client-secret") {
      args->server.client_secret = value;
    } else if (flag == "--access-token") {
      args->server.access_token = value;
    } else if (flag == "--token-lifetime" && ParseInt(value, 0, 100LL * 365 * 86400, &n)) {
      args->server.token_lifetime_seconds = n;
    } else if (flag == "--instances" && ParseInt(value, 0, 100000, &n)) {
      args->server.instances_per_workload = int(n);
    } else if (flag == "--cert-dir") {
      args->cert_dir = value;
    } else if (flag == "--ready-file") {
      args->ready_file = value;
    } else if (flag == "--watch-fd" && ParseInt(value, 0, 1 << 20, &n) &&
               fcntl(int(n), F_GETFD) != -1) {
      // The descriptor has to be open already: poll() reports a closed one as POLLNVAL, which
      // would end the server right after its start.
      args->watch_fd = int(n);
    } else {
      *error = "bad option or value: " + flag + " " + value;
      return false;
    }
  }
  if (args->server.client_id.empty()) args->server.client_id = "fake-client";
  if (args->server.client_secret.empty()) {
    std::random_device rd;
    char buf[3];
    for (int i = 0; i < 16; ++i) {
      std::snprintf(buf, sizeof buf, "%02x", rd() & 0xff);
      args->server.client_secret += buf;
    }
  }
  return true;
}

// Inside single quotes the shell takes everything but the quote itself literally, so a quote
// closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Writes a neighbouring .tmp file and renames it, so that a reader waiting for `path` never meets
// half a file. A short write counts as a failure, and the descriptor is closed even then.
bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ok = ::close(fd) == 0 && ok;
  return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

int Run(int argc, char** argv) {
  Args args;
  std::string error;
  if (!ParseArgs(argc, argv, &args, &error)) {
    std::fprintf(stderr, "%s%s%s", error.c_str(), error.empty() ? "" : "\n", kUsage);
    return error.empty() ? 0 : 2;
  }
  // Signals are taken through a descriptor by the main thread; threads started later inherit
  // the mask.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, s);
  // Has to come before the first thread starts: signalfd only receives signals that are blocked,
  // and a thread with them unblocked could take SIGTERM with its default action, ending the
  // process without cleanup.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);

  auto tls = http::testing::MakeTestCertificates("Fake VeltoRune API", &error);
  if (!tls) {
    std::fprintf(stderr, "fake-api: %s\n", error.c_str());
    return 1;
  }
  bool own_dir = args.cert_dir.empty();
  if (own_dir) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fake-veltorune-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
      std::fprintf(stderr, "fake-api: mkdtemp: %s\n", std::strerror(errno));
      return 1;
    }
    args.cert_dir = templ;
  }
  std::string ca_file = args.cert_dir + "/ca.pem";
  // rmdir only removes an empty directory, so ca.pem goes first. A directory given with --cert-dir
  // stays.
  auto cleanup = [&] {
    ::unlink(ca_file.c_str());
    if (own_dir) ::rmdir(args.cert_dir.c_str());
  };
  if (!WriteFile(ca_file, tls->ca_pem, 0644)) {
    std::fprintf(stderr, "fake-api: cannot write %s: %s\n", ca_file.c_str(), std::strerror(errno));
    cleanup();
    return 1;
  }

  httplib::SSLServer server(tls->server_cert.get(), tls->server_key.get());
  if (!server.is_valid()) {
    std::fprintf(stderr, "fake-api: TLS setup failed\n");
    cleanup();
    return 1;
  }
  SSL_CTX_set_min_proto_version(server.ssl_context(), TLS1_2_VERSION);
  server.new_task_queue = [] { return new ThreadPerConnection; };
  server.set_keep_alive_max_count(1000000);
  server.set_keep_alive_timeout(30);
  server.set_read_timeout(30, 0);
  server.set_write_timeout(30, 0);
  server.set_payload_max_length(16 * 1024 * 1024);
  server.set_tcp_nodelay(true);
  FakeServer fake(args.server);
  fake.Attach(server);

  // cpp-httplib listens with a backlog of 5, which drops connections when Terraform opens ten
  // at once (each costs the client a one-second SYN retry): the listening socket is taken as it
  // is made and given a backlog of its own once bound.
  int listen_fd = -1;
  // This callback replaces the library's own, so the default options have to be applied by hand.
  server.set_socket_options([&listen_fd](int fd) {
    httplib::default_socket_options(fd);
    listen_fd = fd;
  });
  int port = args.port == 0 ? server.bind_to_any_port("127.0.0.1")
                            : (server.bind_to_port("127.0.0.1", args.port) ? args.port : -1);
  // On Linux, a second listen() on a socket that already listens just changes its backlog.
  if (port > 0 && (listen_fd < 0 || ::listen(listen_fd, kListenBacklog) != 0)) {
    std::fprintf(stderr, "fake-api: cannot raise the listen backlog: %s\n", std::strerror(errno));
    port = -1;
  }
  if (port <= 0) {
    std::fprintf(stderr, "fake-api: cannot listen on 127.0.0.1:%d\n", args.port);
    cleanup();
    return 1;
  }
  // listen_after_bind() blocks until server.stop(), hence a thread of its own. The wait for
  // is_running() keeps the port from being announced before it is served.
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::string base_url = "https://127.0.0.1:" + std::to_string(port);
  // Written before the line on stdout, so a parent that waits for that line can then read the
  // file. A failed write is reported but does not stop the server.
  if (!args.ready_file.empty()) {
    std::string text =
        "FAKE_API_PORT=" + std::to_string(port) + "\nFAKE_API_BASE_URL=" + ShellQuote(base_url) +
        "\nFAKE_API_CA_FILE=" + ShellQuote(ca_file) + "\nFAKE_API_PID=" + std::to_string(getpid()) +
        "\nFAKE_API_CLIENT_ID=" + ShellQuote(args.server.client_id) +
        "\nFAKE_API_CLIENT_SECRET=" + ShellQuote(args.server.client_secret) + "\n";
    if (!WriteFile(args.ready_file, text, 0600)) {
      std::fprintf(stderr, "fake-api: cannot write %s\n", args.ready_file.c_str());
    }
  }
  nlohmann::json ready = {{"base_url", base_url},
                          {"ca_file", ca_file},
                          {"client_id", args.server.client_id},
                          {"pid", getpid()},
                          {"port", port}};
  std::printf("%s\n", ready.dump().c_str());
  // stdout is fully buffered when it is a pipe; without the flush a waiting parent would not see
  // the line.
  std::fflush(stdout);

  pollfd fds[2] = {{signal_fd, POLLIN, 0}, {args.watch_fd, POLLIN, 0}};
  // WaitForStopRequest(0) only looks, so the 100 ms poll timeout bounds how late a stop through
  // the control interface is noticed. An interrupted poll just goes round again.
  while (!fake.WaitForStopRequest(std::chrono::milliseconds(0))) {
    if (::poll(fds, args.watch_fd >= 0 ? 2 : 1, 100) <= 0) continue;
    if (fds[0].revents != 0) break;  // a signal
    // The content of the watched descriptor is ignored but has to be read, or poll() would return
    // at once each time. If ten bytes arrive, the loop goes on; a read() of 0 bytes or a hangup
    // ends it.
    if (args.watch_fd >= 0 && fds[1].revents != 0) {
      char buf[256];
      if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL) ||
          ::read(args.watch_fd, buf, sizeof buf) <= 0) {
        break;  // the watched process is gone
      }
    }
  }
  // Delayed answers are woken before the accept loop is stopped, and ca.pem and the ready file are
  // removed only after the listener has ended.
  fake.Stop();
  server.stop();
  listener.join();
  cleanup();
  if (!args.ready_file.empty()) ::unlink(args.ready_file.c_str());
  // _exit skips stdio buffers and destructors, so output is flushed by hand. Returning instead
  // would destroy `server` and `fake` while detached threads may still use them.
  std::fflush(nullptr);
  // Connection threads may still be between requests; they end with the process.
  _exit(0);
}

}  // namespace
}  // namespace veltorune::fake_api

int main(int argc, char** argv) { return veltorune::fake_api::Run(argc, argv); }
