// The operation family, written once: parameter records (OperationParams with a table of the
// operation's parameters, their setters and declared defaults), the reader, the typed
// responses (OK or NoContent, Unauthorized, InternalServerError, Default) with their texts,
// the unexpected-success error, and the service client base. An API operation is then a
// parameter struct, a descriptor and a few aliases:
//
//   struct GetWorkloadParams : openapi::OperationParams<GetWorkloadParams> {
//     VELTORUNE_PARAM(std::string, StackID)
//     VELTORUNE_PARAM(std::string, WorkloadID)
//     static constexpr auto kParams = openapi::ParamTable(
//         openapi::PathParam("stack_id", &GetWorkloadParams::StackID),
//         openapi::PathParam("workload_id", &GetWorkloadParams::WorkloadID));
//   };
//   inline GetWorkloadParams NewGetWorkloadParams() { return GetWorkloadParams::New(); }
//
//   struct GetWorkloadOperation {
//     using API = WorkloadAPI;  // openapi::APIConventions<VeltoruneapiStatus, kEveryResponse>
//     using Params = GetWorkloadParams;
//     using Payload = workload_models::V1GetWorkloadResponse;  // void when success is 204
//     static constexpr openapi::OperationInfo kInfo{
//         .id = "GetWorkload",
//         .method = "GET",
//         .path_pattern = "/workload/v1/stacks/{stack_id}/workloads/{workload_id}"};
//   };
//   using GetWorkloadOK = openapi::OK<GetWorkloadOperation>;
//   using GetWorkloadUnauthorized = openapi::Unauthorized<GetWorkloadOperation>;
//   using GetWorkloadInternalServerError = openapi::InternalServerError<GetWorkloadOperation>;
//   using GetWorkloadDefault = openapi::Default<GetWorkloadOperation>;
//   using GetWorkloadReader = openapi::Reader<GetWorkloadOperation>;
//
// and one line in its service's list of operations (see ServiceInterface below).
//
// Parameter kinds by member type: PathParam (std::string, always written), QueryParam over
// std::optional<std::string> (written when present and not empty), std::optional<bool> ("true"
// or "false" when present), std::optional<DateTime> (its text when present),
// std::optional<std::vector<std::string>> (the items joined by "," when present; an empty list
// sets the key without a value), BodyParam (std::shared_ptr<R>, the body when present).
// WithDefault("v") on a path or text parameter declares a default for SetDefaults.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/format.h"
#include "openapi/json_input.h"
#include "openapi/record.h"
#include "openapi/runtime.h"

namespace veltorune::openapi {

// Which typed responses answer Code(): every one (the workload API), or only the default
// response (the networking and object storage APIs).
enum class CodeRule { kEveryResponse, kDefaultOnly };

// What the operations of one API share: the status record of its error bodies, the Code() rule.
template <class Status, CodeRule kRule>
struct APIConventions {
  using StatusRecord = Status;
  static constexpr CodeRule kCodeRule = kRule;
};

struct OperationInfo {
  std::string_view id;                      // "GetWorkload"
  std::string_view method;                  // "GET"
  std::string_view path_pattern;            // with "{key}" placeholders
  int success = 200;                        // 200, or 204 for a success without a body
  std::string_view media_type = kJSONMime;  // produced and consumed
  std::string_view scheme = "https";
};

// What the error translator reads of a typed response: its decoded payload.
template <class P>
class PayloadCarrier {
 public:
  virtual ~PayloadCarrier() = default;
  virtual const std::shared_ptr<P>& GetPayload() const = 0;
};

// ---- parameter records

enum class ParamIn : uint8_t { kPath, kQuery, kBody };

template <class P, class M>
struct ParamDef {
  using member_type = M;
  ParamIn in;
  std::string_view key;
  M P::*member;
  std::string_view default_value = {};
  bool has_default = false;

