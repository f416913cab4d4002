// Test support for the API clients' round trips: a runtime that sends to a started fake API
// over HTTPS with the curl transport, trusting only the fake's authority, every request with a
// fixed bearer token.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/common/testing/client_test_support.h"
#include "http/curl_transport.h"
#include "openapi/runtime.h"
#include "test/fake_api/fake_api.h"

namespace veltorune::api_common::testing_util {

inline std::shared_ptr<openapi::Runtime> FakeAPIRuntime(const fake_api::FakeApi& fake,
                                                        const std::string& token) {
  auto runtime =
      std::make_shared<openapi::Runtime>(fake.base_url().substr(std::string("https://").size()),
                                         "/", std::vector<std::string>{"https"});
  runtime->SetTransport(
      std::make_shared<http::CurlTransport>(http::CurlOptions{.ca_file = fake.ca_file()}));
  runtime->SetDefaultAuthentication(std::make_shared<BearerToken>(token));
  return runtime;
}

}  // namespace veltorune::api_common::testing_util
