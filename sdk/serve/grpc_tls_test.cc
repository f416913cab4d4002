#include "sdk/serve/grpc_tls.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <set>

namespace veltorune::sdk {
namespace {

TEST(Base64RawStdTest, DropsPaddingOnly) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8"},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64RawStd(c.in), c.want) << c.in;
}

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

// Each fresh certificate must be one the plugin client accepts as its only trust anchor for
// "localhost", on every launch.
TEST(PluginCertificateTest, EveryCertificateFitsTheClientsChecks) {
  std::set<std::string> serials;
  for (int i = 0; i < 50; i++) {
    SCOPED_TRACE(i);
    auto kind = i % 5 == 0 ? CertificateKey::kP521 : CertificateKey::kP256;
    auto cert = GeneratePluginCertificate(kind);
    ASSERT_TRUE(cert.ok()) << base::ErrorText(cert.error());
    std::string b64 = Base64RawStd(cert->cert_der);
    EXPECT_EQ(b64.find('='), std::string::npos);
    EXPECT_GT(b64.size(), 50u);
    EXPECT_NE(cert->cert_pem.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_NE(cert->key_pem.find("BEGIN PRIVATE KEY"), std::string::npos);

    const auto* p = reinterpret_cast<const unsigned char*>(cert->cert_der.data());
    std::unique_ptr<X509, X509Free> x(d2i_X509(nullptr, &p, cert->cert_der.size()));
    ASSERT_TRUE(x);
    EVP_PKEY* key = X509_get0_pubkey(x.get());
    EXPECT_EQ(X509_verify(x.get(), key), 1) << "not self-signed";
    EXPECT_EQ(X509_check_host(x.get(), "localhost", 0, 0, nullptr), 1);
    EXPECT_EQ(X509_check_ca(x.get()), 1);
    uint32_t eku = X509_get_extended_key_usage(x.get());
    EXPECT_TRUE(eku & XKU_SSL_SERVER);
    EXPECT_TRUE(eku & XKU_SSL_CLIENT);
    uint32_t ku = X509_get_key_usage(x.get());
    EXPECT_TRUE(ku & KU_DIGITAL_SIGNATURE);
    EXPECT_TRUE(ku & KU_KEY_CERT_SIGN);

    time_t now = time(nullptr);
    time_t before = now - 29, soon = now + 60, in29years = now + 29L * 365 * 24 * 3600;
    EXPECT_LT(X509_cmp_time(X509_get0_notBefore(x.get()), &before), 0);
    EXPECT_GT(X509_cmp_time(X509_get0_notAfter(x.get()), &in29years), 0);
    EXPECT_GT(X509_cmp_time(X509_get0_notAfter(x.get()), &soon), 0);

    BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x.get()), nullptr);
    EXPECT_FALSE(BN_is_negative(serial));
    EXPECT_FALSE(BN_is_zero(serial));
    EXPECT_LE(BN_num_bits(serial), 128);
    char* hex = BN_bn2hex(serial);
    EXPECT_TRUE(serials.insert(hex).second) << "serial repeated";
    OPENSSL_free(hex);
    BN_free(serial);
  }
}

TEST(PluginCertificateTest, ChecksTheClientsPem) {
  auto cert = GeneratePluginCertificate();
  ASSERT_TRUE(cert.ok());
  EXPECT_EQ(CheckCertificatePem(cert->cert_pem), nullptr);
  EXPECT_NE(CheckCertificatePem(""), nullptr);
  EXPECT_NE(CheckCertificatePem("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"),
            nullptr);
}

}  // namespace
}  // namespace veltorune::sdk
