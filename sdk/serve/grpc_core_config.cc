// gRPC's core configuration for the statically linked plugin: only what a server on a local
// socket uses.
//
// gRPC's core builds its filters, handshakers, resolvers and load-balancing policies once, at its
// first use, by calling grpc_core::BuildCoreConfiguration, which the library leaves to the build
// to supply: the default one (grpc_plugin_registry.cc in libgrpc) registers everything a client
// may want as well (xDS, RLS, grpclb, DNS and proxy resolution, the client channel), and start-up
// then runs, and pages in, the code of each. The release link puts this definition ahead of
// libgrpc.a, so that the default one and what only it registers stay out of the binary; builds on
// gRPC's shared libraries keep the library's own.
//
// Registered here, in the default's order, is each part a server channel is built from: the
// event engine and resource quota in the channel arguments, the security handshaker (TLS or
// insecure), the HTTP server, deadline, message size (the plugin's limits), idle and maximum-age,
// and server authentication filters, and the connected-channel filter that ends each stack.
namespace grpc_core {

// Only the name matters here (the functions take a pointer to the builder).
class CoreConfiguration {
 public:
  class Builder;
};

void SecurityRegisterHandshakerFactories(CoreConfiguration::Builder* builder);
void RegisterChannelIdleFilters(CoreConfiguration::Builder* builder);
void RegisterHttpFilters(CoreConfiguration::Builder* builder);
void RegisterDeadlineFilter(CoreConfiguration::Builder* builder);
void RegisterMessageSizeFilter(CoreConfiguration::Builder* builder);
void RegisterResourceQuota(CoreConfiguration::Builder* builder);
void RegisterSecurityFilters(CoreConfiguration::Builder* builder);
void RegisterBuiltins(CoreConfiguration::Builder* builder);

}  // namespace grpc_core

namespace grpc_event_engine::experimental {
void RegisterEventEngineChannelArgPreconditioning(grpc_core::CoreConfiguration::Builder* builder);
}  // namespace grpc_event_engine::experimental

namespace grpc_core {

void BuildCoreConfiguration(CoreConfiguration::Builder* builder) {
  grpc_event_engine::experimental::RegisterEventEngineChannelArgPreconditioning(builder);
  SecurityRegisterHandshakerFactories(builder);
  RegisterChannelIdleFilters(builder);
  RegisterHttpFilters(builder);
  RegisterDeadlineFilter(builder);
  RegisterMessageSizeFilter(builder);
  RegisterResourceQuota(builder);
  // Last, as in the default, so that the server authentication filter sits where it expects.
  RegisterSecurityFilters(builder);
  RegisterBuiltins(builder);
}

}  // namespace grpc_core
