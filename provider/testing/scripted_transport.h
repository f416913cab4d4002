// Test support for resource callbacks: an API transport that answers operations in order from a
// script (status and body, read by the operation's own reader as the runtime would) and records
// what each operation sent.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "http/http.h"
#include "json/json.h"
#include "openapi/runtime.h"

namespace veltorune::provider::testing {

struct SentCall {
  std::string id;      // operation identifier
  std::string method;  // as the operation declares it
  std::map<std::string, std::string> path;
  http::Values query;
  std::string body;  // as the runtime writes it; "" when none
};

class ScriptedTransport : public openapi::ClientTransport {
 public:
  void Answer(int status, std::string body) { answers_.push_back({status, std::move(body)}); }

  base::Result<openapi::OperationResponsePtr> Submit(
      const openapi::ClientOperation& operation) override {
    openapi::ClientRequest request(operation.method, operation.path_pattern,
                                   openapi::kDefaultTimeout);
    if (auto st = operation.params->WriteToRequest(request, nullptr)) return st;
    SentCall call{operation.id, operation.method, request.GetPathParams(), request.GetQueryParams(),
                  ""};
    if (const auto& body = request.GetBodyParam()) {
      json::Writer w(/*escape_html=*/false);
      if (auto st = body->WriteJSON(w)) return st;
      call.body = w.Take();
    }
    calls.push_back(std::move(call));
    if (answers_.empty()) return base::NewError("no scripted answer left");
    http::Response r{.status_code = answers_.front().first, .body = answers_.front().second};
    answers_.pop_front();
    r.header.Set("Content-Type", "application/json");
    return operation.reader->ReadResponse(openapi::ClientResponse(r), *openapi::JSONConsumer());
  }

  // The identifiers of the operations sent, in order.
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.id);
    return out;
  }

  std::vector<SentCall> calls;

 private:
  std::deque<std::pair<int, std::string>> answers_;
};

}  // namespace veltorune::provider::testing
