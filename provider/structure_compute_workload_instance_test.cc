// Instances into elements of `instances`: every list in the API's order, empty values for what
// the API leaves out, metadata and location never written (empty).
#include "provider/structure_compute_workload_instance.h"

#include <gtest/gtest.h>

#include "openapi/record.h"
#include "provider/resource_veltorune_compute_workload.h"
#include "sdk/testing/resource_data.h"

namespace veltorune::provider {
namespace {

// Parses `json` as an instance and gives the flattened element as printed text, with map keys in
// alphabetical order.
std::string Flattened(const char* json) {
  workload_models::Workloadv1Instance instance;
  // Not fatal: a parse failure is reported, and the flattening still runs on what was read.
  EXPECT_EQ(openapi::Unmarshal(json, instance), nullptr);
  // Built once and never freed, so the schema stays valid for all calls.
  static const auto* workload = new std::shared_ptr<const sdk::Resource>(resourceComputeWorkload());
  // Holds no values; it is only the source of the schema's slot.
  const auto d = sdk::testing::TestResourceDataRaw((*workload)->Schema, {});
  const sdk::Slot slot = d.SlotOf("instances");
  return base::Sprintf(
      "%v", sdk::testing::Untyped(slot, flattenComputeWorkloadInstance(slot, instance), true));
}

// The first input has metadata and a location to show that neither is copied into the element.
TEST(FlattenComputeWorkloadInstance, Instances) {
  // Nothing but a name: empty texts and lists, no phase.
  EXPECT_EQ(
      Flattened(R"({"name":"i-1","metadata":{"labels":{"a":"b"}},"location":{"name":"LAX"}})"),
      "map[container:[] external_ip_address: external_ipv6_address: ip_address: "
      "ipv6_address: location:[] message: metadata:[] name:i-1 network_interface:[] phase: "
      "reason: virtual_machine:[]]");
  // The interfaces come back as b, a, the order in which they were sent and not a sorted one. The
  // user data "aGk=" reads as "hi", the container's variable gets an empty secret_value, and the
  // missing memory request shows as an empty text beside cpu 1. The second interface has only a
  // network, so its other fields are empty.
  EXPECT_EQ(
      Flattened(
          R"({"name":"i-2","phase":"RUNNING","ipAddress":"10.0.0.2","externalIpAddress":)"
          R"("1.2.3.4","ipv6Address":"fd::2","externalIpv6Address":"2001::2","reason":"r",)"
          R"("message":"m","containers":{"web":{"image":"nginx","env":{"K":{"value":"v"}},)"
          R"("ports":{"http":{"port":80,"protocol":"TCP"}},"resources":{"requests":{"cpu":)"
          R"("1"}}}},"virtualMachines":{"vm":{"image":"u","userData":"aGk="}},)"
          R"("networkInterfaces":[{"network":"b","ipAddress":"10.1.0.2","gateway":"10.1.0.1",)"
          R"("ipAddressAliases":["10.1.0.9"]},{"network":"a"}]})"),
      "map[container:[map[command:[] env:[map[key:K secret_value: value:v]] image:nginx "
      "liveness_probe:[] name:web port:[map[enable_implicit_network_policy:false name:http "
      "port:80 protocol:TCP]] readiness_probe:[] "
      "resources:[map[requests:map[cpu:1 memory:]]] security_context:[] volume_mount:[]]] "
      "external_ip_address:1.2.3.4 external_ipv6_address:2001::2 ip_address:10.0.0.2 "
      "ipv6_address:fd::2 location:[] message:m metadata:[] name:i-2 "
      "network_interface:[map[gateway:10.1.0.1 "
      "ip_address:10.1.0.2 ip_address_aliases:[10.1.0.9] ipv6_address: ipv6_address_aliases:[] "
      "ipv6_gateway: network:b] map[gateway: ip_address: ip_address_aliases:[] ipv6_address: "
      "ipv6_address_aliases:[] ipv6_gateway: network:a]] phase:RUNNING reason:r "
      "virtual_machine:[map[image:u liveness_probe:[] name:vm port:[] readiness_probe:[] "
      "resources:[map[requests:map[cpu: memory:]]] user_data:hi volume_mount:[]]]]");
}

}  // namespace
}  // namespace veltorune::provider
