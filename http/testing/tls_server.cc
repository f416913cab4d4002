/*
 * Writes a generated certificate authority and server certificate into a temporary directory and
 * serves HTTPS from those files on loopback. A TestPKI has to exist first, because the TlsServer
 * constructor loads the certificate and key from its paths. Start binds the port, runs the accept
 * loop on a thread and returns once the server is running; Stop ends the loop and joins the
 * thread. Setup failures abort the process with a message.
 */
#include "http/testing/tls_server.h"

#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "http/testing/test_certificate.h"

namespace veltorune::http::testing {
namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "test PKI: %s failed\n", what);
  std::abort();
}

void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
    Fail("writing a file");
  }
  std::fclose(f);
}

void WriteCert(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr || PEM_write_X509(f, cert) != 1) Fail("writing a certificate");
  std::fclose(f);
}

void WriteKey(const std::string& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr || PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    Fail("writing a key");
  }
  std::fclose(f);
}

// Handshakes can run on several pool threads at once, hence the atomic add. Returning success lets
// the handshake go on.
int CountHello(SSL*, int*, void* arg) {
  static_cast<std::atomic<int>*>(arg)->fetch_add(1);
  return SSL_CLIENT_HELLO_SUCCESS;
}

}  // namespace

TestPKI::TestPKI() {
  // mkdtemp replaces the X's in place, so it needs a writable buffer, which then holds the real
  // path.
  std::string pattern = (std::filesystem::temp_directory_path() / "vr-pki-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  dir_ = pattern;
  ca_file_ = dir_ + "/ca.pem";
  ca_dir_ = dir_ + "/certs";
  cert_file_ = dir_ + "/server.pem";
  key_file_ = dir_ + "/server-key.pem";
  std::filesystem::create_directory(ca_dir_);

  std::string error;
  auto made = MakeTestCertificates("VeltoRune", &error);
  if (!made) Fail(error.c_str());
  WriteFile(ca_file_, made->ca_pem);
  // OpenSSL searches a CA directory by file name: the subject hash as eight hex digits, then a
  // counter that starts at 0.
  char hashed[32];
  std::snprintf(hashed, sizeof hashed, "/%08lx.0", X509_subject_name_hash(made->ca_cert.get()));
  WriteFile(ca_dir_ + hashed, made->ca_pem);
  WriteCert(cert_file_, made->server_cert.get());
  WriteKey(key_file_, made->server_key.get());
}

TestPKI::~TestPKI() {
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

TlsServer::TlsServer(const TestPKI& pki)
    : server_(
          std::make_unique<httplib::SSLServer>(pki.cert_file().c_str(), pki.key_file().c_str())) {
  if (!server_->is_valid()) Fail("httplib::SSLServer");
  SSL_CTX_set_client_hello_cb(server_->ssl_context(), &CountHello, handshakes_.get());
  server_->set_keep_alive_max_count(1000000);
  server_->set_keep_alive_timeout(60);
  server_->set_tcp_nodelay(true);
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
}

TlsServer::~TlsServer() { Stop(); }

void TlsServer::Start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) Fail("bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TlsServer::Stop() {
  // Makes Stop harmless before Start and when repeated, as when the destructor follows an explicit
  // call.
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

std::string TlsServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

}  // namespace veltorune::http::testing
