// The OpenAPI client runtime: an operation descriptor (ClientOperation) is submitted over HTTP
// and its response handed to the operation's reader, whatever its status. The pieces an
// operation plugs in: a parameter writer (ClientRequestWriter) that fills a ClientRequest, an
// optional authentication writer, and a reader (ClientResponseReader) that turns the response
// into a typed response (OperationResponse) with the decoder (Consumer) chosen by the
// response's media type. The operation family built on it is in operation.h.
//
// What Submit does: "Accept" from the produced media types; the body written as JSON without
// HTML escaping plus a line end, "Content-Type" from the first consumed media type (also for
// POST, PUT, PATCH and DELETE without a body); each path parameter escaped as one path segment
// ("." and ".." refused); the query form-encoded, keys sorted; with a descriptor context, a
// cancellable child of it and no timeout of its own, else the runtime's context bounded by the
// request's timeout (zero fails at once); transport failures come back unchanged; "parse
// content type: %s" and "no consumer: %q" when the response cannot be decoded.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "http/escape.h"
#include "http/http.h"
#include "json/json.h"
#include "openapi/formats.h"

namespace veltorune::openapi {

using Duration = std::chrono::nanoseconds;

// The timeout of a request until its parameter writer sets one, and of New...Params records.
inline constexpr Duration kDefaultTimeout = std::chrono::seconds(30);
inline constexpr std::string_view kJSONMime = "application/json";
inline constexpr std::string_view kByteStreamMime = "application/octet-stream";

// A request body, written by the producer of the request's media type.
class RequestBody {
 public:
  virtual ~RequestBody() = default;
  virtual base::Status WriteJSON(json::Writer& w) const = 0;
};

// The request under construction, as parameter and authentication writers fill it.
class ClientRequest {
 public:
  ClientRequest(std::string method, std::string path_pattern, Duration timeout);

  // The setters never fail; they return a status because writers may be given other requests.
  base::Status SetHeaderParam(std::string name, std::vector<std::string> values);
  base::Status SetQueryParam(std::string name, std::vector<std::string> values);
  base::Status SetPathParam(std::string name, std::string value);
  base::Status SetBodyParam(std::shared_ptr<const RequestBody> body);
  base::Status SetTimeout(Duration timeout);

  const std::string& GetMethod() const { return method_; }
  const std::string& GetPath() const { return path_pattern_; }
  const http::Header& GetHeaderParams() const { return header_; }
  const http::Values& GetQueryParams() const { return query_; }
  const std::map<std::string, std::string>& GetPathParams() const { return path_params_; }
  const std::shared_ptr<const RequestBody>& GetBodyParam() const { return body_; }
  Duration GetTimeout() const { return timeout_; }

 private:
  friend class Runtime;
  std::string method_;
  std::string path_pattern_;
  http::Header header_;
  http::Values query_;
  std::map<std::string, std::string> path_params_;
  std::shared_ptr<const RequestBody> body_;
  Duration timeout_;
};

class ClientRequestWriter {
 public:
  virtual ~ClientRequestWriter() = default;
  virtual base::Status WriteToRequest(ClientRequest& request,
                                      const FormatRegistry* formats) const = 0;
};

class ClientAuthInfoWriter {
 public:
  virtual ~ClientAuthInfoWriter() = default;
  virtual base::Status AuthenticateRequest(ClientRequest& request,
                                           const FormatRegistry* formats) const = 0;
};
using ClientAuthInfoWriterPtr = std::shared_ptr<const ClientAuthInfoWriter>;

// The response as a reader sees it.
class ClientResponse {
 public:
  explicit ClientResponse(const http::Response& response) : response_(response) {}
  int Code() const { return response_.status_code; }
  const std::string& Message() const { return response_.status; }
  std::string GetHeader(std::string_view name) const { return response_.header.Get(name); }
  const std::string& Body() const { return response_.body; }

 private:
  const http::Response& response_;
};

// What a decoder reads a body into.
class ConsumerTarget {
 public:
  virtual ~ConsumerTarget() = default;
  virtual base::Status ReadJSON(const json::Value& v) = 0;
  virtual base::Status UnmarshalBinary(std::string_view bytes) = 0;
  // The first JSON value of a body. By default ParseFirstValue and ReadJSON; a target that can
  // read straight from the text does so, with the same answers.
  virtual base::Status ReadJSONBody(std::string_view body);
};

// A decoder for one media type. An empty body gives EndOfInput() (json_input.h), which readers
// take as "nothing to read".
class Consumer {
 public:
  virtual ~Consumer() = default;
  virtual base::Status Consume(std::string_view body, ConsumerTarget& target) const = 0;
};
using ConsumerPtr = std::shared_ptr<const Consumer>;

// An encoder for one media type.
class Producer {
 public:
  virtual ~Producer() = default;
  virtual base::Result<std::string> Produce(const RequestBody& body) const = 0;
};
using ProducerPtr = std::shared_ptr<const Producer>;

// The JSON decoder (the first value of the body) and encoder (no HTML escaping, a line end).
ConsumerPtr JSONConsumer();
ProducerPtr JSONProducer();
// The body's bytes handed to the target's UnmarshalBinary.
ConsumerPtr ByteStreamConsumer();

// Base of every typed response: its text (Message) is what the operation family calls Error
// and String. Only the family's templates make them.
class OperationResponse : public base::Error {
 public:
  std::string String() const { return Message(); }
  bool IsSuccess() const { return status_ / 100 == 2; }
  bool IsRedirect() const { return status_ / 100 == 3; }
  bool IsClientError() const { return status_ / 100 == 4; }
  bool IsServerError() const { return status_ / 100 == 5; }
  bool IsCode(int code) const { return status_ == code; }

