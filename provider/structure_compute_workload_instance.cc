#include "provider/structure_compute_workload_instance.h"

#include "provider/structure_compute_workload.h"
#include "provider/structure_core.h"

namespace veltorune::provider {

sdk::AnyMap flattenComputeWorkloadInstance(const workload_models::Workloadv1Instance& instance) {
  sdk::AnyList containers, vms, nics;
  for (const auto& [name, spec] : instance.Containers) {
    containers.emplace_back(flattenComputeWorkloadContainer(name, spec));
  }
  for (const auto& [name, spec] : instance.VirtualMachines) {
    vms.emplace_back(flattenComputeWorkloadVirtualMachine(name, spec));
  }
  if (instance.NetworkInterfaces) {
    for (const auto& nic : *instance.NetworkInterfaces) {
      if (nic) nics.emplace_back(flattenComputeWorkloadNetworkInterfaceStatus(*nic));
    }
  }
  return {
      {"name", instance.Name},
      {"ip_address", instance.IPAddress},
      {"external_ip_address", instance.ExternalIPAddress},
      {"ipv6_address", instance.IPV6Address},
      {"external_ipv6_address", instance.ExternalIPV6Address},
      {"reason", instance.Reason},
      {"message", instance.Message},
      {"phase", instance.Phase ? static_cast<const std::string&>(*instance.Phase) : std::string()},
      {"container", std::move(containers)},
      {"virtual_machine", std::move(vms)},
      {"network_interface", std::move(nics)},
  };
}

sdk::AnyMap flattenComputeWorkloadNetworkInterfaceStatus(
    const workload_models::Workloadv1NetworkInterfaceStatus& status) {
  return {
      {"network", status.Network},
      {"ip_address", status.IPAddress},
      {"ip_address_aliases", flattenStringArray(status.IPAddressAliases)},
      {"gateway", status.Gateway},
      {"ipv6_address", status.IPV6Address},
      {"ipv6_address_aliases", flattenStringArray(status.IPV6AddressAliases)},
      {"ipv6_gateway", status.IPV6Gateway},
  };
}

}  // namespace veltorune::provider
