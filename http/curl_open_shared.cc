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
  std::string missing;
#define VELTORUNE_CURL_BOUND(name) Bind(so, "curl_" #name, &out->name, &missing)&&
  const bool ok = VELTORUNE_CURL_FUNCTIONS(VELTORUNE_CURL_BOUND) true;
#undef VELTORUNE_CURL_BOUND
  if (!ok) {
    return base::Errorf("cannot load libcurl: it lacks %s (version 7.66 or later is needed)",
                        missing);
  }
  // The library stays loaded for the life of the process.
  return nullptr;
}

}  // namespace veltorune::http::internal
