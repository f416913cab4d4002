// libcurl linked into the program from its static archive.
#include <cstdint>

#include "http/curl_library.h"

namespace veltorune::http::internal {

base::ErrorPtr OpenCurl(CurlLibrary* out) {
#define VELTORUNE_CURL_LINKED(name) out->name = &::curl_##name;
  VELTORUNE_CURL_FUNCTIONS(VELTORUNE_CURL_LINKED)
#undef VELTORUNE_CURL_LINKED
  return nullptr;
}

}  // namespace veltorune::http::internal

// Debian's static libcurl is built with RTMP, LDAP and GSS-API (Kerberos) support, whose
// libraries come only as shared objects that pull in a second TLS stack and a Kerberos runtime.
// The provider never reaches them: every transfer is limited to http and https
// (CURLOPT_PROTOCOLS_STR) and never asks for Negotiate authentication. These are the entry
// points libcurl refers to, each failing as its library does when the service is not there, so
// that a path that did reach one ends in libcurl's own error, never in a crash.

namespace {
constexpr int kRtmpFalse = 0;
constexpr int kLdapNotSupported = -12;            // LDAP_NOT_SUPPORTED
constexpr int kLdapUrlErrBadScheme = 3;           // LDAP_URL_ERR_BADSCHEME
constexpr std::uint32_t kGssFailure = 13u << 16;  // GSS_S_FAILURE

std::uint32_t GssFail(std::uint32_t* minor) {
  if (minor != nullptr) *minor = 0;
  return kGssFailure;
}
std::uint32_t GssDone(std::uint32_t* minor) {
  if (minor != nullptr) *minor = 0;
  return 0;
}
}  // namespace

extern "C" {
// librtmp
void* RTMP_Alloc() { return nullptr; }
void RTMP_Init(void*) {}
int RTMP_SetupURL(void*, char*) { return kRtmpFalse; }
int RTMP_Connect1(void*, void*) { return kRtmpFalse; }
int RTMP_ConnectStream(void*, int) { return kRtmpFalse; }
int RTMP_Read(void*, char*, int) { return -1; }
int RTMP_Write(void*, const char*, int) { return -1; }
void RTMP_Close(void*) {}
void RTMP_Free(void*) {}
void RTMP_SetBufferMS(void*, int) {}

// liblber
void ber_bvfree(void*) {}
void ber_free(void*, int) {}
void ber_memfree(void*) {}
void ber_memvfree(void**) {}
int ber_sockbuf_add_io(void*, void*, int, void*) { return -1; }

// libldap
int ldap_abandon_ext(void*, int, void*, void*) { return kLdapNotSupported; }
char* ldap_err2string(int) { return const_cast<char*>("Not Supported"); }
void ldap_free_urldesc(void*) {}
int ldap_get_attribute_ber(void*, void*, void*, void*, void*) { return kLdapNotSupported; }
int ldap_get_dn_ber(void*, void*, void*, void*) { return kLdapNotSupported; }
int ldap_get_option(void*, int, void*) { return kLdapNotSupported; }
int ldap_init_fd(int, int, const char*, void**) { return kLdapNotSupported; }
void ldap_memfree(void*) {}
int ldap_msgfree(void*) { return -1; }
int ldap_msgtype(void*) { return -1; }
int ldap_parse_result(void*, void*, int*, char**, char**, char***, void*, int) {
  return kLdapNotSupported;
}
int ldap_parse_sasl_bind_result(void*, void*, void*, int) { return kLdapNotSupported; }
int ldap_pvt_url_scheme2proto(const char*) { return -1; }
int ldap_result(void*, int, int, void*, void*) { return -1; }
int ldap_sasl_bind(void*, const char*, const char*, void*, void*, void*, int*) {
  return kLdapNotSupported;
}
int ldap_search_ext(void*, const char*, int, const char*, char**, int, void*, void*, void*, int,
                    int*) {
  return kLdapNotSupported;
}
int ldap_set_option(void*, int, const void*) { return kLdapNotSupported; }
int ldap_start_tls(void*, void*, void*, int*) { return kLdapNotSupported; }
int ldap_unbind_ext(void*, void*, void*) { return kLdapNotSupported; }
int ldap_url_parse(const char*, void**) { return kLdapUrlErrBadScheme; }

// libgssapi_krb5
void* GSS_C_NT_HOSTBASED_SERVICE = nullptr;
std::uint32_t gss_import_name(std::uint32_t* minor, void*, void*, void*) { return GssFail(minor); }
std::uint32_t gss_init_sec_context(std::uint32_t* minor, void*, void*, void*, void*, std::uint32_t,
                                   std::uint32_t, void*, void*, void*, void*, void*, void*) {
  return GssFail(minor);
}
std::uint32_t gss_inquire_context(std::uint32_t* minor, void*, void*, void*, void*, void*, void*,
                                  void*, void*) {
  return GssFail(minor);
}
std::uint32_t gss_display_name(std::uint32_t* minor, void*, void*, void*) { return GssFail(minor); }
std::uint32_t gss_display_status(std::uint32_t* minor, std::uint32_t, int, void*, void*, void*) {
  return GssFail(minor);
}
std::uint32_t gss_wrap(std::uint32_t* minor, void*, int, std::uint32_t, void*, void*, void*) {
  return GssFail(minor);
}
std::uint32_t gss_unwrap(std::uint32_t* minor, void*, void*, void*, void*, void*) {
  return GssFail(minor);
}
std::uint32_t gss_delete_sec_context(std::uint32_t* minor, void*, void*) { return GssDone(minor); }
std::uint32_t gss_release_buffer(std::uint32_t* minor, void*) { return GssDone(minor); }
std::uint32_t gss_release_name(std::uint32_t* minor, void*) { return GssDone(minor); }
}
