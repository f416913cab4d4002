// HTTP messages and the client: Header, Url, Request, Response, the Transport interface that
// decorators chain (RoundTrip), Client with its total timeout, and RequestError, the client's
// error for a request whose transport chain failed ("Get \"https://h/p\": cause").
// DefaultTransport() is the process-wide curl transport (curl_transport.h).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/result.h"

namespace veltorune::http {

using Duration = std::chrono::nanoseconds;

// Header fields in the order they were added; names match without regard to ASCII case.
class Header {
 public:
  using Field = std::pair<std::string, std::string>;

  // The first value of `name`, or "" when absent.
  std::string Get(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Replaces every value of `name` with `value` (kept in the place of the first one).
  void Set(std::string name, std::string value);
  void Add(std::string name, std::string value);
  void Del(std::string_view name);
  // Room for `n` fields without growing.
  void Reserve(size_t n) { fields_.reserve(n); }

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

// Whether `a` and `b` are equal without regard to ASCII letter case.
bool EqualFold(std::string_view a, std::string_view b);
// `s` with its ASCII letters upper-cased (other bytes as they are).
std::string ToUpperAscii(std::string_view s);

// An absolute URL as it is sent: `path` and `raw_query` are already escaped.
struct Url {
  std::string scheme{};     // "https"
  std::string host{};       // "api.example.com" or "127.0.0.1:8443"
  std::string path{};       // "/a/b%2Fc"
  std::string raw_query{};  // "k=v&x=1", without "?"

  std::string String() const;
  // Path and query as they appear on the request line.
  std::string RequestURI() const;
};

// Parses an absolute http or https URL (no user information, no fragment).
base::Result<Url> ParseUrl(std::string_view text);

struct Request {
  std::string method = "GET";
  Url url{};
  Header header{};
  std::string body{};
  // Cancellation and deadline of this request; null means none.
  base::ContextPtr context{};
};

struct Response {
  int status_code = 0;
  std::string status{};  // "200 OK"
  std::string proto{};   // "HTTP/1.1", "HTTP/2.0"
  Header header{};
  std::string body{};
};

// One step of the chain that carries a request to the server. Implementations are shared by
// many threads at once and must not change the request they are given (decorators copy it).
class Transport {
 public:
  virtual ~Transport() = default;
  virtual base::Result<Response> RoundTrip(const Request& request) = 0;
  // The same for a request that belongs to this call alone, as the client's own copy does: a
  // decorator sets its header fields on it instead of on a copy and passes it on the same way.
  // Nothing but header fields is changed. By default, RoundTrip.
  virtual base::Result<Response> RoundTripInPlace(Request& request) { return RoundTrip(request); }
};
using TransportPtr = std::shared_ptr<Transport>;

// A step that sets header fields and passes the request on: RoundTrip sets them on a copy,
// RoundTripInPlace (what a step implements) on the request it is given.
class HeaderTransport : public Transport {
 public:
  base::Result<Response> RoundTrip(const Request& request) final {
    Request copy = request;
    return RoundTripInPlace(copy);
  }
  base::Result<Response> RoundTripInPlace(Request& request) override = 0;
};

// The process-wide curl transport, made on first use.
TransportPtr DefaultTransport();

// A transport's error for a request that is not sent again and may have been carried out: it
// went out, in part or whole, and the connection failed before the answer. The text says so
// after the transport's own ("Empty reply from server (the request was sent and no answer came
// back: whether it was carried out is unknown)").
class OutcomeUnknownError : public base::Error {
 public:
  explicit OutcomeUnknownError(const std::string& cause)
      : base::Error(cause +
                    " (the request was sent and no answer came back: whether it was carried out "
                    "is unknown)") {}
};

// The client's error for a failed request: the method with only its first letter in capitals,
// the URL in double quotes, and the cause ("Post \"https://h/p\": context canceled").
class RequestError : public base::Error {
 public:
  RequestError(std::string op, std::string url, base::ErrorPtr cause);
  const std::string& Op() const { return op_; }
  const std::string& URL() const { return url_; }
  // True when the client's own timeout ended the request.
  bool Timeout() const { return timeout_; }

 private:
  friend class Client;
  std::string op_;
  std::string url_;
  bool timeout_ = false;
};

// Sends requests through a transport chain. A positive timeout bounds each request as a whole
// (connection, headers and body); zero means no limit. Redirects are never followed: a 3xx is
// an ordinary response. Safe for concurrent use once configured.
class Client {
 public:
  explicit Client(TransportPtr transport = nullptr, Duration timeout = Duration::zero());

  // Null means DefaultTransport().
  void SetTransport(TransportPtr transport) { transport_ = std::move(transport); }
  const TransportPtr& transport() const { return transport_; }
  void SetTimeout(Duration timeout) { timeout_ = timeout; }
  Duration timeout() const { return timeout_; }

  // A failure of the chain comes back as a RequestError whose cause is the transport's error.
  base::Result<Response> Do(Request request) const;

 private:
  TransportPtr transport_;
  Duration timeout_;
};

using ClientPtr = std::shared_ptr<Client>;

}  // namespace veltorune::http
