/*
 * Carries tfplugin5 calls between gRPC bytes and an rpc::ProviderServer, and answers the standard
 * health check. For most methods Typed parses the request and calls a ProviderService method,
 * which copies the fields into rpc structs, calls server_ under Guard and copies the result back
 * with the ToProto overloads; Typed then serializes the answer. GetSchema goes another way: its
 * answer is serialized once and kept as bytes in schema_. The handlers that Register adds hold a
 * plain pointer to the service, so the service must outlive the server's calls.
 */
#include "sdk/serve/grpc_service.h"

#include <grpcpp/impl/codegen/proto_utils.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/log.h"

namespace veltorune::sdk {
namespace {

using google::protobuf::RepeatedPtrField;

// Both encodings are carried over as they came; choosing between them is left to the receiver.
rpc::DynamicValue FromProto(const tfplugin5::DynamicValue& v) { return {v.msgpack(), v.json()}; }

void ToProto(const rpc::DynamicValue& v, tfplugin5::DynamicValue* out) {
  out->set_msgpack(v.msgpack);
  if (!v.json.empty()) out->set_json(v.json);
}

// An absent value stays unset on the wire (which reads as null, never as an empty object).
template <class Mutable>
void ToProto(const std::optional<rpc::DynamicValue>& v, Mutable&& mutable_field) {
  // mutable_field is a callable and not a message pointer because calling a protobuf mutable_
  // accessor already marks the field as present. It must therefore run only when there is a value.
  if (v) ToProto(*v, mutable_field());
}

void ToProto(const rpc::AttributePath& path, tfplugin5::AttributePath* out) {
  for (const rpc::PathStep& step : path) {
    auto* s = out->add_steps();
    // Attribute names and string keys both sit in step.name, so only the kind tells them apart:
    // "a" as an attribute and "a" as a map key go into different fields of the step.
    switch (step.kind) {
      case rpc::PathStep::Kind::kAttributeName:
        s->set_attribute_name(step.name);
        break;
      case rpc::PathStep::Kind::kElementKeyString:
        s->set_element_key_string(step.name);
        break;
      case rpc::PathStep::Kind::kElementKeyInt:
        s->set_element_key_int(step.index);
        break;
    }
  }
}

void ToProto(const rpc::Diagnostics& diags, RepeatedPtrField<tfplugin5::Diagnostic>* out) {
  for (const rpc::Diagnostic& d : diags) {
    auto* p = out->Add();
    // The cast checks nothing: the numbers of rpc's severity enum must stay equal to those of the
    // protocol's. The same holds for the nesting mode of a block below.
    p->set_severity(static_cast<tfplugin5::Diagnostic::Severity>(d.severity));
    p->set_summary(d.summary);
    p->set_detail(d.detail);
    // A diagnostic without a path leaves the field unset, so that it is not read as one with an
    // empty path.
    if (d.attribute) ToProto(*d.attribute, p->mutable_attribute());
  }
}

void ToProto(const rpc::SchemaBlock& block, tfplugin5::Schema::Block* out) {
  out->set_version(block.version);
  out->set_description(block.description);
  out->set_deprecated(block.deprecated);
  for (const rpc::SchemaAttribute& a : block.attributes) {
    auto* p = out->add_attributes();
    p->set_name(a.name);
    p->set_type(a.type);
    p->set_description(a.description);
    p->set_required(a.required);
    p->set_optional(a.optional);
    p->set_computed(a.computed);
    p->set_sensitive(a.sensitive);
    p->set_deprecated(a.deprecated);
  }
  for (const rpc::SchemaNestedBlock& b : block.block_types) {
    auto* p = out->add_block_types();
    p->set_type_name(b.type_name);
    p->set_nesting(static_cast<tfplugin5::Schema::NestedBlock::NestingMode>(b.nesting));
    p->set_min_items(b.min_items);
    p->set_max_items(b.max_items);
    // Always present: Terraform cannot load a nested block without one.
    auto* nested = p->mutable_block();
    // A null b.block leaves the empty message just made. Otherwise the call recurses, one level
    // for each level of nesting, and ends at blocks that have no block_types.
    if (b.block) ToProto(*b.block, nested);
  }
}

void ToProto(const rpc::Schema& schema, tfplugin5::Schema* out) {
  out->set_version(schema.version);
  ToProto(schema.block, out->mutable_block());
}

void ToProto(const rpc::ServerCapabilities& caps, tfplugin5::ServerCapabilities* out) {
  out->set_plan_destroy(caps.plan_destroy);
  out->set_get_provider_schema_optional(caps.get_provider_schema_optional);
  out->set_move_resource_state(caps.move_resource_state);
}

// The framework reports problems as diagnostics; anything thrown past it becomes an INTERNAL
// status instead of ending the process.
template <class F>
grpc::Status Guard(std::string_view method, F&& f) {
  try {
    f();
    return grpc::Status::OK;
  } catch (const std::exception& e) {
    base::Logf("[ERROR] plugin: %s failed: %s", method, e.what());
    // f may have filled part of the response before it threw. That does no harm, since Typed
    // returns a failed status without serializing the response.
    return grpc::Status(grpc::StatusCode::INTERNAL, base::Sprintf("%s: %s", method, e.what()));
  }
}

}  // namespace

tfplugin5::GetProviderSchema::Response ToProto(const rpc::GetProviderSchemaResponse& schema) {
  tfplugin5::GetProviderSchema::Response out;
  ToProto(schema.provider, out.mutable_provider());
  auto& resources = *out.mutable_resource_schemas();
  // resources[name] creates the map entry and the schema is written straight into it, with no
  // temporary message to copy.
  for (const auto& [name, s] : schema.resource_schemas) ToProto(s, &resources[name]);
  ToProto(schema.server_capabilities, out.mutable_server_capabilities());
  ToProto(schema.diagnostics, out.mutable_diagnostics());
  return out;
}

ProviderService::ProviderService(std::shared_ptr<rpc::ProviderServer> server)
    : server_(std::move(server)) {}

void ProviderService::PrepareSchema() {
  // Callers that arrive during the first run wait for it to end. If it throws, the flag stays
  // unset, so the exception reaches this caller and the next call tries again.
  std::call_once(schema_once_, [&] {
    std::string bytes = ToProto(server_->GetProviderSchema()).SerializeAsString();
    grpc::Slice slice(std::move(bytes));
    // The buffer takes its own reference to the slice's bytes, so they live on after the local
    // slice is gone.
    schema_ = grpc::ByteBuffer(&slice, 1);
  });
}

namespace {

// A handler of `method` that reads its request and writes its answer as protocol messages.
template <class Request, class Response>
UnaryHandler Typed(ProviderService* service,
                   grpc::Status (ProviderService::*method)(const Request&, Response*)) {
  // The request and response messages live only for this one call, and the lambda holds just the
  // service pointer and the method pointer, so calls running at once on several workers share
  // nothing here but the service.
  return [service, method](grpc::ByteBuffer* request_bytes, grpc::ByteBuffer* response_bytes) {
    Request request;
    grpc::Status status = grpc::SerializationTraits<Request>::Deserialize(request_bytes, &request);
    // Bytes that do not parse end the call here, before the service's method sees a half-read
    // request.
    if (!status.ok()) return status;
    Response response;
    status = (service->*method)(request, &response);
    if (!status.ok()) return status;
    // Serialize requires this output argument; its value is not needed here, since response_bytes
    // manages its own memory.
    bool own_buffer = false;
    return grpc::SerializationTraits<Response>::Serialize(response, response_bytes, &own_buffer);
  };
}

}  // namespace

void ProviderService::Register(AsyncServer& server) {
  // An inline handler holds the queue's thread for its whole run, and no other call is picked up
  // meanwhile. The four methods on workers are Configure, ReadResource, ApplyResourceChange and
  // ImportResourceState; if the code behind another one starts to wait on the network, its place
  // must change to kWorker.
  constexpr CallPlace kInline = CallPlace::kInline, kWorker = CallPlace::kWorker;
  const std::string prefix = "/tfplugin5.Provider/";
  // This handler does without Typed, which would build and serialize the whole schema again for
  // each call. The request is not parsed, as nothing in it is used.
  server.AddUnary(prefix + "GetSchema", kInline, [this](grpc::ByteBuffer*, grpc::ByteBuffer* out) {
    grpc::Status status = Guard("GetSchema", [&] { PrepareSchema(); });
    // No lock is needed for this read: call_once has returned, so the write to schema_ is finished
    // and visible, and nothing writes to it afterwards.
    if (status.ok()) *out = schema_;  // shares the serialized slices
    return status;
  });
  server.AddUnary(prefix + "GetMetadata", kInline, Typed(this, &ProviderService::GetMetadata));
  server.AddUnary(prefix + "PrepareProviderConfig", kInline,
                  Typed(this, &ProviderService::PrepareProviderConfig));
  server.AddUnary(prefix + "ValidateResourceTypeConfig", kInline,
                  Typed(this, &ProviderService::ValidateResourceTypeConfig));
  server.AddUnary(prefix + "UpgradeResourceState", kInline,
                  Typed(this, &ProviderService::UpgradeResourceState));
  server.AddUnary(prefix + "GetResourceIdentitySchemas", kInline,
                  Typed(this, &ProviderService::GetResourceIdentitySchemas));
  server.AddUnary(prefix + "Configure", kWorker, Typed(this, &ProviderService::Configure));
  server.AddUnary(prefix + "ReadResource", kWorker, Typed(this, &ProviderService::ReadResource));
  server.AddUnary(prefix + "PlanResourceChange", kInline,
                  Typed(this, &ProviderService::PlanResourceChange));
  server.AddUnary(prefix + "ApplyResourceChange", kWorker,
                  Typed(this, &ProviderService::ApplyResourceChange));
  server.AddUnary(prefix + "ImportResourceState", kWorker,
                  Typed(this, &ProviderService::ImportResourceState));
  server.AddUnary(prefix + "MoveResourceState", kInline,
                  Typed(this, &ProviderService::MoveResourceState));
  server.AddUnary(prefix + "GetFunctions", kInline, Typed(this, &ProviderService::GetFunctions));
  // In place, so that it reaches the calls that hold workers at once.
  server.AddUnary(prefix + "Stop", kInline, Typed(this, &ProviderService::Stop));
}

grpc::Status ProviderService::GetMetadata(const tfplugin5::GetProviderMetadata::Request&,
                                          tfplugin5::GetProviderMetadata::Response* response) {
  // Names and diagnostics come from the same schema object that GetSchema serializes, so the two
  // answers agree. Only the type names are sent, not the schemas behind them.
  return Guard("GetMetadata", [&] {
    const rpc::GetProviderSchemaResponse& schema = server_->GetProviderSchema();
    ToProto(schema.server_capabilities, response->mutable_server_capabilities());
    ToProto(schema.diagnostics, response->mutable_diagnostics());
    for (const auto& entry : schema.resource_schemas) {
      response->add_resources()->set_type_name(entry.first);
    }
  });
}

grpc::Status ProviderService::PrepareProviderConfig(
    const tfplugin5::PrepareProviderConfig::Request& request,
    tfplugin5::PrepareProviderConfig::Response* response) {
  return Guard("PrepareProviderConfig", [&] {
    auto out = server_->PrepareProviderConfig({FromProto(request.config())});
    // Only diagnostics go back; the response's prepared_config stays unset.
    ToProto(out.diagnostics, response->mutable_diagnostics());
  });
}

grpc::Status ProviderService::ValidateResourceTypeConfig(
    const tfplugin5::ValidateResourceTypeConfig::Request& request,
    tfplugin5::ValidateResourceTypeConfig::Response* response) {
  return Guard("ValidateResourceTypeConfig", [&] {
    auto out =
        server_->ValidateResourceTypeConfig({request.type_name(), FromProto(request.config())});
    ToProto(out.diagnostics, response->mutable_diagnostics());
  });
}

grpc::Status ProviderService::UpgradeResourceState(
    const tfplugin5::UpgradeResourceState::Request& request,
    tfplugin5::UpgradeResourceState::Response* response) {
  return Guard("UpgradeResourceState", [&] {
    rpc::UpgradeResourceStateRequest req;
    req.type_name = request.type_name();
    req.version = request.version();
    // An unset raw_state reads as a default message, so the JSON is then empty and the flatmap has
    // no entries. Both forms are passed on, and the receiver picks the one that is filled.
    req.raw_state_json = request.raw_state().json();
    req.raw_state_flatmap.insert(request.raw_state().flatmap().begin(),
                                 request.raw_state().flatmap().end());
    auto out = server_->UpgradeResourceState(req);
    ToProto(out.upgraded_state, [&] { return response->mutable_upgraded_state(); });
    ToProto(out.diagnostics, response->mutable_diagnostics());
  });
}

// An empty answer with an OK status is not the same as leaving the method out: a method that was
// not added answers UNIMPLEMENTED.
grpc::Status ProviderService::GetResourceIdentitySchemas(
    const tfplugin5::GetResourceIdentitySchemas::Request&,
    tfplugin5::GetResourceIdentitySchemas::Response*) {
  return grpc::Status::OK;  // no resource declares an identity
}

grpc::Status ProviderService::Configure(const tfplugin5::Configure::Request& request,
                                        tfplugin5::Configure::Response* response) {
  return Guard("Configure", [&] {
    // This runs on a worker, so the queue's thread can bring other calls to server_ before it
    // returns.
    auto out = server_->Configure({request.terraform_version(), FromProto(request.config())});
    ToProto(out.diagnostics, response->mutable_diagnostics());
  });
}

grpc::Status ProviderService::ReadResource(const tfplugin5::ReadResource::Request& request,
                                           tfplugin5::ReadResource::Response* response) {
  return Guard("ReadResource", [&] {
    // Reads for several resources may be on different workers at once, so server_ must bear
    // parallel calls.
    auto out = server_->ReadResource(
        {request.type_name(), FromProto(request.current_state()), request.private_()});
    // A missing state leaves new_state unset, while the diagnostics and private bytes are still
    // sent.
    ToProto(out.new_state, [&] { return response->mutable_new_state(); });
    ToProto(out.diagnostics, response->mutable_diagnostics());
    response->set_private_(out.private_);
  });
}

grpc::Status ProviderService::PlanResourceChange(
    const tfplugin5::PlanResourceChange::Request& request,
    tfplugin5::PlanResourceChange::Response* response) {
  return Guard("PlanResourceChange", [&] {
    // The braces fill the request by position. Prior state, proposed state and config have the
    // same type, so swapping two of them would still compile and plan against the wrong value.
    auto out = server_->PlanResourceChange({request.type_name(), FromProto(request.prior_state()),
                                            FromProto(request.proposed_new_state()),
                                            FromProto(request.config()), request.prior_private()});
    ToProto(out.planned_state, [&] { return response->mutable_planned_state(); });
    // Each path becomes a message of its own, in the order given; no paths means an empty list,
    // which asks for no replacement.
    for (const rpc::AttributePath& path : out.requires_replace) {
      ToProto(path, response->add_requires_replace());
    }
    response->set_planned_private(out.planned_private);
    ToProto(out.diagnostics, response->mutable_diagnostics());
    // Terraform relaxes some of its consistency checks on the planned values when this is true, so
    // it is passed on just as server_ set it.
    response->set_legacy_type_system(out.legacy_type_system);
  });
}

grpc::Status ProviderService::ApplyResourceChange(
    const tfplugin5::ApplyResourceChange::Request& request,
    tfplugin5::ApplyResourceChange::Response* response) {
  return Guard("ApplyResourceChange", [&] {
    // Filled by position as in PlanResourceChange, but in another order of meaning: the second
    // value is the planned state, and the last is the private data that came out of the plan.
    auto out = server_->ApplyResourceChange(
        {request.type_name(), FromProto(request.prior_state()), FromProto(request.planned_state()),
         FromProto(request.config()), request.planned_private()});
    // State and diagnostics are sent side by side, not one or the other, so an apply that failed
    // part of the way can still report the state it reached.
    ToProto(out.new_state, [&] { return response->mutable_new_state(); });
    response->set_private_(out.private_);
    ToProto(out.diagnostics, response->mutable_diagnostics());
    response->set_legacy_type_system(out.legacy_type_system);
  });
}

grpc::Status ProviderService::ImportResourceState(
    const tfplugin5::ImportResourceState::Request& request,
    tfplugin5::ImportResourceState::Response* response) {
  return Guard("ImportResourceState", [&] {
    auto out = server_->ImportResourceState({request.type_name(), request.id()});
    // One import may yield several resources or none, and each names its own type, which need not
    // be the one requested.
    for (const rpc::ImportedResource& r : out.imported_resources) {
      auto* p = response->add_imported_resources();
      p->set_type_name(r.type_name);
      // The state here is not optional, so the field is present for each imported resource, even
      // when both encodings are empty.
      ToProto(r.state, p->mutable_state());
      p->set_private_(r.private_);
    }
    ToProto(out.diagnostics, response->mutable_diagnostics());
  });
}

grpc::Status ProviderService::MoveResourceState(
    const tfplugin5::MoveResourceState::Request& request,
    tfplugin5::MoveResourceState::Response* response) {
  // The refusal travels as a diagnostic under an OK status because Typed drops the response of a
  // failed call, and the summary and detail would be lost with it.
  auto* d = response->add_diagnostics();
  d->set_severity(tfplugin5::Diagnostic::ERROR);
  d->set_summary("Unsupported `moved` across resource types");
  d->set_detail(base::Sprintf(
      "The provider does not support moved operations across resource types and providers: "
      "%s cannot become %s.",
      request.source_type_name(), request.target_type_name()));
  return grpc::Status::OK;
}

grpc::Status ProviderService::GetFunctions(const tfplugin5::GetFunctions::Request&,
                                           tfplugin5::GetFunctions::Response*) {
  return grpc::Status::OK;  // the provider offers no functions
}

grpc::Status ProviderService::Stop(const tfplugin5::Stop::Request&,
                                   tfplugin5::Stop::Response* response) {
  // The text that server_->Stop returns becomes the error field of a successful answer; only an
  // exception makes the call itself fail. It runs while workers may be inside server_, so Stop
  // must tolerate that and must not wait for a call that needs the queue's thread.
  return Guard("Stop", [&] { response->set_error(server_->Stop()); });
}

namespace {

// The one field of grpc.health.v1.HealthCheckRequest (1: service, a string), or nullopt for
// bytes that are not such a message.
std::optional<std::string> HealthRequestService(const std::string& bytes) {
  // Stays empty when field 1 is absent, which is a valid request. If the field occurs more than
  // once, the last one wins, as protobuf has it for a single field.
  std::string service;
  size_t at = 0;
  // Reads a base-128 number: seven bits a byte, lowest group first, with the high bit set while
  // more follow. The bytes 0xAC 0x02 give 44 + (2 << 7) = 300. It fails when the bytes run out in
  // the middle of a number or when ten bytes have not ended it.
  auto varint = [&](uint64_t& v) {
    v = 0;
    for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
      const auto b = static_cast<uint8_t>(bytes[at++]);
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  };
  while (at < bytes.size()) {
    uint64_t key = 0, n = 0;
    if (!varint(key)) return std::nullopt;
    // The low three bits of a key are the wire type and the rest is the field number: 0x0A is type
    // 2, field 1. Fields with other numbers are stepped over, so a request with additions still
    // parses.
    switch (key & 7) {
      case 0:
        if (!varint(n)) return std::nullopt;
        break;
      case 1:
        // This may move past the end; the check after the switch catches it before another byte is
        // read.
        at += 8;
        break;
      case 5:
        at += 4;
        break;
      case 2:
        // `at` is not past the end here, so the subtraction cannot wrap, whereas at + n could
        // overflow for a huge n.
        if (!varint(n) || n > bytes.size() - at) return std::nullopt;
        if (key >> 3 == 1) service.assign(bytes, at, n);
        at += n;
        break;
      default:
        // Types 3 and 4 are the old groups, and 6 and 7 are not defined; none of them has a length
        // to step over.
        return std::nullopt;
    }
    if (at > bytes.size()) return std::nullopt;
  }
  return service;
}

}  // namespace

void AddHealthService(AsyncServer& server, std::string name) {
  // The handler owns its copy of the name, so the caller need not keep one.
  server.AddUnary("/grpc.health.v1.Health/Check", CallPlace::kInline,
                  [name = std::move(name)](grpc::ByteBuffer* request, grpc::ByteBuffer* response) {
                    std::vector<grpc::Slice> slices;
                    std::string bytes;
                    if (request->Dump(&slices).ok()) {
                      // A message may arrive in several slices, and a field may cross from one
                      // into the next, so they are joined before parsing.
                      for (const grpc::Slice& s : slices)
                        bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
                    }
                    const std::optional<std::string> service = HealthRequestService(bytes);
                    if (!service) {
                      return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                                          "bad health check request");
                    }
                    // An empty name asks about the server as a whole and is answered like the
                    // known one.
                    if (!service->empty() && *service != name) {
                      return grpc::Status(grpc::StatusCode::NOT_FOUND, "service name unknown");
                    }
                    // 0x08 is the key of field 1 as a varint (1 << 3 | 0) and 0x01 is its value,
                    // so these two bytes are the whole message. The braces add no ending zero, so
                    // sizeof gives 2.
                    static constexpr char kServing[] = {0x08, 0x01};  // status: SERVING
                    grpc::Slice slice(kServing, sizeof kServing);
                    *response = grpc::ByteBuffer(&slice, 1);
                    return grpc::Status::OK;
                  });
}

}  // namespace veltorune::sdk
