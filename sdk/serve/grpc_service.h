// The tfplugin5 Provider service: the only code that touches protocol messages. It translates
// each request into the protocol-neutral messages of sdk/rpc.h, calls the ProviderServer and
// translates the answer back. GetSchema is answered from bytes serialized once; the identity
// and function RPCs answer empty, MoveResourceState answers an error diagnostic, and every RPC
// this service does not declare answers UNIMPLEMENTED.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "proto/tfplugin5.grpc.pb.h"
#include "sdk/rpc.h"

namespace veltorune::sdk {

// Every method is synchronous, GetSchema too (its answer written as raw bytes): a callback
// method would start the callback API's own polling threads beside the synchronous server's,
// and every call would then wake one thread from another.
using ProviderServiceBase =
    tfplugin5::Provider::WithStreamedUnaryMethod_GetSchema<tfplugin5::Provider::Service>;

class ProviderService final : public ProviderServiceBase {
 public:
  explicit ProviderService(std::shared_ptr<rpc::ProviderServer> server);

  // Serializes the GetSchema answer now; otherwise the first GetSchema does it.
  void PrepareSchema();

  // The generated typed handler, never called: the constructor puts the raw one in its place.
  grpc::Status StreamedGetSchema(
      grpc::ServerContext* context,
      grpc::ServerUnaryStreamer<tfplugin5::GetProviderSchema::Request,
                                tfplugin5::GetProviderSchema::Response>* stream) override;
  grpc::Status GetMetadata(grpc::ServerContext* context,
                           const tfplugin5::GetProviderMetadata::Request* request,
                           tfplugin5::GetProviderMetadata::Response* response) override;
  grpc::Status PrepareProviderConfig(grpc::ServerContext* context,
                                     const tfplugin5::PrepareProviderConfig::Request* request,
                                     tfplugin5::PrepareProviderConfig::Response* response) override;
  grpc::Status ValidateResourceTypeConfig(
      grpc::ServerContext* context, const tfplugin5::ValidateResourceTypeConfig::Request* request,
      tfplugin5::ValidateResourceTypeConfig::Response* response) override;
  grpc::Status UpgradeResourceState(grpc::ServerContext* context,
                                    const tfplugin5::UpgradeResourceState::Request* request,
                                    tfplugin5::UpgradeResourceState::Response* response) override;
  grpc::Status GetResourceIdentitySchemas(
      grpc::ServerContext* context, const tfplugin5::GetResourceIdentitySchemas::Request* request,
      tfplugin5::GetResourceIdentitySchemas::Response* response) override;
  grpc::Status Configure(grpc::ServerContext* context, const tfplugin5::Configure::Request* request,
                         tfplugin5::Configure::Response* response) override;
  grpc::Status ReadResource(grpc::ServerContext* context,
                            const tfplugin5::ReadResource::Request* request,
                            tfplugin5::ReadResource::Response* response) override;
  grpc::Status PlanResourceChange(grpc::ServerContext* context,
                                  const tfplugin5::PlanResourceChange::Request* request,
                                  tfplugin5::PlanResourceChange::Response* response) override;
  grpc::Status ApplyResourceChange(grpc::ServerContext* context,
                                   const tfplugin5::ApplyResourceChange::Request* request,
                                   tfplugin5::ApplyResourceChange::Response* response) override;
  grpc::Status ImportResourceState(grpc::ServerContext* context,
                                   const tfplugin5::ImportResourceState::Request* request,
                                   tfplugin5::ImportResourceState::Response* response) override;
  grpc::Status MoveResourceState(grpc::ServerContext* context,
                                 const tfplugin5::MoveResourceState::Request* request,
                                 tfplugin5::MoveResourceState::Response* response) override;
  grpc::Status GetFunctions(grpc::ServerContext* context,
                            const tfplugin5::GetFunctions::Request* request,
                            tfplugin5::GetFunctions::Response* response) override;
  grpc::Status Stop(grpc::ServerContext* context, const tfplugin5::Stop::Request* request,
                    tfplugin5::Stop::Response* response) override;

 private:
  std::shared_ptr<rpc::ProviderServer> server_;
  std::once_flag schema_once_;
  grpc::ByteBuffer schema_;
};

// grpc.health.v1.Health/Check, synchronous (gRPC's own health service is a callback service):
// SERVING for "" and `service`, NOT_FOUND for any other name. Watch is not offered.
class HealthService final : public grpc::Service {
 public:
  explicit HealthService(std::string service);

 private:
  grpc::Status Check(grpc::ServerContext* context, const grpc::ByteBuffer* request,
                     grpc::ByteBuffer* response);
  std::string service_;
};

// The GetSchema answer for `schema`, as the wire carries it (exposed for tests).
tfplugin5::GetProviderSchema::Response ToProto(const rpc::GetProviderSchemaResponse& schema);

}  // namespace veltorune::sdk
