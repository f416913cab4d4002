// The plugin host side of serving, beside the tfplugin5 service: the launch environment
// (magic cookie, protocol versions, socket folder), the handshake line, and the controller and
// broker methods that clients call (GRPCController.Shutdown ends the process; the broker
// stream is accepted, drained and never used).
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sdk/serve/async_server.h"

namespace veltorune::sdk {

inline constexpr std::string_view kMagicCookieKey = "TF_PLUGIN_MAGIC_COOKIE";
inline constexpr std::string_view kMagicCookieValue =
    "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2";
// What a person who starts the binary by hand reads on stderr (exit status 1).
inline constexpr std::string_view kStartedByHandMessage =
    "This binary is a plugin. These are not meant to be executed directly.\n"
    "Please execute the program that consumes these plugins, which will\n"
    "load any plugins automatically\n";

// A protocol version number: decimal digits, spaces around them ignored.
std::optional<int> ParseProtocolVersion(std::string_view text);

struct NegotiatedVersion {
  int version = 0;
  bool offered = false;  // false: the client offered none we serve; it will refuse `version`
};

// Picks the highest of `served` that `offered` (PLUGIN_PROTOCOL_VERSIONS, comma-separated, in
// any order; absent means the client takes the lowest we serve) lists. When none matches, the
// lowest served version is announced and the client reports the mismatch itself.
NegotiatedVersion NegotiateProtocolVersion(std::optional<std::string_view> offered,
                                           std::span<const int> served);

// "1|<version>|<network>|<address>|grpc|<certificate>\n"; the certificate field is empty
// without TLS.
std::string HandshakeLine(int version, std::string_view network, std::string_view address,
                          std::string_view cert_base64);

// The folder for the plugin socket: PLUGIN_UNIX_SOCKET_DIR, else TMPDIR, else /tmp.
std::string SocketDirectory();

// Reserves a fresh path "<dir>/plugin<digits>" (created exclusively, then removed, so that the
// socket can be bound there). Fails when the folder is unusable or the path is too long for a
// Unix socket address.
base::Result<std::string> ReserveSocketPath(const std::string& dir);

// Set once by Shutdown, by a signal or by the server itself; the serving thread waits for it.
class ShutdownSignal {
 public:
  void Notify(std::string_view reason);
  // Blocks until Notify; returns the first reason.
  std::string Wait();
  bool notified() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::optional<std::string> reason_;
};

// GRPCController.Shutdown only signals; the serving thread stops the server (stopping it from
// inside the handler would wait for the handler itself). GRPCBroker.StartStream is read until
// the client ends it; AsyncServer::CancelStreams ends the open ones so that they do not hold up
// the server's shutdown.
void AddPluginServices(AsyncServer& server, ShutdownSignal& signal);

}  // namespace veltorune::sdk
