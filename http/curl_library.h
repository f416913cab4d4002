// libcurl, initialised on first use. Processes that never send a request (the schema and
// validation processes Terraform starts) do not pay for loading libcurl and the libraries it
// depends on, nor for its initialisation. Programs link it one of two ways: loaded as Debian's
// shared library on first use (curl_open_shared.cc), or, in the release binary, linked from the
// static archive with the OpenSSL that binary already holds (curl_open_static.cc).
#pragma once

#include <curl/curl.h>

#include "base/result.h"

namespace veltorune::http::internal {

// The libcurl functions the curl transport calls.
struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* easy);
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
  const char* (*easy_strerror)(CURLcode code);
  CURLM* (*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM* multi);
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned int extra_count,
                          int timeout_ms, int* ret);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
  const char* (*multi_strerror)(CURLMcode code);
  CURLSH* (*share_init)();
  CURLSHcode (*share_cleanup)(CURLSH* share);
  CURLSHcode (*share_setopt)(CURLSH* share, CURLSHoption option, ...);
  curl_slist* (*slist_append)(curl_slist* list, const char* line);
  void (*slist_free_all)(curl_slist* list);
};

// Loads libcurl and initialises it, once per process; later calls return the same table, or
// the same error when it could not be loaded.
base::Result<const CurlLibrary*> LoadCurl();

// Fills `out` with libcurl's functions, loading the library where it is not linked in; called
// once, by LoadCurl, which then initialises the library.
base::ErrorPtr OpenCurl(CurlLibrary* out);

}  // namespace veltorune::http::internal