  // The value SetDefaults puts into the parameter.
  constexpr ParamDef WithDefault(std::string_view value) const {
    static_assert(std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>>,
                  "only text parameters declare defaults");
    ParamDef d = *this;
    d.default_value = value;
    d.has_default = true;
    return d;
  }
};

template <class M>
inline constexpr bool kQueryType =
    std::is_same_v<M, std::optional<std::string>> || std::is_same_v<M, std::optional<bool>> ||
    std::is_same_v<M, std::optional<DateTime>> ||
    std::is_same_v<M, std::optional<std::vector<std::string>>>;

template <class P>
constexpr ParamDef<P, std::string> PathParam(std::string_view key, std::string P::*member) {
  return {ParamIn::kPath, key, member};
}

template <class P, class M>
constexpr ParamDef<P, M> QueryParam(std::string_view key, M P::*member) {
  static_assert(kQueryType<M>,
                "a query parameter is an optional string, bool or date-time, or an optional "
                "list of strings");
  return {ParamIn::kQuery, key, member};
}

template <class P, class R>
constexpr ParamDef<P, std::shared_ptr<R>> BodyParam(std::shared_ptr<R> P::*member) {
  return {ParamIn::kBody, "body", member};
}

template <class... D>
constexpr std::tuple<D...> ParamTable(D... defs) {
  return std::tuple<D...>(defs...);
}

// A request body held by shared reference, written by the record engine.
template <class R>
class RecordBody : public RequestBody {
 public:
  explicit RecordBody(std::shared_ptr<const R> record) : record_(std::move(record)) {}
  base::Status WriteJSON(json::Writer& w) const override { return EncodeJSON(w, *record_); }

 private:
  std::shared_ptr<const R> record_;
};

namespace internal {

template <class M>
base::Status WriteQuery(ClientRequest& r, std::string_view key, const M& v) {
  if (!v) return nullptr;
  if constexpr (std::is_same_v<M, std::optional<std::string>>) {
    if (v->empty()) return nullptr;
    return r.SetQueryParam(std::string(key), {*v});
  } else if constexpr (std::is_same_v<M, std::optional<bool>>) {
    return r.SetQueryParam(std::string(key), {*v ? "true" : "false"});
  } else if constexpr (std::is_same_v<M, std::optional<DateTime>>) {
    std::string text = v->String();
    if (text.empty()) return nullptr;
    return r.SetQueryParam(std::string(key), {std::move(text)});
  } else {
    std::vector<std::string> values;
    if (!v->empty()) {
      std::string joined;
      for (size_t i = 0; i < v->size(); ++i) {
        if (i > 0) joined += ',';
        joined += (*v)[i];
      }
      values.push_back(std::move(joined));
    }
    return r.SetQueryParam(std::string(key), std::move(values));
  }
}

}  // namespace internal

// Declares a parameter field and its two setters: With<Name> sets it and returns the record,
// Set<Name> only sets it.
#define VELTORUNE_PARAM(Type, Name) \
  Type Name{};                      \
  auto& With##Name(Type value) {    \
    Name = std::move(value);        \
    return *this;                   \
  }                                 \
  void Set##Name(Type value) { Name = std::move(value); }

// Base of every parameter record: timeout, Context and HTTPClient with their setters, the
// declared defaults, and the writer that the runtime calls. Self lists its parameters in
// `static constexpr auto kParams = ParamTable(...)`, in the order of its fields.
template <class Self>
class OperationParams : public ClientRequestWriter {
 public:
  // A record with the default timeout of 30 seconds and nothing else set.
  static Self New() {
    Self s;
    s.timeout_ = kDefaultTimeout;
    return s;
  }

  Self& WithTimeout(Duration timeout) {
    SetTimeout(timeout);
    return self();
  }
  void SetTimeout(Duration timeout) { timeout_ = timeout; }
  Duration timeout() const { return timeout_; }

  Self& WithContext(base::ContextPtr ctx) {
    SetContext(std::move(ctx));
    return self();
  }
  void SetContext(base::ContextPtr ctx) { Context = std::move(ctx); }

  Self& WithHTTPClient(http::ClientPtr client) {
    SetHTTPClient(std::move(client));
    return self();
  }
  void SetHTTPClient(http::ClientPtr client) { HTTPClient = std::move(client); }

  // Where the operation declares defaults: the record becomes one that holds only them and the
  // old timeout, Context and HTTPClient. Otherwise nothing changes.
  void SetDefaults() {
    if constexpr (HasDefaults()) {
      Self fresh;
      std::apply([&](const auto&... d) { (AssignDefault(fresh, d), ...); }, Self::kParams);
      fresh.timeout_ = timeout_;
      fresh.Context = Context;
      fresh.HTTPClient = HTTPClient;
      self() = std::move(fresh);
    }
  }
  Self& WithDefaults() {
    SetDefaults();
    return self();
  }

  // The timeout, then the body, then every other parameter in table order; the first failure
  // ends the writing.
  base::Status WriteToRequest(ClientRequest& request, const FormatRegistry*) const override {
    base::Status st = request.SetTimeout(timeout_);
    for (const bool body : {true, false}) {
      const auto one = [&](const auto& d) {
        if (!st && (d.in == ParamIn::kBody) == body) st = WriteOne(request, d);
      };
      std::apply([&](const auto&... d) { (one(d), ...); }, Self::kParams);
    }
    return st;
  }

