// Test support: a throwaway certificate authority with a server certificate for 127.0.0.1 and
// localhost, and an HTTPS server on loopback (cpp-httplib) that counts TLS handshakes. For tests
// and benchmarks only; nothing of the product links it.
#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace veltorune::http::testing {

// Key and certificate files in a fresh temporary directory, removed with the object.
class TestPKI {
 public:
  TestPKI();  // aborts the test program when OpenSSL fails
  ~TestPKI();
  TestPKI(const TestPKI&) = delete;
  TestPKI& operator=(const TestPKI&) = delete;

  const std::string& ca_file() const { return ca_file_; }      // the CA certificate, PEM
  const std::string& ca_dir() const { return ca_dir_; }        // the same under its hash name
  const std::string& cert_file() const { return cert_file_; }  // server certificate, PEM
  const std::string& key_file() const { return key_file_; }    // server key, PEM

 private:
  std::string dir_, ca_file_, ca_dir_, cert_file_, key_file_;
};

// An HTTPS server on 127.0.0.1 and a free port. Register handlers on server() before Start().
class TlsServer {
 public:
  explicit TlsServer(const TestPKI& pki);
  ~TlsServer();

  httplib::Server& server() { return *server_; }
  void Start();
  void Stop();

  int port() const { return port_; }
  std::string base_url() const;  // "https://127.0.0.1:<port>"
  // TLS handshakes the server has seen (one per ClientHello).
  int handshakes() const { return handshakes_->load(); }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::shared_ptr<std::atomic<int>> handshakes_ = std::make_shared<std::atomic<int>>(0);
  std::thread thread_;
  int port_ = 0;
};

}  // namespace veltorune::http::testing
