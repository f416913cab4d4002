// Serving a provider to Terraform as a plugin process: the magic cookie check (a binary started
// by hand says so on stderr and exits 1), protocol version negotiation (this provider speaks
// protocol 5), AutoMTLS with a fresh certificate per start, a Unix socket in
// PLUGIN_UNIX_SOCKET_DIR, TMPDIR or /tmp, the gRPC services (tfplugin5.Provider, health with
// "plugin" SERVING, GRPCController, GRPCBroker; 256 MiB message limits), the handshake line on
// stdout, then stdout pointed at /dev/null and log lines on stderr. SIGINT is ignored (Terraform
// stops its plugins itself); GRPCController.Shutdown, SIGTERM or the host's going away (the
// parent process changes or the stderr pipe loses its reader) ends serving: calls in flight are
// cancelled, the socket is removed and Serve returns the exit status for main.
#pragma once

#include <functional>
#include <memory>

#include "sdk/rpc.h"

namespace veltorune::sdk {

class Provider;

struct ServeOpts {
  // Builds the provider definition; called once when serving starts.
  std::function<std::shared_ptr<const Provider>()> provider_func;
};

// Serves the provider until Terraform ends the plugin. Returns 0 after a shutdown, 1 when the
// binary was started by hand or could not serve (the reason is on stderr).
int Serve(const ServeOpts& opts);
int Serve(std::shared_ptr<const Provider> provider);

// The same around a protocol server made by `make_server` (test fixtures serve fakes this way).
using ProviderServerFactory = std::function<std::unique_ptr<rpc::ProviderServer>()>;
int ServeProviderServer(const ProviderServerFactory& make_server);

}  // namespace veltorune::sdk