 protected:
  explicit OperationResponse(int status) : status_(status) {}
  const int status_;
};
using OperationResponsePtr = std::shared_ptr<OperationResponse>;

class ClientResponseReader {
 public:
  virtual ~ClientResponseReader() = default;
  // A typed response as the result, or as the error (typed error responses and decoding
  // failures).
  virtual base::Result<OperationResponsePtr> ReadResponse(const ClientResponse& response,
                                                          const Consumer& consumer) const = 0;
};

// The operation descriptor.
struct ClientOperation {
  std::string id{};
  std::string method{};
  std::string path_pattern{};
  std::vector<std::string> produces_media_types{};
  std::vector<std::string> consumes_media_types{};
  std::vector<std::string> schemes{};
  std::shared_ptr<const ClientRequestWriter> params{};
  std::shared_ptr<const ClientResponseReader> reader{};
  ClientAuthInfoWriterPtr auth_info{};  // null: the runtime's default, if any
  base::ContextPtr context{};           // null: the runtime's context and the request timeout
  http::ClientPtr client{};             // null: the runtime's client
};

// Receives the descriptor of one call before it is submitted and may change any of it.
using ClientOption = std::function<void(ClientOperation&)>;

// The piece that submits operation descriptors.
class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  virtual base::Result<OperationResponsePtr> Submit(const ClientOperation& operation) = 0;
};
using ClientTransportPtr = std::shared_ptr<ClientTransport>;

// The error for a 2xx status other than the one an operation declares. Its text is
// "%s (status %d): %s" with the name, the status and the JSON of the response; it does not
// answer Code() (it is no StatusCoder).
class UnexpectedSuccessError : public base::Error {
 public:
  UnexpectedSuccessError(std::string operation_name,
                         std::shared_ptr<const OperationResponse> response, int code,
                         std::string response_json);
  const std::string& OperationName() const { return operation_name_; }
  const std::shared_ptr<const OperationResponse>& Response() const { return response_; }
  int code() const { return code_; }

 private:
  std::string operation_name_;
  std::shared_ptr<const OperationResponse> response_;
  int code_;
};

// The media type of a Content-Type value, in lower case, as choosing a decoder needs it; an
// error ("mime: ...") for a value that does not parse, its parameters included.
base::Result<std::string> ParseMediaType(std::string_view content_type);

class Runtime : public ClientTransport {
 public:
  // `client` sends every request; null means a client over the transport setting, made per
  // request. Schemes prefer "https" when listed.
  Runtime(std::string host, std::string base_path, std::vector<std::string> schemes,
          http::ClientPtr client = nullptr);

  base::Result<OperationResponsePtr> Submit(const ClientOperation& operation) override;

  const std::string& host() const { return host_; }
  const std::string& base_path() const { return base_path_; }
  const std::vector<std::string>& schemes() const { return schemes_; }
  const http::ClientPtr& client() const { return client_; }

  // The transport a client of the runtime's own uses (initially http::DefaultTransport()).
  // Settings are written only before operations run.
  const http::TransportPtr& Transport() const { return transport_; }
  void SetTransport(http::TransportPtr transport) { transport_ = std::move(transport); }
  void SetDefaultAuthentication(ClientAuthInfoWriterPtr auth) { default_auth_ = std::move(auth); }
  void SetContext(base::ContextPtr ctx) { context_ = std::move(ctx); }
  void SetFormats(const FormatRegistry* formats) { formats_ = formats; }
  void SetConsumer(std::string media_type, ConsumerPtr consumer);
  void SetProducer(std::string media_type, ProducerPtr producer);
  const std::string& DefaultMediaType() const { return default_media_type_; }

 private:
  std::string host_;
  std::string base_path_;
  std::vector<std::string> schemes_;
  http::ClientPtr client_;
  http::TransportPtr transport_;
  ClientAuthInfoWriterPtr default_auth_;
  base::ContextPtr context_;
  const FormatRegistry* formats_;
  std::string default_media_type_;
  std::map<std::string, ConsumerPtr, std::less<>> consumers_;
  std::map<std::string, ProducerPtr, std::less<>> producers_;
};

// The URL path of a request: `base_path` joined with `pattern` (cleaned, a final slash of the
// pattern kept), then each "{key}" replaced by its value escaped as one path segment. A value
// "." or ".." is refused: servers would take it as a step in the path.
base::Result<std::string> BuildPath(std::string_view base_path, std::string_view pattern,
                                    const std::map<std::string, std::string>& params);

}  // namespace veltorune::openapi