  base::ContextPtr Context;
  http::ClientPtr HTTPClient;

 private:
  static constexpr bool HasDefaults() {
    return std::apply([](const auto&... d) { return (d.has_default || ... || false); },
                      Self::kParams);
  }

  template <class D>
  static void AssignDefault(Self& rec, const D& d) {
    if constexpr (std::is_assignable_v<typename D::member_type&, std::string>) {
      if (d.has_default) rec.*(d.member) = std::string(d.default_value);
    }
  }

  template <class D>
  base::Status WriteOne(ClientRequest& r, const D& d) const {
    using M = typename D::member_type;
    const M& v = self().*(d.member);
    if constexpr (std::is_same_v<M, std::string>) {
      return r.SetPathParam(std::string(d.key), v);
    } else if constexpr (kQueryType<M>) {
      return internal::WriteQuery(r, d.key, v);
    } else {
      if (!v) return nullptr;
      using R = typename M::element_type;
      return r.SetBodyParam(std::make_shared<RecordBody<std::remove_const_t<R>>>(v));
    }
  }

  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }

  Duration timeout_{};
};

// ---- typed responses

namespace internal {

struct NoCode {};
template <int kStatus>
struct FixedCode : base::StatusCoder {
  int Code() const override { return kStatus; }
};
template <class Op, int kStatus>
using CodeOf =
    std::conditional_t<Op::API::kCodeRule == CodeRule::kEveryResponse, FixedCode<kStatus>, NoCode>;

inline std::string LowerFirst(std::string_view id) {
  std::string s(id);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// A payload is a new empty record first; an empty body leaves it so.
template <class P>
class PayloadTarget : public ConsumerTarget {
 public:
  explicit PayloadTarget(P& p) : p_(p) {}
  base::Status ReadJSON(const json::Value& v) override { return DecodeJSON(v, p_); }
  base::Status ReadJSONBody(std::string_view body) override { return DecodeFirstValue(body, p_); }
  base::Status UnmarshalBinary(std::string_view bytes) override {
    if constexpr (requires { p_.UnmarshalBinary(bytes); }) {
      return p_.UnmarshalBinary(bytes);
    } else {
      return base::NewError("the payload has no binary form");
    }
  }

 private:
  P& p_;
};

template <class P>
base::Status ReadPayload(std::shared_ptr<P>& payload, const ClientResponse& r,
                         const Consumer& consumer) {
  payload = std::make_shared<P>();
  PayloadTarget<P> target(*payload);
  base::Status st = consumer.Consume(r.Body(), target);
  if (st && !base::Is(st, EndOfInput())) return st;
  return nullptr;
}

template <class Op, class P, int kStatus>
class FixedResponse : public OperationResponse,
                      public PayloadCarrier<P>,
                      public CodeOf<Op, kStatus> {
 public:
  FixedResponse() : OperationResponse(kStatus) {}

  std::shared_ptr<P> Payload;

  const std::shared_ptr<P>& GetPayload() const override { return Payload; }
  std::string Message() const override {
    constexpr std::string_view kKind = kStatus == 200   ? "OK"
                                       : kStatus == 401 ? "Unauthorized"
                                                        : "InternalServerError";
    return base::Sprintf("[%s %s][%d] %s%s  %+v", Op::kInfo.method, Op::kInfo.path_pattern, kStatus,
                         LowerFirst(Op::kInfo.id), kKind, Payload);
  }
  base::Status readResponse(const ClientResponse& r, const Consumer& consumer,
                            const FormatRegistry*) {
    return ReadPayload(Payload, r, consumer);
  }
};

}  // namespace internal

template <class Op>
class OK final : public internal::FixedResponse<Op, typename Op::Payload, 200> {};

template <class Op>
class Unauthorized final : public internal::FixedResponse<Op, typename Op::API::StatusRecord, 401> {
};

template <class Op>
class InternalServerError final
    : public internal::FixedResponse<Op, typename Op::API::StatusRecord, 500> {};

// The success of an operation whose success status is 204: no payload, the body is not read.
template <class Op>
class NoContent final : public OperationResponse, public internal::CodeOf<Op, 204> {
 public:
  NoContent() : OperationResponse(204) {}
  std::string Message() const override {
    return base::Sprintf("[%s %s][%d] %sNoContent ", Op::kInfo.method, Op::kInfo.path_pattern, 204,
                         internal::LowerFirst(Op::kInfo.id));
  }
};

// Any status the operation does not declare; keeps it and answers Code() in every API.
template <class Op>
class Default final : public OperationResponse,
                      public PayloadCarrier<typename Op::API::StatusRecord>,
                      public base::StatusCoder {
 public:
  using Status = typename Op::API::StatusRecord;
  explicit Default(int code) : OperationResponse(code), _statusCode(code) {}

  std::shared_ptr<Status> Payload;

  int Code() const override { return _statusCode; }
  const std::shared_ptr<Status>& GetPayload() const override { return Payload; }
  std::string Message() const override {
    return base::Sprintf("[%s %s][%d] %s default  %+v", Op::kInfo.method, Op::kInfo.path_pattern,
                         _statusCode, Op::kInfo.id, Payload);
  }
  base::Status readResponse(const ClientResponse& r, const Consumer& consumer,
                            const FormatRegistry*) {
    return internal::ReadPayload(Payload, r, consumer);
  }

  // The response as JSON: {"Payload": <the status record>}, HTML escaped; its status is left
  // out.
  std::string JSON() const {
    json::Writer w(/*escape_html=*/true);
    w.BeginObject().Key("Payload");
    if (!Payload) {
      w.Null();
    } else if (EncodeJSON(w, *Payload)) {
      return "";
    }
    w.EndObject();
    return w.Take();
  }

 private:
  int _statusCode;
};

template <class Op>
using Success = std::conditional_t<Op::kInfo.success == 204, NoContent<Op>, OK<Op>>;

// Turns a response into the operation's typed response by its status.
template <class Op>
class Reader final : public ClientResponseReader {
  static_assert(Op::kInfo.success == 200 || Op::kInfo.success == 204,
                "an operation succeeds with 200 or 204");
  static_assert((Op::kInfo.success == 204) == std::is_void_v<typename Op::Payload>,
                "a 204 success has no payload, a 200 success has one");

