// libcurl, initialised on first use. Processes that never send a request (the schema and
// validation processes Terraform starts) do not pay for loading libcurl and the libraries it
// depends on, nor for its initialisation. Programs link it one of two ways: loaded as Debian's
// shared library on first use (curl_open_shared.cc), or, in the release binary, linked from the
// static archive with the OpenSSL that binary already holds (curl_open_static.cc).
#pragma once

#include <curl/curl.h>

#include "base/result.h"

namespace veltorune::http::internal {

// The libcurl functions the curl transport calls, by their names without "curl_".
// clang-format off
#define VELTORUNE_CURL_FUNCTIONS(X) \
  X(global_init)                    \
  X(easy_init)                      \
  X(easy_cleanup)                   \
  X(easy_setopt)                    \
  X(easy_getinfo)                   \
  X(easy_strerror)                  \
  X(multi_init)                     \
  X(multi_cleanup)                  \
  X(multi_add_handle)               \
  X(multi_remove_handle)            \
  X(multi_perform)                  \
  X(multi_poll)                     \
  X(multi_info_read)                \
  X(multi_strerror)                 \
  X(share_init)                     \
  X(share_cleanup)                  \
  X(share_setopt)
// clang-format on

// A table of those functions, each with its libcurl signature.
struct CurlLibrary {
#define VELTORUNE_CURL_MEMBER(name) decltype(&::curl_##name) name;
  VELTORUNE_CURL_FUNCTIONS(VELTORUNE_CURL_MEMBER)
#undef VELTORUNE_CURL_MEMBER
};

// Loads libcurl and initialises it, once per process; later calls return the same table, or
// the same error when it could not be loaded.
base::Result<const CurlLibrary*> LoadCurl();

// Fills `out` with libcurl's functions, loading the library where it is not linked in; called
// once, by LoadCurl, which then initialises the library.
base::ErrorPtr OpenCurl(CurlLibrary* out);

}  // namespace veltorune::http::internal
