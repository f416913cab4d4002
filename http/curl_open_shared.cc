// libcurl as a shared library, loaded with its dependencies on first use.
#include <dlfcn.h>

#include "base/format.h"
#include "http/curl_library.h"

namespace veltorune::http::internal {
namespace {

template <class F>
bool Bind(void* so, const char* name, F* out, std::string* missing) {
  void* sym = ::dlsym(so, name);
  if (sym == nullptr) {
    *missing = name;
    return false;
  }
  *out = reinterpret_cast<F>(sym);
  return true;
}

}  // namespace

base::ErrorPtr OpenCurl(CurlLibrary* out) {
  // The versioned name is the library's ABI; the plain one is only present with the headers.
  void* so = nullptr;
  for (const char* name : {"libcurl.so.4", "libcurl.so"}) {
    so = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (so != nullptr) break;
  }
  if (so == nullptr) {
    const char* why = ::dlerror();
    return base::Errorf("cannot load libcurl: %s", why != nullptr ? why : "not found");
  }
  CurlLibrary& c = *out;
  std::string missing;
  const bool ok = Bind(so, "curl_global_init", &c.global_init, &missing) &&
                  Bind(so, "curl_easy_init", &c.easy_init, &missing) &&
                  Bind(so, "curl_easy_cleanup", &c.easy_cleanup, &missing) &&
                  Bind(so, "curl_easy_setopt", &c.easy_setopt, &missing) &&
                  Bind(so, "curl_easy_getinfo", &c.easy_getinfo, &missing) &&
                  Bind(so, "curl_easy_strerror", &c.easy_strerror, &missing) &&
                  Bind(so, "curl_multi_init", &c.multi_init, &missing) &&
                  Bind(so, "curl_multi_cleanup", &c.multi_cleanup, &missing) &&
                  Bind(so, "curl_multi_add_handle", &c.multi_add_handle, &missing) &&
                  Bind(so, "curl_multi_remove_handle", &c.multi_remove_handle, &missing) &&
                  Bind(so, "curl_multi_perform", &c.multi_perform, &missing) &&
                  Bind(so, "curl_multi_poll", &c.multi_poll, &missing) &&
                  Bind(so, "curl_multi_info_read", &c.multi_info_read, &missing) &&
                  Bind(so, "curl_multi_strerror", &c.multi_strerror, &missing) &&
                  Bind(so, "curl_share_init", &c.share_init, &missing) &&
                  Bind(so, "curl_share_cleanup", &c.share_cleanup, &missing) &&
                  Bind(so, "curl_share_setopt", &c.share_setopt, &missing) &&
                  Bind(so, "curl_slist_append", &c.slist_append, &missing) &&
                  Bind(so, "curl_slist_free_all", &c.slist_free_all, &missing);
  if (!ok) {
    return base::Errorf("cannot load libcurl: it lacks %s (version 7.66 or later is needed)",
                        missing);
  }
  // The library stays loaded for the life of the process.
  return nullptr;
}

}  // namespace veltorune::http::internal