 public:
  explicit Reader(const FormatRegistry* formats) : formats_(formats) {}
  const FormatRegistry* formats() const { return formats_; }

  base::Result<OperationResponsePtr> ReadResponse(const ClientResponse& r,
                                                  const Consumer& consumer) const override {
    const int code = r.Code();
    if (code == Op::kInfo.success) {
      if constexpr (Op::kInfo.success == 204) {
        return OperationResponsePtr(std::make_shared<NoContent<Op>>());
      } else {
        return Read<OK<Op>>(std::make_shared<OK<Op>>(), r, consumer, true);
      }
    }
    if (code == 401) return Read(std::make_shared<Unauthorized<Op>>(), r, consumer, false);
    if (code == 500) return Read(std::make_shared<InternalServerError<Op>>(), r, consumer, false);
    return Read(std::make_shared<Default<Op>>(code), r, consumer, code / 100 == 2);
  }

 private:
  template <class T>
  base::Result<OperationResponsePtr> Read(std::shared_ptr<T> resp, const ClientResponse& r,
                                          const Consumer& consumer, bool as_result) const {
    if (auto st = resp->readResponse(r, consumer, formats_)) return st;
    if (as_result) return OperationResponsePtr(std::move(resp));
    return base::ErrorPtr(std::move(resp));
  }

