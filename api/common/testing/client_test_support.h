// Test support shared by the API clients' tests: every page key of a list operation set (and
// the query it writes), and an authentication writer with a fixed bearer token.
#pragma once

#include <string>
#include <utility>

#include "openapi/runtime.h"

namespace veltorune::api_common::testing_util {

// The page keys of a list operation's parameter record, all set.
template <class P>
P& Paged(P& p) {
  return p.WithPageRequestAfter("c+1")
      .WithPageRequestFilter("name=web")
      .WithPageRequestFirst("50")
      .WithPageRequestSortBy("name");
}
// What Paged writes, form-encoded.
inline constexpr const char* kPageQuery =
    "page_request.after=c%2B1&page_request.filter=name%3Dweb&page_request.first=50&"
    "page_request.sort_by=name";

class BearerToken : public openapi::ClientAuthInfoWriter {
 public:
  explicit BearerToken(std::string token) : token_(std::move(token)) {}
  base::Status AuthenticateRequest(openapi::ClientRequest& request,
                                   const openapi::FormatRegistry*) const override {
    return request.SetHeaderParam("Authorization", {"Bearer " + token_});
  }

 private:
  std::string token_;
};

}  // namespace veltorune::api_common::testing_util
