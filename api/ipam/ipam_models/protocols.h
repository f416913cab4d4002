// The protocol set of a network policy rule: `V1Protocols`, whose members each select one
// protocol by being present; the port-carrying `V1ProtocolTCP`, `V1ProtocolTCPUDP` and
// `V1ProtocolUDP`, and the empty `V1ProtocolAh`, `V1ProtocolEsp`, `V1ProtocolGre` and
// `V1ProtocolIcmp`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/format.h"
#include "openapi/record.h"

namespace veltorune::ipam_models {

// A protocol without parameters: a present one is written as {} and matches the protocol.
// It has no checks and no byte form of its own; the records that hold it write and read it.
template <class Self>
struct EmptyProtocol {
  static constexpr auto kFields = openapi::Fields();

  friend bool operator==(const Self&, const Self&) { return true; }
  friend void AppendFormat(std::string& out, const Self&, const base::FormatSpec& spec) {
    if (spec.via_pointer) out += '&';
    out += "{}";
  }
};

struct V1ProtocolAh : EmptyProtocol<V1ProtocolAh> {};
struct V1ProtocolEsp : EmptyProtocol<V1ProtocolEsp> {};
struct V1ProtocolGre : EmptyProtocol<V1ProtocolGre> {};
struct V1ProtocolIcmp : EmptyProtocol<V1ProtocolIcmp> {};

// A protocol with ports: port texts, unchecked. Both lists are always written.
template <class Self>
struct PortsProtocol : openapi::Record<Self> {
  std::optional<std::vector<std::string>> DestinationPorts;
  std::optional<std::vector<std::string>> SourcePorts;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("destinationPorts", &PortsProtocol::DestinationPorts, "DestinationPorts"),
      openapi::Field("sourcePorts", &PortsProtocol::SourcePorts, "SourcePorts"));
};

struct V1ProtocolTCP : PortsProtocol<V1ProtocolTCP> {};
struct V1ProtocolTCPUDP : PortsProtocol<V1ProtocolTCPUDP> {};
struct V1ProtocolUDP : PortsProtocol<V1ProtocolUDP> {};

struct V1Protocols : openapi::Record<V1Protocols> {
  std::optional<V1ProtocolAh> Ah;
  std::optional<V1ProtocolEsp> Esp;
  std::optional<V1ProtocolGre> Gre;
  std::optional<V1ProtocolIcmp> Icmp;
  std::optional<V1ProtocolTCP> TCP;
  std::optional<V1ProtocolTCPUDP> TCPUDP;
  std::optional<V1ProtocolUDP> UDP;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("ah", &V1Protocols::Ah, "Ah"), openapi::Field("esp", &V1Protocols::Esp, "Esp"),
      openapi::Field("gre", &V1Protocols::Gre, "Gre"),
      openapi::Field("icmp", &V1Protocols::Icmp, "Icmp"),
      openapi::Field("tcp", &V1Protocols::TCP, "TCP"),
      openapi::Field("tcpUdp", &V1Protocols::TCPUDP, "TCPUDP"),
      openapi::Field("udp", &V1Protocols::UDP, "UDP"));
};

}  // namespace veltorune::ipam_models

// The engine's code for these records is compiled once, in protocols.cc.
namespace veltorune {
extern template class openapi::Record<ipam_models::V1ProtocolTCP>;
extern template class openapi::Record<ipam_models::V1ProtocolTCPUDP>;
extern template class openapi::Record<ipam_models::V1ProtocolUDP>;
extern template class openapi::Record<ipam_models::V1Protocols>;
}  // namespace veltorune
