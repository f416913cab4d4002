// A throw-away certificate authority and a server certificate for 127.0.0.1 and localhost, made
// fresh at every start of the fake API (P-256 keys, so that a start costs milliseconds).
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>

namespace veltorune::fake_api {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

struct TlsMaterial {
  std::unique_ptr<X509, X509Free> server_cert;
  std::unique_ptr<EVP_PKEY, PkeyFree> server_key;
  std::string ca_pem;  // what clients trust (SSL_CERT_FILE)
};

// Makes the authority and the server certificate signed by it; nullopt with `error` set on failure.
std::optional<TlsMaterial> MakeTlsMaterial(std::string* error);

}  // namespace veltorune::fake_api
