// The tfplugin5 Provider service: the only code that touches protocol messages. It translates
// each request into the protocol-neutral messages of sdk/rpc.h, calls the ProviderServer and
// translates the answer back. GetSchema is answered from bytes serialized once; the identity
// and function RPCs answer empty, MoveResourceState answers an error diagnostic, and every RPC
// this service does not declare answers UNIMPLEMENTED.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "proto/tfplugin5.pb.h"
#include "sdk/rpc.h"
#include "sdk/serve/async_server.h"

namespace veltorune::sdk {

class ProviderService final {
 public:
  explicit ProviderService(std::shared_ptr<rpc::ProviderServer> server);

  // Serializes the GetSchema answer now; otherwise the first GetSchema does it.
  void PrepareSchema();

  // Adds every method the service declares to `server`: the calls that may reach the API
  // (Configure, ReadResource, ApplyResourceChange, ImportResourceState) run on its workers, the
  // rest in place.
  void Register(AsyncServer& server);

  grpc::Status GetMetadata(const tfplugin5::GetProviderMetadata::Request& request,
                           tfplugin5::GetProviderMetadata::Response* response);
  grpc::Status PrepareProviderConfig(const tfplugin5::PrepareProviderConfig::Request& request,
                                     tfplugin5::PrepareProviderConfig::Response* response);
  grpc::Status ValidateResourceTypeConfig(
      const tfplugin5::ValidateResourceTypeConfig::Request& request,
      tfplugin5::ValidateResourceTypeConfig::Response* response);
  grpc::Status UpgradeResourceState(const tfplugin5::UpgradeResourceState::Request& request,
                                    tfplugin5::UpgradeResourceState::Response* response);
  grpc::Status GetResourceIdentitySchemas(
      const tfplugin5::GetResourceIdentitySchemas::Request& request,
      tfplugin5::GetResourceIdentitySchemas::Response* response);
  grpc::Status Configure(const tfplugin5::Configure::Request& request,
                         tfplugin5::Configure::Response* response);
  grpc::Status ReadResource(const tfplugin5::ReadResource::Request& request,
                            tfplugin5::ReadResource::Response* response);
  grpc::Status PlanResourceChange(const tfplugin5::PlanResourceChange::Request& request,
                                  tfplugin5::PlanResourceChange::Response* response);
  grpc::Status ApplyResourceChange(const tfplugin5::ApplyResourceChange::Request& request,
                                   tfplugin5::ApplyResourceChange::Response* response);
  grpc::Status ImportResourceState(const tfplugin5::ImportResourceState::Request& request,
                                   tfplugin5::ImportResourceState::Response* response);
  grpc::Status MoveResourceState(const tfplugin5::MoveResourceState::Request& request,
                                 tfplugin5::MoveResourceState::Response* response);
  grpc::Status GetFunctions(const tfplugin5::GetFunctions::Request& request,
                            tfplugin5::GetFunctions::Response* response);
  grpc::Status Stop(const tfplugin5::Stop::Request& request, tfplugin5::Stop::Response* response);

 private:
  std::shared_ptr<rpc::ProviderServer> server_;
  std::once_flag schema_once_;
  grpc::ByteBuffer schema_;
};

// grpc.health.v1.Health/Check, answered in place: SERVING for "" and `service`, NOT_FOUND for
// any other name. Watch is not offered.
void AddHealthService(AsyncServer& server, std::string service);

// The GetSchema answer for `schema`, as the wire carries it (exposed for tests).
tfplugin5::GetProviderSchema::Response ToProto(const rpc::GetProviderSchemaResponse& schema);

}  // namespace veltorune::sdk
