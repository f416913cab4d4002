// FakeApi: starts one fake VeltoRune API (fake_veltorune_api) for a test on a fresh port with a
// certificate authority of its own, and drives it: requests, the request journal, faults to arm,
// objects changed or deleted behind the client's back. The fake process ends with the FakeApi,
// and also when the test process dies in any way (it watches a pipe that the test holds).
//
//   auto fake = veltorune::fake_api::FakeApi::Start({.instances_per_workload = 3});
//   ASSERT_TRUE(fake) << fake.error();
//   setenv("SSL_CERT_FILE", fake->ca_file().c_str(), 1);   // the provider then trusts it
//   ... provider settings: base_url = fake->base_url(), client_id / client_secret ...
//   for (const auto& e : fake->Journal()) ...;
//
// Control calls return an empty string on success and the failure's text otherwise.
// Built on the C++ standard library, POSIX and libcurl only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltorune::fake_api {

struct FakeApiOptions {
  std::string client_id = "test-client";
  std::string client_secret = "test-secret";
  std::string access_token{};             // a fixed token accepted on every API request if set
  int64_t token_lifetime_seconds = 3600;  // 0: issued tokens carry no expiry
  int instances_per_workload = 1;
  bool verbose = false;  // the fake logs each request on stderr
  std::string binary{};  // default: $VELTORUNE_FAKE_API_BINARY or the built one
  std::vector<std::string> extra_args{};
};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  long status = 0;  // 0 when the request failed before an answer
  std::string body;
  Headers headers;
  std::string error;  // libcurl's text when the request failed

  std::optional<std::string> Header(std::string_view name) const;  // case-insensitive
};

struct JournalEntry {
  int64_t seq = 0;
  std::string request_id;  // also the X-Request-Id of the answer and the RequestInfo detail
  std::string method;
  std::string path;                                               // as sent, escapes kept
  std::string query;                                              // as sent
  std::vector<std::pair<std::string, std::string>> query_params;  // decoded, in order
  Headers headers;   // Authorization, Proxy-Authorization and Cookie values masked
  std::string body;  // the token request's client_secret masked
  // "" (no Authorization), "fixed", "issued:N" (the N-th token the fake issued, with " expired"
  // after it when it had expired), "unknown" or "not bearer".
  std::string bearer;
  int connection = 0;  // the client's port: requests that share a connection share it
  int status = 0;      // the answer's status; 0 for a dropped connection
  int64_t fault = 0;   // the id of the fault that met the request, 0 for none

  std::optional<std::string> Header(std::string_view name) const;  // case-insensitive
  std::optional<std::string> QueryParam(std::string_view key) const;
};

// A fault armed for the next matching requests; see README.md for the semantics.
struct Fault {
  std::string method{};  // empty: any method
  std::string path{};    // glob over the raw path: "*" within a segment, "**" across segments
  int64_t skip = 0;      // matching requests let through before the fault applies
  int64_t count = 1;     // how many requests it applies to
  int status = 0;        // the answer's status; 0 with delay_ms: delay, then the normal answer
  std::optional<std::string> body{};  // the answer's exact bytes; absent: a status record
  std::string content_type = "application/json";
  Headers headers{};
  int64_t delay_ms = 0;
  bool drop = false;        // close the connection without any answer
  bool drop_after = false;  // carry the request out, then close the connection without the answer
};

// Decodes the standard base64 in which the API carries bytes (log chunks, user data).
std::string DecodeBase64(std::string_view text);

class FakeApi {
 public:
  // Starts a fake and waits until it accepts connections (typically a few milliseconds).
  class Started;
  static Started Start(FakeApiOptions options = {});

  ~FakeApi();
  FakeApi(const FakeApi&) = delete;
  FakeApi& operator=(const FakeApi&) = delete;

  const std::string& base_url() const { return base_url_; }  // "https://127.0.0.1:<port>"
  int port() const { return port_; }
  const std::string& ca_file() const { return ca_file_; }  // PEM of the fake's own authority
  const std::string& client_id() const { return options_.client_id; }
  const std::string& client_secret() const { return options_.client_secret; }
  const std::string& access_token() const { return options_.access_token; }
  pid_t pid() const { return pid_; }

  // An HTTPS request to the fake, trusting only its authority. `bearer` empty sends no
  // Authorization header; `content_type` empty sends none.
  HttpResponse Call(const std::string& method, const std::string& path,
                    const std::string& body = "", const std::string& bearer = "",
                    const std::string& content_type = "application/json") const;
  // The client-credentials grant with the configured credentials; the access token, or "" with
  // `error` set.
  std::string FetchToken(std::string* error = nullptr) const;

  // Journal entries with a sequence number above `since`.
  std::vector<JournalEntry> Journal(int64_t since = 0, std::string* error = nullptr) const;
  std::string ClearJournal() const;

  // Arms a fault; its id is stored in `id` when given.
  std::string ArmFault(const Fault& fault, int64_t* id = nullptr) const;
  std::string ClearFaults() const;

  // Objects by their API path, e.g. "/workload/v1/stacks/s/workloads/<id>": the stored JSON
  // (secrets included), a JSON merge patch applied behind the client's back (the version moves
  // on), a whole replacement, a deletion (the API then answers 404).
  std::string GetObject(const std::string& api_path, std::string* json) const;
  std::string PatchObject(const std::string& api_path, const std::string& merge_patch) const;
  std::string PutObject(const std::string& api_path, const std::string& json) const;
  std::string DeleteObject(const std::string& api_path) const;
  // How many instances the workload at `workload_path` reports from now on.
  std::string SetInstanceCount(const std::string& workload_path, int count) const;

  // Stops the fake (SIGTERM, then SIGKILL after two seconds). Called by the destructor.
  void Stop();

 private:
  FakeApi() = default;
  std::string Control(const std::string& method, const std::string& path, const std::string& body,
                      std::string* response_body = nullptr) const;

  FakeApiOptions options_;
  pid_t pid_ = -1;
  int watch_fd_ = -1;  // our end of the pipe the fake watches
  int port_ = 0;
  std::string base_url_;
  std::string ca_file_;
};

// The result of Start: the fake, or why it did not start.
class FakeApi::Started {
 public:
  explicit operator bool() const { return fake_ != nullptr; }
  FakeApi* operator->() const { return fake_.get(); }
  FakeApi& operator*() const { return *fake_; }
  const std::string& error() const { return error_; }
  std::unique_ptr<FakeApi> release() { return std::move(fake_); }

 private:
  friend class FakeApi;
  std::unique_ptr<FakeApi> fake_;
  std::string error_;
};

}  // namespace veltorune::fake_api
