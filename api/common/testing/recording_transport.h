// Test support: a client transport that keeps the last descriptor it was given and the request
// its parameter writer built, and answers with a scripted response through the operation's own
// reader and the JSON decoder, as the runtime would. The descriptor only borrows the parameter
// record and the reader: look at them in `on_submit`, during the call.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "http/http.h"
#include "json/json.h"
#include "openapi/runtime.h"

namespace veltorune::api_common::testing_util {

class RecordingTransport : public openapi::ClientTransport {
 public:
  void Answer(int status, std::string body) {
    answer_ = http::Response{.status_code = status, .body = std::move(body)};
    answer_.header.Set("Content-Type", "application/json");
  }

  base::Result<openapi::OperationResponsePtr> Submit(
      const openapi::ClientOperation& operation) override {
    last_ = operation;
    if (on_submit) on_submit(operation);
    request_.emplace(operation.method, operation.path_pattern, openapi::kDefaultTimeout);
    body_.reset();
    if (auto st = operation.params->WriteToRequest(*request_, nullptr)) return st;
    if (const auto& body = request_->GetBodyParam()) {
      json::Writer w(/*escape_html=*/false);
      if (auto st = body->WriteJSON(w)) return st;
      body_ = w.Take();
    }
    return operation.reader->ReadResponse(openapi::ClientResponse(answer_),
                                          *openapi::JSONConsumer());
  }

  std::function<void(const openapi::ClientOperation&)> on_submit;

  const openapi::ClientOperation& last() const { return last_; }
  const openapi::ClientRequest& request() const { return *request_; }
  // The body as the runtime writes it (without the line end), or none.
  const std::optional<std::string>& body() const { return body_; }

 private:
  http::Response answer_;
  openapi::ClientOperation last_;
  std::optional<openapi::ClientRequest> request_;
  std::optional<std::string> body_;
};

}  // namespace veltorune::api_common::testing_util
