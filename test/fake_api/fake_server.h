// The fake VeltoRune API as an HTTPS request handler: every API request is journalled, may meet
// an armed fault, is authenticated (OAuth2 client-credentials tokens or a fixed token) and is
// routed to the API it names. Paths under /_fake/ are the control interface for tests (journal,
// faults, changing objects behind the client's back); README.md in this folder describes it.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "test/fake_api/network_api.h"
#include "test/fake_api/object_store.h"
#include "test/fake_api/routing.h"
#include "test/fake_api/workload_api.h"

namespace veltorune::fake_api {

struct ServerOptions {
  std::string client_id;
  std::string client_secret;
  std::string access_token;               // accepted on every API request when not empty
  int64_t token_lifetime_seconds = 3600;  // 0: tokens without expiry
  int instances_per_workload = 1;
  bool verbose = false;  // one line per request on stderr
};

class FakeServer {
 public:
  explicit FakeServer(ServerOptions options);

  // Installs the request, error and exception handlers on `server`.
  void Attach(httplib::Server& server);

  // Waits until a stop was asked for through the control interface or by Stop().
  bool WaitForStopRequest(std::chrono::milliseconds timeout);
  // Wakes delayed answers so that the server can stop promptly.
  void Stop();

 private:
  struct Fault {
    int64_t id = 0;
    std::string method;  // empty: any
    std::string path;    // glob over the raw path: * within a segment, ** across segments
    int64_t skip = 0;    // matching requests to let through first
    int64_t count = 1;   // answers left
    int status = 0;      // 0: no answer of its own (a delay, then the normal answer)
    std::optional<std::string> body;
    std::string content_type = "application/json";
    Params headers;
    int64_t delay_ms = 0;
    bool drop = false;
    int64_t hits = 0;
  };

  void Handle(const httplib::Request& http, httplib::Response& res);
  void HandleHttpError(const httplib::Request& http, httplib::Response& res);
  Reply ServeApi(ApiRequest& req);
  Reply Route(const ApiRequest& req);
  Reply Token(const ApiRequest& req);
  std::optional<Reply> CheckBearer(const ApiRequest& req);
  std::string BearerKind(const ApiRequest& req);

  Reply Control(const ApiRequest& req);
  Reply ControlJournal(const ApiRequest& req);
  Reply ControlFaults(const ApiRequest& req);
  Reply ControlObject(const ApiRequest& req, ObjectKey key);

  int64_t Journal(ApiRequest& req);
  void SetJournalStatus(int64_t seq, int status, int64_t fault_id);
  std::optional<Fault> TakeFault(const ApiRequest& req);
  bool Sleep(std::chrono::milliseconds delay);

  const ServerOptions options_;

  std::mutex mu_;  // guards everything below
  ObjectStore store_;
  WorkloadApi workload_api_{store_, options_.instances_per_workload};
  NetworkApi network_api_{store_};
  Router router_;
  std::deque<nlohmann::json> journal_;
  int64_t next_seq_ = 1;
  std::vector<Fault> faults_;
  int64_t next_fault_id_ = 1;
  struct IssuedToken {
    int64_t number;
    std::optional<std::chrono::steady_clock::time_point> expiry;
  };
  std::map<std::string, IssuedToken> tokens_;
  int64_t tokens_issued_ = 0;

  std::mutex stop_mu_;
  std::condition_variable stop_cv_;
  bool stop_requested_ = false;
};

}  // namespace veltorune::fake_api
