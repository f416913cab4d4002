/*
 * Creates a self-signed certificate with a new elliptic-curve key in memory and returns it as PEM
 * and DER together with the key as PEM. The certificate is filled in step by step and signed last,
 * because the signature covers everything set before it. The first step that fails ends the work
 * with an error built from OpenSSL's error queue, and the owning pointers release what was
 * allocated; a null status means success. Two further helpers write base64 without padding and
 * test whether a PEM text holds a readable certificate.
 */
#include "sdk/serve/grpc_tls.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "base/format.h"

namespace veltorune::sdk {
namespace {

// Turns an OpenSSL free function into a stateless deleter, so each unique_ptr below stays the size
// of a plain pointer.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

// Starting the validity 30 seconds in the past lets a peer whose clock runs slightly behind accept
// a new certificate.
constexpr long kBackdateSeconds = 30;
// 262980 hours are 10957.5 days, or 30 years of 365.25 days. The product, 946728000, also fits a
// 32-bit long.
constexpr long kLifetimeSeconds = 262980L * 3600;  // about 30 years

// Reports the oldest queued error and clears the rest, so a later failure is not blamed on a stale
// entry. An empty queue gives "unknown error".
base::ErrorPtr OpenSslError(std::string_view what) {
  unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return base::NewError(base::Sprintf("%s: %s", what, text));
}

// Copies the bytes, because the memory behind data belongs to the BIO and goes away with it.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

base::Status AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as both issuer and subject because it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  // X509_add_ext appends a copy at position -1, so ext still owns and frees its own object.
  if (!ext || !X509_add_ext(cert, ext.get(), -1)) return OpenSslError("certificate extension");
  return nullptr;
}

// A random positive serial number below 2^128.
base::Status SetRandomSerial(X509* cert) {
  BnPtr bn(BN_new());
  // 127 random bits give 0 to 2^127 - 1, and the zero case is replaced by one below to keep the
  // serial positive.
  if (!bn || !BN_rand(bn.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY)) {
    return OpenSslError("certificate serial");
  }
  if (BN_is_zero(bn.get())) BN_one(bn.get());
  if (!BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert))) {
    return OpenSslError("certificate serial");
  }
  return nullptr;
}

base::Status SetName(X509* cert) {
  X509_NAME* name = X509_get_subject_name(cert);
  auto add = [&](const char* field, const char* value) {
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
  };
  // The issuer is a copy of the subject, so it can be set only after both entries have been added.
  if (!add("O", "terraform-provider-veltorune") || !add("CN", "localhost") ||
      !X509_set_issuer_name(cert, name)) {
    return OpenSslError("certificate name");
  }
  return nullptr;
}

}  // namespace

base::Result<PluginCertificate> GeneratePluginCertificate(CertificateKey kind) {
  bool p521 = kind == CertificateKey::kP521;
  KeyPtr key(EVP_EC_gen(p521 ? "P-521" : "P-256"));
  if (!key) return OpenSslError("generating the certificate key");
  CertPtr cert(X509_new());
  // X.509 versions count from zero: 2 means version 3, which extensions require.
  if (!cert || !X509_set_version(cert.get(), 2)) return OpenSslError("certificate");
  if (auto err = SetRandomSerial(cert.get())) return err;
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kBackdateSeconds) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), kLifetimeSeconds)) {
    return OpenSslError("certificate validity");
  }
  if (auto err = SetName(cert.get())) return err;
  if (!X509_set_pubkey(cert.get(), key.get())) return OpenSslError("certificate key");
  const std::pair<int, const char*> extensions[] = {
      {NID_basic_constraints, "critical,CA:TRUE"},
      {NID_key_usage, "critical,digitalSignature,keyEncipherment,keyAgreement,keyCertSign"},
      {NID_ext_key_usage, "clientAuth,serverAuth"},
      {NID_subject_alt_name, "DNS:localhost"},
  };
  for (const auto& [nid, value] : extensions) {
    if (auto err = AddExtension(cert.get(), nid, value)) return err;
  }
  // The hash follows the curve: SHA-512 for P-521, SHA-256 for P-256. X509_sign returns the
  // signature size, so zero or less is a failure.
  if (X509_sign(cert.get(), key.get(), p521 ? EVP_sha512() : EVP_sha256()) <= 0)
    return OpenSslError("signing");

  PluginCertificate out;
  BioPtr cert_bio(BIO_new(BIO_s_mem()));
  BioPtr key_bio(BIO_new(BIO_s_mem()));
  if (!cert_bio || !key_bio || !PEM_write_bio_X509(cert_bio.get(), cert.get()) ||
      !PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
    return OpenSslError("writing the certificate");
  }
  out.cert_pem = BioText(cert_bio.get());
  out.key_pem = BioText(key_bio.get());
  // The first call only measures the length. The second writes into the resized buffer and
  // advances p, which is why p is a separate pointer.
  int der_len = i2d_X509(cert.get(), nullptr);
  if (der_len <= 0) return OpenSslError("writing the certificate");
  out.cert_der.resize(static_cast<size_t>(der_len));
  auto* p = reinterpret_cast<unsigned char*>(out.cert_der.data());
  i2d_X509(cert.get(), &p);
  return out;
}

std::string Base64RawStd(std::string_view bytes) {
  // The extra byte holds the terminating zero that EVP_EncodeBlock writes. Four input bytes
  // reserve 4 * 2 + 1 = 9, encode to 8 characters and end as 6 once two '=' are dropped; empty
  // input gives an empty string.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

base::Status CheckCertificatePem(std::string_view pem) {
  // The BIO reads pem in place without copying it. Only the first certificate in the text is
  // parsed; its dates and signature are not examined.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  CertPtr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert) return OpenSslError("no certificate could be read");
  return nullptr;
}

}  // namespace veltorune::sdk