  const FormatRegistry* formats_;
};

inline constexpr std::string_view kUnexpectedSuccess =
    "unexpected success response: content available as default response in error";

// The client method of an operation: the descriptor filled from Op and the record (a new one
// with the default timeout when none is given), the options applied in order, the descriptor
// submitted. Gives the success response or an error, never both.
template <class Op>
base::Result<std::shared_ptr<Success<Op>>> Submit(ClientTransport* transport,
                                                  const FormatRegistry* formats,
                                                  const typename Op::Params* params,
                                                  ClientAuthInfoWriterPtr auth_info,
                                                  const std::vector<ClientOption>& options) {
  using Params = typename Op::Params;
  std::optional<Params> fresh;
  if (params == nullptr) params = &fresh.emplace(Params::New());
  ClientOperation op;
  op.id = std::string(Op::kInfo.id);
  op.method = std::string(Op::kInfo.method);
  op.path_pattern = std::string(Op::kInfo.path_pattern);
  op.produces_media_types = {std::string(Op::kInfo.media_type)};
  op.consumes_media_types = {std::string(Op::kInfo.media_type)};
  op.schemes = {std::string(Op::kInfo.scheme)};
  // The record and the reader outlive the call; the descriptor only borrows them.
  op.params = std::shared_ptr<const ClientRequestWriter>(std::shared_ptr<const void>(), params);
  const Reader<Op> reader(formats);
  op.reader = std::shared_ptr<const ClientResponseReader>(std::shared_ptr<const void>(), &reader);
  op.auth_info = std::move(auth_info);
  op.context = params->Context;
  op.client = params->HTTPClient;
  for (const auto& option : options) {
    if (option) option(op);
  }
  if (transport == nullptr) return base::Errorf("%s: no transport", Op::kInfo.id);
  auto result = transport->Submit(op);
  if (!result.ok()) return result.error();
  if (auto success = std::dynamic_pointer_cast<Success<Op>>(*result)) return success;
  auto unexpected = std::dynamic_pointer_cast<Default<Op>>(*result);
  if (!unexpected)
    return base::Errorf("%s: the reader gave no response of this operation", Op::kInfo.id);
  const int code = unexpected->Code();
  std::string json = unexpected->JSON();
  return base::ErrorPtr(std::make_shared<UnexpectedSuccessError>(
      std::string(kUnexpectedSuccess), std::move(unexpected), code, std::move(json)));
}

// A service is one list of its operations, each named once, from which its interface and its
// client follow:
//
//   #define VELTORUNE_WORKLOADS_OPERATIONS(X) X(CreateWorkload) X(GetWorkload) ...
//
//   class ClientService : public openapi::ServiceInterface {
//    public:
//     VELTORUNE_WORKLOADS_OPERATIONS(VELTORUNE_DECLARE_OPERATION)
//   };
//   class Client final : public openapi::ServiceClient<ClientService> {
//    public:
//     using ServiceClient::ServiceClient;
//     VELTORUNE_WORKLOADS_OPERATIONS(VELTORUNE_DEFINE_OPERATION)
//   };
//
// X(Name) stands for the descriptor NameOperation; the interface gains
// Name(params, authInfo, opts), which Client submits, and the short form Name(params) with no
// authentication writer and no options, which is what the resources call.
class ServiceInterface {
 public:
  virtual ~ServiceInterface() = default;
  // Replaces this client's transport and nothing else.
  virtual void SetTransport(ClientTransportPtr transport) = 0;
};

#define VELTORUNE_OPERATION_RESULT(Name) \
  ::veltorune::base::Result<std::shared_ptr<::veltorune::openapi::Success<Name##Operation>>>

#define VELTORUNE_DECLARE_OPERATION(Name)                                              \
  virtual VELTORUNE_OPERATION_RESULT(Name)                                             \
      Name(const Name##Operation::Params* params,                                      \
           ::veltorune::openapi::ClientAuthInfoWriterPtr authInfo,                     \
           const std::vector<::veltorune::openapi::ClientOption>& opts) const = 0;     \
  VELTORUNE_OPERATION_RESULT(Name) Name(const Name##Operation::Params& params) const { \
    return Name(&params, nullptr, {});                                                 \
  }

#define VELTORUNE_DEFINE_OPERATION(Name)                                             \
  using ServiceClient::Name;                                                         \
  VELTORUNE_OPERATION_RESULT(Name)                                                   \
  Name(const Name##Operation::Params* params,                                        \
       ::veltorune::openapi::ClientAuthInfoWriterPtr authInfo,                       \
       const std::vector<::veltorune::openapi::ClientOption>& opts) const override { \
    return Call<Name##Operation>(params, std::move(authInfo), opts);                 \
  }

// Base of each service's Client: the transport and the format registry its readers hold.
template <class Service>
class ServiceClient : public Service {
 public:
  using Interface = Service;
  ServiceClient(ClientTransportPtr transport, const FormatRegistry* formats)
      : transport_(std::move(transport)),
        formats_(formats != nullptr ? formats : &FormatRegistry::Default()) {}

  void SetTransport(ClientTransportPtr transport) override { transport_ = std::move(transport); }
  const ClientTransportPtr& transport() const { return transport_; }
  const FormatRegistry* formats() const { return formats_; }

 protected:
  template <class Op>
  base::Result<std::shared_ptr<Success<Op>>> Call(const typename Op::Params* params,
                                                  ClientAuthInfoWriterPtr auth_info,
                                                  const std::vector<ClientOption>& options) const {
    return Submit<Op>(transport_.get(), formats_, params, std::move(auth_info), options);
  }

  ClientTransportPtr transport_;
  const FormatRegistry* formats_;
};

// A service's Client over `transport`; a null registry is the default one.
template <class Client>
std::shared_ptr<typename Client::Interface> NewService(ClientTransportPtr transport,
                                                       const FormatRegistry* formats) {
  return std::make_shared<Client>(std::move(transport), formats);
}

}  // namespace veltorune::openapi
