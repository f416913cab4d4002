#include "http/testing/test_certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <utility>

namespace veltorune::http::testing {
namespace {

using CertPtr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Reports the oldest entry in OpenSSL's error queue and then empties the queue, so that a later
// failure isn't explained by a leftover entry. With no entry the text is `what` alone.
std::string OpenSslError(const char* what) {
  std::string text = what;
  unsigned long code = ERR_get_error();
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += ": ";
    text += buf;
  }
  ERR_clear_error();
  return text;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context ties the extension to both certificates: "hash" is computed from the subject's
  // key, and "keyid" is read from the issuer.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed whether or not adding worked.
  X509_EXTENSION_free(ext);
  return ok;
}

// `value` is in OpenSSL's configuration syntax, such as "critical,CA:TRUE".
struct Extension {
  int nid;
  const char* value;
};

// One certificate: `issuer`/`issuer_key` null makes it self-signed.
CertPtr MakeCertificate(EVP_PKEY* key, const std::string& organization,
                        const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key,
                        std::initializer_list<Extension> extensions) {
  CertPtr cert(X509_new());
  if (!cert) return nullptr;
  unsigned char serial[16];
  // Random, because issuer and serial number together identify a certificate and authorities made
  // by separate calls can share a name.
  if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  serial[0] &= 0x7f;  // a positive serial number
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  bool ok = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
  BN_free(bn);
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  if (!ok || X509_set_version(cert.get(), 2) != 1) return nullptr;
  // An hour back, so that clock skew between processes never makes it "not yet valid".
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  // Points into the certificate: the entries added below change its subject directly, and the name
  // must not be freed.
  X509_NAME* name = X509_get_subject_name(cert.get());
  for (const auto& [field, value] :
       {std::pair{"O", &organization}, std::pair{"CN", &common_name}}) {
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(value->c_str()), -1, -1, 0);
  }
  // A self-signed certificate is its own issuer, so its subject must be complete before it is
  // copied as the issuer name. The public key must likewise be set before the extensions, as the
  // key identifier is a hash of it.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1 ||
      X509_set_pubkey(cert.get(), key) != 1) {
    return nullptr;
  }
  for (const auto& ext : extensions) {
    if (!AddExtension(cert.get(), signer, ext.nid, ext.value)) return nullptr;
  }
  // Signing comes last because the signature covers all the fields set above; a later change would
  // make it invalid.
  if (X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) {
    return nullptr;
  }
  return cert;
}

}  // namespace

std::optional<TestCertificates> MakeTestCertificates(std::string_view organization,
                                                     std::string* error) {
  const std::string org(organization);
  KeyPtr ca_key(EVP_EC_gen("P-256"));
  KeyPtr server_key(EVP_EC_gen("P-256"));
  if (!ca_key || !server_key) {
    *error = OpenSslError("generating EC keys");
    return std::nullopt;
  }
  // "pathlen:0" lets this authority sign end certificates but no further authorities. Its subject
  // key identifier is what "keyid:always" copies into the server's certificate.
  CertPtr ca = MakeCertificate(ca_key.get(), org, org + " test authority", nullptr, nullptr,
                               {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                                {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                {NID_subject_key_identifier, "hash"}});
  if (!ca) {
    *error = OpenSslError("making the authority certificate");
    return std::nullopt;
  }
  // Clients compare the address they dialed with the alternative names, so both the IP address and
  // "localhost" are listed.
  CertPtr server = MakeCertificate(server_key.get(), org, "localhost", ca.get(), ca_key.get(),
                                   {{NID_basic_constraints, "critical,CA:FALSE"},
                                    {NID_key_usage, "critical,digitalSignature"},
                                    {NID_ext_key_usage, "serverAuth"},
                                    {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                    {NID_authority_key_identifier, "keyid:always"}});
  if (!server) {
    *error = OpenSslError("making the server certificate");
    return std::nullopt;
  }
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr || PEM_write_bio_X509(bio, ca.get()) != 1) {
    // BIO_free accepts null, so one branch serves both failures.
    BIO_free(bio);
    *error = OpenSslError("writing the authority certificate");
    return std::nullopt;
  }
  char* data = nullptr;
  // `data` points into memory that the BIO owns, so the text is copied into `ca_pem` before the
  // BIO is freed.
  long len = BIO_get_mem_data(bio, &data);
  TestCertificates made;
  made.ca_pem.assign(data, static_cast<size_t>(len));
  BIO_free(bio);
  made.ca_cert = std::move(ca);
  made.server_cert = std::move(server);
  made.server_key = std::move(server_key);
  return made;
}

}  // namespace veltorune::http::testing
