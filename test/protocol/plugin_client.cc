/*
 * Runs child processes with their output on pipes and, for a plugin, turns the first stdout line
 * into a gRPC connection. Launch and RunProcess both start the child through Spawn; RunProcess
 * then polls the two pipes itself, while Launch hands them to drain threads that append to stderr_
 * and stdout_ under mu_. The parsed handshake must be stored before TlsCredentials and Dial run,
 * since they read the certificate and address from it. Shutdown ends the connection, WaitExit
 * reaps the process and records its status in exit_, and the destructor cleans up whatever is
 * left.
 */
#include "test/protocol/plugin_client.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "base/format.h"
#include "sdk/serve/grpc_plugin.h"
#include "sdk/serve/grpc_tls.h"

extern char** environ;

namespace veltorune::plugintest {
namespace {

using Clock = std::chrono::steady_clock;
// 256 << 20 is 268435456, which still fits the int that the channel arguments take.
constexpr int kMaxMessageBytes = 256 << 20;

// The test's environment with `changes` applied (a later change wins), as execve wants it.
std::vector<std::string> MakeEnvironment(const std::vector<EnvChange>& changes) {
  // The map holds the current values and `order` the sequence in which keys were added. A removed
  // key stays in `order` and is passed over at the end because its lookup fails.
  std::map<std::string, std::string> env;
  std::vector<std::string> order;
  for (char** e = environ; *e; e++) {
    std::string_view kv(*e);
    size_t eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(kv.substr(0, eq));
    // If the inherited environment names a variable twice, emplace keeps the first value.
    if (env.emplace(key, std::string(kv.substr(eq + 1))).second) order.push_back(key);
  }
  for (const auto& [key, value] : changes) {
    if (!value) {
      env.erase(key);
    } else if (env.insert_or_assign(key, *value).second) {
      order.push_back(key);
    }
  }
  std::vector<std::string> out;
  for (const std::string& key : order) {
    if (auto it = env.find(key); it != env.end()) out.push_back(key + "=" + it->second);
  }
  return out;
}

// The pointers borrow the strings' buffers, so `strings` must outlive the result and stay
// unchanged. The closing null is how exec finds the end of the array.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The caller takes over both descriptors and must close them, and must reap the pid.
struct Spawned {
  pid_t pid = -1;
  int out = -1;  // read ends
  int err = -1;
};

// Starts argv with stdout and stderr on fresh pipes; stdin is inherited or /dev/null.
base::Result<Spawned> Spawn(std::vector<std::string> argv, const std::vector<EnvChange>& env,
                            bool null_stdin) {
  int out[2], err[2];
  // Close-on-exec keeps these descriptors out of the started program and of other children started
  // meanwhile; a stray write end there would hold back end of file. The copies that dup2 makes as
  // 1 and 2 do not carry the flag.
  if (pipe2(out, O_CLOEXEC) != 0) return base::NewError("pipe failed");
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return base::NewError("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (null_stdin) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> envs = MakeEnvironment(env);
  std::vector<char*> c_argv = CStrings(argv);
  std::vector<char*> c_env = CStrings(envs);
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc) below. It
  // takes argv[0] as a path and does not search PATH.
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, c_argv.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its write ends, or reading would not reach end of file after the child
  // exits.
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(out[0]);
    close(err[0]);
    return base::NewError(base::Sprintf("cannot start %s: %s", argv[0], std::strerror(rc)));
  }
  return Spawned{pid, out[0], err[0]};
}

// A process killed by SIGKILL gives exited false, code -1 and signal 9, so ok() is false.
ExitStatus Decode(int wstatus) {
  ExitStatus s;
  if (WIFEXITED(wstatus)) {
    s.exited = true;
    s.code = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    s.signal = WTERMSIG(wstatus);
  }
  return s;
}

// Reads what is available on fd into sink; false at end of file or error.
bool ReadSome(int fd, std::string& sink) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  sink.append(buf, static_cast<size_t>(n));
  return true;
}

// Gives poll a timeout from 0 to 1000 ms: 2500 ms left yields 1000, and a passed deadline yields
// 0, since a negative value would make poll wait without limit. Callers must loop and test the
// deadline themselves.
int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, 1000));
}

