/*
 * Prepares a plugin process for its client: it settles the protocol version, formats the line that
 * announces it, picks a socket path, and adds the controller and broker methods to an AsyncServer.
 * The helpers for negotiation and sockets keep no state between calls and report trouble through
 * what they return. The one shared object is ShutdownSignal: the Shutdown handler stores a reason
 * under its mutex from the queue's thread, and a thread blocked in Wait wakes and returns it.
 */
#include "sdk/serve/grpc_plugin.h"

#include <fcntl.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/format.h"
#include "base/log.h"
#include "proto/plugin.pb.h"

namespace veltorune::sdk {
namespace {

constexpr int kCoreProtocolVersion = 1;

}  // namespace

std::optional<int> ParseProtocolVersion(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // Nine digits at most keep v inside an int: 999999999 is below 2147483647, so the loop cannot
  // overflow. "99999999999" has eleven and is refused here.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

NegotiatedVersion NegotiateProtocolVersion(std::optional<std::string_view> offered,
                                           std::span<const int> served) {
  if (served.empty()) return {};
  int lowest = *std::min_element(served.begin(), served.end());
  if (!offered) return {lowest, true};
  NegotiatedVersion best{lowest, false};
  std::string_view rest = *offered;
  while (true) {
    size_t comma = rest.find(',');
    if (auto v = ParseProtocolVersion(rest.substr(0, comma))) {
      bool serves = std::find(served.begin(), served.end(), *v) != served.end();
      // The test of best.offered lets a first match replace the starting value even when they are
      // equal: with {5} served and "5" offered, 5 > 5 alone would leave offered false.
      if (serves && (!best.offered || *v > best.version)) best = {*v, true};
    }
    // The last item has no comma, and substr has then taken all that was left. An empty string is
    // thus one item that does not parse, not a missing offer.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return best;
}

std::string HandshakeLine(int version, std::string_view network, std::string_view address,
                          std::string_view cert_base64) {
  return base::Sprintf("%d|%d|%s|%s|grpc|%s\n", kCoreProtocolVersion, version, network, address,
                       cert_base64);
}

std::string SocketDirectory() {
  for (const char* name : {"PLUGIN_UNIX_SOCKET_DIR", "TMPDIR"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "/tmp";
}

base::Result<std::string> ReserveSocketPath(const std::string& dir) {
  std::random_device seed;
  std::mt19937_64 rng((static_cast<uint64_t>(seed()) << 32) ^ seed() ^ getpid());
  std::string base = dir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string path = base::Sprintf("%s/plugin%d", base, rng() % 1000000000);
    // sun_path must also hold the ending zero: where it is 108 bytes, as on Linux, 107 characters
    // pass and 108 are refused.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
      return base::NewError(base::Sprintf(
          "the plugin socket path %q is too long for a Unix socket (at most %d bytes); set "
          "TMPDIR or PLUGIN_UNIX_SOCKET_DIR to a shorter folder",
          path, sizeof(sockaddr_un{}.sun_path) - 1));
    }
    // O_EXCL fails with EEXIST on a name already taken, and only that error tries another number.
    // Any other, such as a missing folder, is returned at once.
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return base::NewError(
          base::Sprintf("cannot create the plugin socket in %q: %s", dir, std::strerror(errno)));
    }
    close(fd);
    unlink(path.c_str());
    return path;
  }
  return base::NewError(base::Sprintf("cannot find a free plugin socket name in %q", dir));
}

void ShutdownSignal::Notify(std::string_view reason) {
  {
    std::lock_guard lock(mu_);
    // The first reason stays; later calls change nothing and wake nobody.
    if (reason_) return;
    reason_ = std::string(reason);
  }
  cv_.notify_all();
}

std::string ShutdownSignal::Wait() {
  std::unique_lock lock(mu_);
  // The condition is tested before sleeping, so a Notify that came earlier is not missed.
  cv_.wait(lock, [&] { return reason_.has_value(); });
  return *reason_;
}

bool ShutdownSignal::notified() const {
  std::lock_guard lock(mu_);
  return reason_.has_value();
}

void AddPluginServices(AsyncServer& server, ShutdownSignal& signal) {
  // The handler holds the signal by reference, so the signal must outlive the server's calls.
  server.AddUnary("/plugin.GRPCController/Shutdown", CallPlace::kInline,
                  [&signal](grpc::ByteBuffer*, grpc::ByteBuffer* response) {
                    signal.Notify("GRPCController.Shutdown");
                    bool own_buffer = false;
                    return grpc::SerializationTraits<plugin::Empty>::Serialize(
                        plugin::Empty(), response, &own_buffer);
                  });
  server.AddDrainedStream("/plugin.GRPCBroker/StartStream", [](grpc::ByteBuffer* message) {
    plugin::ConnInfo info;
    if (grpc::SerializationTraits<plugin::ConnInfo>::Deserialize(message, &info).ok()) {
      base::Logf("[DEBUG] plugin: broker message for service %d ignored", info.service_id());
    }
  });
}

}  // namespace veltorune::sdk
