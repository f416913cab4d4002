// Helpers shared by the fake API's own tests: a started fake with a token, JSON bodies.
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "test/fake_api/fake_api.h"

namespace veltorune::fake_api::testing {

using nlohmann::json;

inline json Parse(const std::string& text) {
  return json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// Percent-escapes a query value.
inline std::string Escape(const std::string& value) {
  char* escaped = curl_easy_escape(nullptr, value.c_str(), int(value.size()));
  std::string out = escaped != nullptr ? escaped : "";
  curl_free(escaped);
  return out;
}

// A fake with a token, and calls on its API with that token.
class FakeApiTest : public ::testing::Test {
 protected:
  void StartFake(FakeApiOptions options = {}) {
    auto started = FakeApi::Start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    fake_ = started.release();
    std::string error;
    token_ = fake_->FetchToken(&error);
    ASSERT_FALSE(token_.empty()) << error;
  }
  void SetUp() override { StartFake(); }

  HttpResponse Api(const std::string& method, const std::string& path,
                   const std::string& body = "") {
    return fake_->Call(method, path, body, token_);
  }
  HttpResponse Api(const std::string& method, const std::string& path, const json& body) {
    return Api(method, path, body.dump());
  }

  // Creates a workload in stack "s1"; its path under /workload/v1.
  std::string CreateWorkload(const json& workload) {
    auto r = Api("POST", "/workload/v1/stacks/s1/workloads", json{{"workload", workload}});
    EXPECT_EQ(r.status, 200) << r.body;
    return "/workload/v1/stacks/s1/workloads/" + Parse(r.body)["workload"].value("id", "");
  }

  std::unique_ptr<FakeApi> fake_;
  std::string token_;
};

// The answer is a status record with `code`, and its request information names the request.
inline void ExpectStatusRecord(const HttpResponse& r, int code) {
  json body = Parse(r.body);
  ASSERT_TRUE(body.is_object()) << r.body;
  EXPECT_EQ(body.value("code", -1), code) << r.body;
  EXPECT_FALSE(body.value("message", "").empty()) << r.body;
  ASSERT_TRUE(body["details"].is_array()) << r.body;
  auto request_id = r.Header("X-Request-Id");
  if (request_id) {
    json info = body["details"].back();
    EXPECT_EQ(info.value("@type", ""), "veltorune.rpc.RequestInfo") << r.body;
    EXPECT_EQ(info.value("requestId", ""), *request_id) << r.body;
  }
}

}  // namespace veltorune::fake_api::testing