// With the variable unset, the client counts as offering version 5 alone. Otherwise "5,6" gives 5
// and 6 in that order, and entries that ParseProtocolVersion rejects are left out.
std::vector<int> ParseVersions(const std::optional<std::string>& list) {
  if (!list) return {5};
  std::vector<int> out;
  std::string_view rest = *list;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    if (auto v = sdk::ParseProtocolVersion(rest.substr(0, comma))) out.push_back(*v);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

base::Result<std::string> DerToPem(const std::string& der) {
  // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a copy.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!cert) return base::NewError("x509: malformed certificate");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // `data` points into memory the BIO owns, so the text must be copied before BIO_free.
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  X509_free(cert);
  return pem;
}

}  // namespace

TempDir::TempDir() {
  char tmpl[] = "/tmp/vrplugin.XXXXXX";
  // mkdtemp writes the chosen name over the X's. If it fails, path_ stays empty and the destructor
  // removes nothing.
  if (mkdtemp(tmpl)) path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without a filesystem exception, which must not leave a
  // destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool TempDir::empty() const {
  std::error_code ec;
  return std::filesystem::is_empty(path_, ec);
}

void DropCachedPages(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fdatasync(fd);  // dirty pages are not dropped
  // A length of 0 means up to the end of the file.
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

base::Result<std::string> DecodeBase64RawStd(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // `acc` collects six bits per character and `bits` counts those not yet written out. For "TWE"
  // the values are 19, 22 and 4: after two characters 12 bits are held, the top 8 give 77 ('M')
  // and 4 remain; the third makes 10, giving 97 ('a') with 2 left over. Older bits shift out of
  // the unsigned value harmlessly, and leftover bits at the end are dropped unchecked.
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < text.size(); i++) {
    size_t v = kAlphabet.find(text[i]);
    if (v == std::string_view::npos) {
      return base::NewError(base::Sprintf("illegal base64 data at input byte %d", i));
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // One character beyond a group of four carries 6 bits, too few for a byte. Five characters
  // therefore fail, naming position 4.
  if (text.size() % 4 == 1) {
    return base::NewError(base::Sprintf("illegal base64 data at input byte %d", text.size() - 1));
  }
  return out;
}

// The checks run in field order and the first failure is returned, so a line with several faults
// reports the leftmost one checked. `offered` has to be the list the plugin was started with.
base::Result<Handshake> ParseHandshake(std::string_view line, const std::vector<int>& offered) {
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
    line.remove_suffix(1);
  }
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) {
    line.remove_prefix(1);
  }
  Handshake h;
  h.line = std::string(line);
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t bar = line.find('|', start);
    // For the last field `bar` is npos, and the huge count that results makes substr take the rest
    // of the line.
    parts.emplace_back(line.substr(start, bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (parts.size() < 4) {
    return base::NewError(base::Sprintf("Unrecognized remote plugin message: %s", line));
  }
  auto core = sdk::ParseProtocolVersion(parts[0]);
  if (!core)
    return base::NewError(base::Sprintf("error parsing core protocol version: %s", parts[0]));
  if (*core != 1) {
    return base::NewError(base::Sprintf(
        "incompatible core API version with plugin. Plugin version: %s, Core version: 1",
        parts[0]));
  }
  auto app = sdk::ParseProtocolVersion(parts[1]);
  if (!app) return base::NewError(base::Sprintf("error parsing protocol version: %s", parts[1]));
  if (std::find(offered.begin(), offered.end(), *app) == offered.end()) {
    return base::NewError(base::Sprintf(
        "incompatible API version with plugin. Plugin version: %d, Client versions: %v", *app,
        offered));
  }
  h.core_version = *core;
  h.app_version = *app;
  h.network = parts[2];
  h.address = parts[3];
  if (h.network != "unix" && h.network != "tcp") {
    return base::NewError(base::Sprintf("unknown address type: %s", h.network));
  }
  // A line of four fields counts as netrpc and so fails the next check.
  h.protocol = parts.size() >= 5 ? parts[4] : "netrpc";
  if (h.protocol != "grpc") {
    return base::NewError(
        base::Sprintf("unsupported plugin protocol %q. Supported: [grpc]", h.protocol));
  }
  // A sixth field of 50 characters or fewer is ignored and server_cert_der stays empty. The PEM
  // conversion here only proves that the bytes parse as a certificate; the DER form is what is
  // kept.
  if (parts.size() >= 6 && parts[5].size() > 50) {
    auto der = DecodeBase64RawStd(parts[5]);
    if (!der) return base::Errorf("error parsing server cert: %w", der.error());
    if (auto pem = DerToPem(*der); !pem) {
      return base::Errorf("error parsing server cert: %w", pem.error());
    }
    h.server_cert_der = std::move(*der);
  }
  return h;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<EnvChange>& env,
                         milliseconds timeout) {
  ProcessResult r;
  auto spawned = Spawn(argv, env, true);
  if (!spawned) {
    r.err = base::ErrorText(spawned.error());
    return r;
  }
  auto deadline = Clock::now() + timeout;
  // Both pipes are watched together, because a child blocked on one full pipe would never finish
  // writing the other.
  pollfd fds[2] = {{spawned->out, POLLIN, 0}, {spawned->err, POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  bool killed = false;
  while (open_fds > 0) {
    // The kill is sent once. The loop then goes on reading, so output written before the kill is
    // still collected.
    if (!killed && Clock::now() >= deadline) {
      kill(spawned->pid, SIGKILL);
      killed = true;
    }
    if (poll(fds, 2, killed ? 1000 : MillisLeft(deadline)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; i++) {
      // A hangup can arrive with data still in the pipe, so the descriptor is closed only when
      // ReadSome returns false.
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        if (!ReadSome(fds[i].fd, *sinks[i])) {
          close(fds[i].fd);
          // poll skips entries with a negative descriptor, so the finished pipe no longer wakes
          // the loop.
          fds[i].fd = -1;
          open_fds--;
        }
      }
    }
  }
  // Descriptors are still open here only if poll failed and broke the loop.
  for (const pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int wstatus = 0;
  waitpid(spawned->pid, &wstatus, 0);
  r.status = Decode(wstatus);
  return r;
}

// Once pid_ is set, an error return destroys `p`, whose destructor kills the plugin if it has not
// been reaped and joins the drain threads. The steps depend on each other: handshake, credentials,
// channel, then the stubs.
base::Result<std::unique_ptr<PluginProcess>> PluginProcess::Launch(const Options& options) {
  std::unique_ptr<PluginProcess> p(new PluginProcess());
  std::vector<EnvChange> env = {
      {"TF_PLUGIN_MAGIC_COOKIE", options.cookie},
      {"PLUGIN_PROTOCOL_VERSIONS", options.protocol_versions},
      {"PLUGIN_MIN_PORT", "10000"},
      {"PLUGIN_MAX_PORT", "25000"},
      {"PLUGIN_CLIENT_CERT", std::nullopt},
  };
  if (options.auto_mtls) {
    auto cert = sdk::GeneratePluginCertificate(sdk::CertificateKey::kP521);
    if (!cert) return cert.error();
    p->client_cert_pem_ = cert->cert_pem;
    p->client_key_pem_ = cert->key_pem;
    // Added after the removal in the list above, so it wins. Without mutual TLS the removal
    // stands, and a certificate in the test's own environment does not reach the plugin.
    env.emplace_back("PLUGIN_CLIENT_CERT", cert->cert_pem);
  }
  env.insert(env.end(), options.env.begin(), options.env.end());
  auto started = Clock::now();
  auto spawned = Spawn({options.binary}, env, false);
  if (!spawned) return spawned.error();
  p->pid_ = spawned->pid;
  // Draining starts before the wait for the handshake, so a plugin that logs a lot cannot block on
  // a full stderr pipe, and the errors below can quote what it wrote.
  p->StartDrain(spawned->err, &p->stderr_);

  // The first line on stdout is the handshake.
  std::string out;
  auto deadline = Clock::now() + options.start_timeout;
  bool eof = false;
  while (out.find('\n') == std::string::npos && !eof) {
    if (Clock::now() >= deadline) {
      close(spawned->out);
      return base::NewError(
          base::Sprintf("timeout while waiting for plugin to start; stderr: %s", p->Stderr()));
    }
    pollfd fd{spawned->out, POLLIN, 0};
    if (poll(&fd, 1, MillisLeft(deadline)) > 0) eof = !ReadSome(spawned->out, out);
  }
  p->time_to_handshake_ = Clock::now() - started;
  size_t nl = out.find('\n');
  if (nl == std::string::npos) {
    close(spawned->out);
    // Gives a plugin that closed stdout up to five seconds to exit and be reaped, which also
    // leaves the drain thread time to pick up its last stderr text.
    p->WaitExit(milliseconds(5000));
    return base::NewError(base::Sprintf(
        "plugin exited before we could connect (stdout %q); stderr: %s", out, p->Stderr()));
  }
  {
    std::lock_guard lock(p->mu_);
    // One read can bring more than the handshake line. With "1|5|...\nhi" the "hi" is kept here,
    // before the drain starts, so that later output follows it in order.
    p->stdout_ = out.substr(nl + 1);
  }
  p->StartDrain(spawned->out, &p->stdout_);

  auto handshake = ParseHandshake(out.substr(0, nl), ParseVersions(options.protocol_versions));
  if (!handshake) return handshake.error();
  p->handshake_ = std::move(*handshake);
  std::shared_ptr<grpc::ChannelCredentials> creds = grpc::InsecureChannelCredentials();
  if (options.auto_mtls) creds = p->TlsCredentials(p->client_cert_pem_, p->client_key_pem_);
  p->channel_ = p->Dial(creds);
  // A new channel is idle until used; waiting for it makes a refused connection or failed TLS
  // setup show up here instead of in a test's first call.
  if (!p->channel_->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(10))) {
    return base::NewError(base::Sprintf("cannot connect to the plugin at %s:%s; stderr: %s",
                                        p->handshake_.network, p->handshake_.address, p->Stderr()));
  }
  p->provider_ = tfplugin5::Provider::NewStub(p->channel_);
  p->health_ = grpc::health::v1::Health::NewStub(p->channel_);
  p->controller_ = plugin::GRPCController::NewStub(p->channel_);
  // The stream uses this context for as long as it is open, so the context is a member and must
  // outlive broker_.
  p->broker_ctx_ = std::make_unique<grpc::ClientContext>();
  p->broker_ = plugin::GRPCBroker::NewStub(p->channel_)->StartStream(p->broker_ctx_.get());
  return p;
}

// The order matters. Cancelling first keeps Finish from waiting on a plugin that leaves the stream
// open. The kill comes before the joins because the drain threads run until their pipes reach end
// of file, and they must be joined before the members they write to go away.
PluginProcess::~PluginProcess() {
  if (broker_) {
    broker_ctx_->TryCancel();
    broker_->Finish().ok();
  }
  // A reaped pid may already belong to another process, so it is not signalled.
  if (pid_ > 0 && !exit_) {
    kill(pid_, SIGKILL);
    int wstatus = 0;
    waitpid(pid_, &wstatus, 0);
  }
  for (std::thread& t : drains_) t.join();
}

// The thread takes over `fd` and closes it. `sink` must be a string that mu_ guards and that lives
// until the destructor joins the thread.
void PluginProcess::StartDrain(int fd, std::string* sink) {
  drains_.emplace_back([this, fd, sink] {
    std::string chunk;
    while (true) {
      chunk.clear();
      // The read may block, so it goes into a local chunk without the lock; otherwise Stderr()
      // would hang until the plugin wrote something.
      bool more = ReadSome(fd, chunk);
      {
        std::lock_guard lock(mu_);
        sink->append(chunk);
      }
      if (!more) break;
    }
    close(fd);
  });
}

std::shared_ptr<grpc::Channel> PluginProcess::Dial(
    std::shared_ptr<grpc::ChannelCredentials> creds) const {
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(kMaxMessageBytes);
  args.SetMaxSendMessageSize(kMaxMessageBytes);
  // The certificate is checked against this name and not against the dialled address, which may be
  // a socket path.
  args.SetSslTargetNameOverride("localhost");
  // The prefix tells gRPC to dial a socket file: "/tmp/x" becomes "unix:/tmp/x". A tcp address is
  // passed on as it stands.
  std::string target =
      handshake_.network == "unix" ? "unix:" + handshake_.address : handshake_.address;
  return grpc::CreateCustomChannel(target, creds, args);
}

std::shared_ptr<grpc::ChannelCredentials> PluginProcess::TlsCredentials(
    const std::string& cert_pem, const std::string& key_pem) const {
  grpc::SslCredentialsOptions ssl;
  auto server_pem = DerToPem(handshake_.server_cert_der);
  ssl.pem_root_certs = server_pem.ok() ? *server_pem : "";
  ssl.pem_cert_chain = cert_pem;
  ssl.pem_private_key = key_pem;
  return grpc::SslCredentials(ssl);
}

base::Result<grpc::health::v1::HealthCheckResponse::ServingStatus> PluginProcess::HealthCheck(
    const std::string& service) {
  grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
  grpc::health::v1::HealthCheckRequest req;
  req.set_service(service);
  grpc::health::v1::HealthCheckResponse resp;
  grpc::Status st = health_->Check(&ctx, req, &resp);
  // An error means the call itself failed; a plugin that answers with a status other than serving
  // still gives a result.
  if (!st.ok()) return base::NewError(base::Sprintf("health check: %s", st.error_message()));
  return resp.status();
}

// May be called once, since it drops the stubs it uses. `timeout` bounds the Shutdown call, not
// the ending of the broker stream before it. It does not wait for the process, which is left to
// WaitExit.
grpc::Status PluginProcess::Shutdown(milliseconds timeout) {
  if (broker_) {
    broker_->WritesDone();
    broker_->Finish().ok();
    // The stream goes before the context it uses, and the null broker_ tells the destructor that
    // nothing is left to cancel.
    broker_.reset();
    broker_ctx_.reset();
  }
  grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() + timeout);
  plugin::Empty resp;
  grpc::Status st = controller_->Shutdown(&ctx, plugin::Empty(), &resp);
  // Then the connection closes, as the plugin client's Kill closes it.
  provider_.reset();
  health_.reset();
  controller_.reset();
  // The stubs share ownership of the channel, so they are released first. A copy of channel() that
  // a test still holds keeps the connection alive.
  channel_.reset();
  return st;
}

std::optional<ExitStatus> PluginProcess::WaitExit(milliseconds timeout) {
  // A child can be reaped only once, so the stored status answers later calls.
  if (exit_) return exit_;
  auto deadline = Clock::now() + timeout;
  while (true) {
    int wstatus = 0;
    // Polled without blocking every 2 ms, and at least once even with a timeout of zero.
    pid_t r = waitpid(pid_, &wstatus, WNOHANG);
    if (r == pid_) {
      exit_ = Decode(wstatus);
      return exit_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(2));
  }
}

void PluginProcess::Signal(int sig) const {
  if (!exit_) kill(pid_, sig);
}

std::string PluginProcess::Stderr() const {
  std::lock_guard lock(mu_);
  return stderr_;
}

std::string PluginProcess::StderrTail(size_t bytes) const {
  std::lock_guard lock(mu_);
  // With 10000 bytes held and 4000 wanted, the copy starts at 6000; shorter text is returned
  // whole.
  return stderr_.substr(stderr_.size() > bytes ? stderr_.size() - bytes : 0);
}

std::string PluginProcess::StdoutAfterHandshake() const {
  std::lock_guard lock(mu_);
  return stdout_;
}

sdk::rpc::SchemaBlock SchemaFromProto(const tfplugin5::Schema::Block& b) {
  sdk::rpc::SchemaBlock out;
  for (const auto& a : b.attributes()) {
    sdk::rpc::SchemaAttribute ra;
    ra.name = a.name();
    ra.type = a.type();
    ra.required = a.required();
    ra.optional = a.optional();
    ra.computed = a.computed();
    ra.sensitive = a.sensitive();
    out.attributes.push_back(std::move(ra));
  }
  for (const auto& nb : b.block_types()) {
    sdk::rpc::SchemaNestedBlock rb;
    rb.type_name = nb.type_name();
    // The cast carries the number over unchanged, so both enums must number the nesting kinds
    // alike.
    rb.nesting = static_cast<sdk::rpc::SchemaNestedBlock::Nesting>(nb.nesting());
    rb.min_items = nb.min_items();
    rb.max_items = nb.max_items();
    // Nested blocks are converted by recursion, to whatever depth the schema has.
    rb.block = std::make_shared<const sdk::rpc::SchemaBlock>(SchemaFromProto(nb.block()));
    out.block_types.push_back(std::move(rb));
  }
  return out;
}

std::vector<sdk::Path> PathsFromProto(
    const google::protobuf::RepeatedPtrField<tfplugin5::AttributePath>& in) {
  std::vector<sdk::Path> out;
  for (const auto& p : in) {
    sdk::Path path;
    for (const auto& s : p.steps()) {
      // Steps extend the path from the root outwards: attribute "disk", integer key 0, attribute
      // "size" become Attr("disk"), Index(0), Attr("size"). A step with no selector set leaves the
      // path as it was.
      if (s.has_attribute_name()) path = path.Attr(s.attribute_name());
      if (s.has_element_key_int()) path = path.Index(s.element_key_int());
      if (s.has_element_key_string()) path = path.Key(s.element_key_string());
    }
    out.push_back(path);
  }
  return out;
}

}  // namespace veltorune::plugintest
