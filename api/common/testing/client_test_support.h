// Test support shared by the API clients' tests: one operation's case in a table and the check
// of what its call submitted, every page key of a list operation set (and the query it writes),
// and an authentication writer with a fixed bearer token.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/common/testing/recording_transport.h"
#include "base/context.h"
#include "base/result.h"
#include "http/escape.h"
#include "openapi/runtime.h"

namespace veltorune::api_common::testing_util {

// One operation of a root client `Root`, called with every parameter set.
template <class Root>
struct OperationCase {
  const char* id;
  const char* method;
  const char* pattern;
  std::map<std::string, std::string> path;
  const char* query;  // what the record with every parameter set writes, form-encoded
  const char* body;   // nullptr: no body
  int success;
  std::function<base::Result<int>(const Root&, const base::ContextPtr&)> call;
};

// The descriptor that the call of `c` submitted under `ctx` and the request its record wrote.
template <class Root>
void ExpectSubmitted(const RecordingTransport& transport, const OperationCase<Root>& c,
                     const base::ContextPtr& ctx) {
  const openapi::ClientOperation& op = transport.last();
  EXPECT_EQ(op.id, c.id);
  EXPECT_EQ(op.method, c.method);
  EXPECT_EQ(op.path_pattern, c.pattern);
  EXPECT_EQ(op.produces_media_types, std::vector<std::string>{"application/json"});
  EXPECT_EQ(op.consumes_media_types, std::vector<std::string>{"application/json"});
  EXPECT_EQ(op.schemes, std::vector<std::string>{"https"});
  EXPECT_EQ(op.context, ctx);
  EXPECT_EQ(op.auth_info, nullptr);
  EXPECT_EQ(op.client, nullptr);

  const openapi::ClientRequest& request = transport.request();
  EXPECT_EQ(request.GetTimeout(), openapi::kDefaultTimeout);
  EXPECT_EQ(request.GetPathParams(), c.path);
  EXPECT_EQ(http::EncodeValues(request.GetQueryParams()), c.query);
  EXPECT_EQ(transport.body(), c.body ? std::optional<std::string>(c.body) : std::nullopt);
}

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
