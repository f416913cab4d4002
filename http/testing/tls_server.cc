#include "http/testing/tls_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace veltorune::http::testing {
namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "test PKI: %s failed\n", what);
  std::abort();
}

EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) Fail("EVP_EC_gen");
  return key;
}

void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr || X509_add_ext(cert, ext, -1) != 1) Fail("X509_add_ext");
  X509_EXTENSION_free(ext);
}

X509* NewCert(EVP_PKEY* key, const char* common_name, long serial, X509* issuer,
              EVP_PKEY* issuer_key) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  if (issuer == nullptr) {
    AddExt(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExt(cert, signer, NID_subject_key_identifier, "hash");
  } else {
    AddExt(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(cert, signer, NID_key_usage, "critical,digitalSignature");
    AddExt(cert, signer, NID_ext_key_usage, "serverAuth");
    AddExt(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExt(cert, signer, NID_authority_key_identifier, "keyid");
  }
  if (X509_sign(cert, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) {
    Fail("X509_sign");
  }
  return cert;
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

int CountHello(SSL*, int*, void* arg) {
  static_cast<std::atomic<int>*>(arg)->fetch_add(1);
  return SSL_CLIENT_HELLO_SUCCESS;
}

}  // namespace

TestPKI::TestPKI() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vr-pki-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  dir_ = pattern;
  ca_file_ = dir_ + "/ca.pem";
  ca_dir_ = dir_ + "/certs";
  cert_file_ = dir_ + "/server.pem";
  key_file_ = dir_ + "/server-key.pem";
  std::filesystem::create_directory(ca_dir_);

  EVP_PKEY* ca_key = NewKey();
  X509* ca = NewCert(ca_key, "VeltoRune Test CA", 1, nullptr, nullptr);
  EVP_PKEY* key = NewKey();
  X509* cert = NewCert(key, "127.0.0.1", 2, ca, ca_key);
  WriteCert(ca_file_, ca);
  char hashed[32];
  std::snprintf(hashed, sizeof hashed, "/%08lx.0", X509_subject_name_hash(ca));
  WriteCert(ca_dir_ + hashed, ca);
  WriteCert(cert_file_, cert);
  WriteKey(key_file_, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  X509_free(ca);
  EVP_PKEY_free(ca_key);
}

TestPKI::~TestPKI() {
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
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

std::string TlsServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

}  // namespace veltorune::http::testing
