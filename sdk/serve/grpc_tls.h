// AutoMTLS: the one-time certificate a plugin presents to Terraform (a fresh self-signed ECDSA
// key and certificate for "localhost" at every start, usable for server and client
// authentication; the client makes one of the same kind), and the unpadded standard base64 in
// which the handshake line carries it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace veltorune::sdk {

struct PluginCertificate {
  std::string cert_pem;  // "-----BEGIN CERTIFICATE-----" ...
  std::string key_pem;   // PKCS #8 "-----BEGIN PRIVATE KEY-----" ...
  std::string cert_der;  // the certificate's DER bytes
};

// P-256 with SHA-256 (the plugin's, quick to make and to verify), or P-521 with SHA-512 (what
// Terraform makes for itself).
enum class CertificateKey { kP256, kP521 };

// Self-signed, CN and DNS name "localhost", valid from 30 seconds ago for about 30 years, a CA
// (it is its own trust anchor), key usage digital signature, key encipherment, key agreement
// and certificate signing, extended key usage client and server authentication.
base::Result<PluginCertificate> GeneratePluginCertificate(
    CertificateKey key = CertificateKey::kP256);

// Standard alphabet (+ and /) without '=' padding: the client decodes the handshake's
// certificate field strictly unpadded.
std::string Base64RawStd(std::string_view bytes);

// Checks that `pem` holds at least one readable X.509 certificate (the client's certificate
// from the environment, which becomes the only trusted root).
base::Status CheckCertificatePem(std::string_view pem);

}  // namespace veltorune::sdk
