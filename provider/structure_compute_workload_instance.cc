/*
 * Builds the state element for one workload instance and for each of its network interfaces.
 * Containers and virtual machines go through the workload's flatteners that take no resource data,
 * so they come out in map order and an empty security context is still shown. The nested lists are
 * filled first, each on the slot of its own attribute, and join the element at the end.
 */
#include "provider/structure_compute_workload_instance.h"

#include "provider/structure_compute_workload.h"
#include "provider/structure_core.h"

namespace veltorune::provider {

base::Result<sdk::Value> flattenComputeWorkloadInstance(
    const sdk::Slot& list, const workload_models::Workloadv1Instance& instance) {
  // Has to exist before the nested builders, which take their slots from it.
  sdk::ObjectBuilder e(list);
  const sdk::Slot container = e["container"], vm = e["virtual_machine"],
                  nic = e["network_interface"];
  sdk::ListBuilder containers(container), vms(vm), nics(nic);
  for (const auto& [name, spec] : instance.Containers) {
    containers.Add(flattenComputeWorkloadContainer(container, name, spec));
  }
  for (const auto& [name, spec] : instance.VirtualMachines) {
    vms.Add(flattenComputeWorkloadVirtualMachine(vm, name, spec));
  }
  if (instance.NetworkInterfaces) {
    for (const auto& status : *instance.NetworkInterfaces) {
      // Null entries are skipped, so an index in state can be lower than in the API's list.
      if (status) nics.Add(flattenComputeWorkloadNetworkInterfaceStatus(nic, *status));
    }
  }
  // An absent phase becomes an empty text.
  e.Add("name", instance.Name)
      .Add("ip_address", instance.IPAddress)
      .Add("external_ip_address", instance.ExternalIPAddress)
      .Add("ipv6_address", instance.IPV6Address)
      .Add("external_ipv6_address", instance.ExternalIPV6Address)
      .Add("reason", instance.Reason)
      .Add("message", instance.Message)
      .Add("phase",
           instance.Phase ? static_cast<const std::string&>(*instance.Phase) : std::string())
      .Put("container", std::move(containers).Build())
      .Put("virtual_machine", std::move(vms).Build())
      .Put("network_interface", std::move(nics).Build());
  return std::move(e).Build();
}

base::Result<sdk::Value> flattenComputeWorkloadNetworkInterfaceStatus(
    const sdk::Slot& list, const workload_models::Workloadv1NetworkInterfaceStatus& status) {
  return sdk::ObjectBuilder(list)
      .Add("network", status.Network)
      .Add("ip_address", status.IPAddress)
      .Add("ip_address_aliases", flattenStringArray(status.IPAddressAliases))
      .Add("gateway", status.Gateway)
      .Add("ipv6_address", status.IPV6Address)
      .Add("ipv6_address_aliases", flattenStringArray(status.IPV6AddressAliases))
      .Add("ipv6_gateway", status.IPV6Gateway)
      .Build();
}

}  // namespace veltorune::provider
