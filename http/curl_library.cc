/*
 * Opens libcurl, initialises it and keeps the outcome, table or error, in one static.
 */
#include "http/curl_library.h"

namespace veltorune::http::internal {
namespace {

struct Loaded {
  CurlLibrary lib{};
  base::ErrorPtr error;
};

Loaded Load() {
  Loaded l;
  l.error = OpenCurl(&l.lib);
  // global_init is itself a table entry, callable only after OpenCurl succeeds.
  if (!l.error && l.lib.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    l.error = base::NewError("cannot initialise libcurl");
  }
  return l;
}

}  // namespace

base::Result<const CurlLibrary*> LoadCurl() {
  // Threads racing here wait for a single Load; a failure is not retried.
  static const Loaded kLoaded = Load();
  if (kLoaded.error) return kLoaded.error;
  return &kLoaded.lib;
}

}  // namespace veltorune::http::internal
