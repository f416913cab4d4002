// Test support: a throw-away certificate authority and a server certificate signed by it for
// 127.0.0.1 and localhost (P-256 keys, so that making them costs milliseconds). The HTTPS servers
// of tests and benchmarks and the fake API make theirs with it; nothing of the product links it.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veltorune::http::testing {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

struct TestCertificates {
  std::unique_ptr<X509, X509Free> ca_cert;
  std::unique_ptr<X509, X509Free> server_cert;
  std::unique_ptr<EVP_PKEY, PkeyFree> server_key;
  std::string ca_pem;  // what clients trust (SSL_CERT_FILE)
};

// Makes the authority ("<organization> test authority") and the server certificate, both with
// `organization` as their O; nullopt with `error` set when OpenSSL fails.
std::optional<TestCertificates> MakeTestCertificates(std::string_view organization,
                                                     std::string* error);

}  // namespace veltorune::http::testing
