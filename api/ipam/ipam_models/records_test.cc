// The networking records where they differ from the other APIs' or where a reader might smooth
// the rules away: date-times held by reference, read-only members under the request mark, the
// empty protocol records, lists always written, enumerations read unchecked and held against
// their values only by Validate.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/ipam/ipam_models/network.h"
#include "api/ipam/ipam_models/network_policy.h"
#include "api/ipam/ipam_models/route.h"
#include "api/ipam/ipam_models/subnet.h"
#include "api/workload/workload_models/testing/test_util.h"
#include "base/error.h"
#include "openapi/validation.h"

namespace veltorune::ipam_models {
namespace {

using workload_models::testing_util::At;
using workload_models::testing_util::Failure;
using workload_models::testing_util::Leaves;

// These tests run networking records through their byte form and their checks. Values are built in
// code or read from JSON with Read, and are written back with JSON or passed to Validate or
// ContextValidate, whose errors Leaves flattens into code, name and message. Request supplies the
// context that carries the request mark, and a plain Background context serves as its counterpart.
// Most tests are tables whose loop at the end compares each outcome with the expected text or
// failure list.
base::ContextPtr Request() { return openapi::WithOperationRequest(base::Context::Background()); }

// A failed write is reported without ending the test, and the empty text returned then matches no
// expected JSON. ASSERT could not stand here, because it returns void and this function returns a
// value.
template <class R>
std::string JSON(const R& r) {
  auto bytes = r.MarshalBinary();
  EXPECT_TRUE(bytes.ok()) << base::ErrorText(bytes.error());
  return bytes.ok() ? *bytes : "";
}

// R appears only in the return type, so each caller names it. A failed read is reported and the
// record is returned as the reader left it, so the remaining cases of a table still run.
template <class R>
R Read(std::string_view json) {
  R r;
  auto st = r.UnmarshalBinary(json);
  EXPECT_EQ(st, nullptr) << json << ": " << base::ErrorText(st);
  return r;
}

// Callers name E, since a braced list gives nothing to deduce it from. The result is always a
// present list, even with no elements; a std::nullopt element stands for a JSON null inside it.
template <class E>
std::optional<std::vector<std::optional<E>>> ListOf(std::vector<std::optional<E>> v) {
  return v;
}

TEST(NetworkRecordJSON, MetadataDatesHeldByReference) {
  // Absent: left out. Present: written with three fractional digits in its own offset. Zero:
  // written too, as the text of year 1, and it passes the form check.
  struct Case {
    // Absence and the zero date are separate states: std::nullopt leaves the member out, while a
    // default DateTime is present and is written.
    std::optional<openapi::DateTime> created;
    std::string json;
  };
  const Case cases[] = {
      {std::nullopt, R"({"version":"3"})"},
      {At("2021-03-04T05:06:07.123+02:00"),
       R"({"createdAt":"2021-03-04T05:06:07.123+02:00","version":"3"})"},
      {openapi::DateTime(), R"({"createdAt":"0001-01-01T00:00:00.000Z","version":"3"})"},
  };
  // Every case goes both ways: the record must give the text, and the text must read back to an
  // equal record. Version is set throughout, so the object is never empty even where the date is
  // left out.
  for (const Case& c : cases) {
    NetworkMetadata m;
    m.Version = "3";
    m.CreatedAt = c.created;
    EXPECT_EQ(JSON(m), c.json);
    EXPECT_EQ(Read<NetworkMetadata>(c.json), m) << c.json;
    EXPECT_EQ(m.Validate(), nullptr) << c.json;
  }
  // null reads as absent.
  EXPECT_FALSE(Read<NetworkMetadata>(R"({"updatedAt":null})").UpdatedAt.has_value());
}

TEST(NetworkRecordJSON, EmptyRecordsWriteOnlyTheirLists) {
  struct Case {
    const char* name;
    std::string got;
    std::string json;
  };
  // Presence alone selects a parameterless protocol, so emplace() with nothing further set is
  // enough to have it written as {}.
  V1Protocols all;
  all.Ah.emplace();
  all.Esp.emplace();
  all.Gre.emplace();
  all.Icmp.emplace();
  // emplace() returns the new record, which lets the ports be set in the same statement.
  // SourcePorts stays absent and so shows up as null in the expected text.
  all.TCP.emplace().DestinationPorts = std::vector<std::string>{"443"};
  V1Protocols icmp;
  icmp.Icmp.emplace();
  NetworkUpdateNetworkRequest update;
  // Makes the metadata present but empty. It holds no list that would be written regardless, so it
  // comes out as {}, whereas the untouched request above leaves the member out.
  update.Metadata.emplace();
  const Case cases[] = {
      {"route", JSON(NetworkRoute()),
       R"({"destinationPrefixes":null,"gatewaySelectors":null,"statuses":null})"},
      {"route status", JSON(NetworkRouteStatus()), R"({"gatewayIps":null})"},
      {"gateway selector", JSON(RouteGatewaySelector()), R"({"interfaceSelectors":null})"},
      {"network", JSON(NetworkNetwork()), R"({"ipFamilies":null})"},
      {"network create request", JSON(NetworkCreateNetworkRequest()), R"({"ipFamilies":null})"},
      {"network update request", JSON(NetworkUpdateNetworkRequest()), "{}"},
      {"network update request with empty metadata", JSON(update), R"({"metadata":{}})"},
      {"subnet", JSON(NetworkNetworkSubnet()), "{}"},
      {"envelope", JSON(NetworkGetRouteResponse()), "{}"},
      {"list response", JSON(NetworkGetRoutesResponse()), R"({"results":null})"},
      {"policy spec", JSON(V1NetworkPolicySpec()),
       R"({"egress":null,"ingress":null,"instanceSelectors":null,"networkSelectors":null,)"
       R"("policyTypes":null})"},
      {"host rule", JSON(V1HostRule()),
       R"({"instanceSelectors":null,"ipBlock":null,"networkSelectors":null})"},
      {"IP block", JSON(V1IPBlock()), R"({"except":null})"},
      {"protocols", JSON(V1Protocols()), "{}"},
      {"ICMP alone", JSON(icmp), R"({"icmp":{}})"},
      {"every protocol", JSON(all),
       R"({"ah":{},"esp":{},"gre":{},"icmp":{},"tcp":{"destinationPorts":["443"],)"
       R"("sourcePorts":null}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.json) << c.name;
  // The empty protocol records read back as present.
  EXPECT_EQ(Read<V1Protocols>(JSON(all)), all);
  // Two empty protocol records always compare equal, so this comparison can fail only when Gre is
  // absent: it tests presence and nothing else.
  EXPECT_EQ(Read<V1Protocols>(R"({"gre":{},"icmp":null})").Gre, V1ProtocolGre());
  EXPECT_FALSE(Read<V1Protocols>(R"({"gre":{},"icmp":null})").Icmp.has_value());
}

TEST(NetworkRecordJSON, ValuesTravelAsGiven) {
  // A route's state outside its values, any network family text and a policy's action read
  // without complaint and are written back unchanged, also the empty text.
  const std::string route =
      R"({"destinationPrefixes":["10.0.0.0/8"],"gatewaySelectors":null,"id":"r1",)"
      R"("statuses":[{"gatewayIps":[],"region":"eu","state":"running"},null]})";
  // The null element and the empty gatewayIps must both survive: [] may not turn into null, nor
  // the null status be dropped from the list.
  EXPECT_EQ(JSON(Read<NetworkRoute>(route)), route);
  const std::string network = R"({"ipFamilies":["IPv4","dual"],"virtualNetworkIdentifier":-7})";
  EXPECT_EQ(JSON(Read<NetworkNetwork>(network)), network);
  const std::string ingress = R"({"action":"","from":{"instanceSelectors":null,)"
                              R"("ipBlock":[{"cidr":"10.0.0.0/8","except":[]}],)"
                              R"("networkSelectors":null}})";
  // The action is optional, so an empty text is a present value and is written as "". A plain
  // string member such as a route's name would be left out when empty.
  EXPECT_EQ(JSON(Read<V1Ingress>(ingress)), ingress);
  // A reply body of one kind is a request body of that kind.
  const std::string reply = R"({"route":{"destinationPrefixes":null,"gatewaySelectors":null,)"
                            R"("name":"r","statuses":null}})";
  // Reads the reply as a response, writes it, reads those bytes as a create request and writes
  // again. This works because both envelopes take their single "route" field from RouteEnvelope.
  EXPECT_EQ(JSON(Read<NetworkCreateRouteRequest>(JSON(Read<NetworkGetRouteResponse>(reply)))),
            reply);
}

TEST(NetworkRecordChecks, FailuresNamesAndPasses) {
  // The check is stored as a function, so building the table runs nothing; the loop at the end
  // calls each one and can name the case that fails.
  struct Case {
    const char* name;
    std::function<base::Status()> check;
    std::vector<Failure> failures;  // empty: passes
  };
  // The values of RouteStatusState in their declared order, separated by spaces. Reordering or
  // renaming kValues changes the message and so this text.
  const std::string kStates = "[ROUTE_STATUS_UNSPECIFIED RUNNING NO_GATEWAY DELETING]";
  const Case cases[] = {
      // Route states: read unchecked, refused by Validate, never by ContextValidate.
      {"a route status read with an out-of-enum state",
       [] { return Read<NetworkRouteStatus>(R"({"state":"running"})").Validate(); },
       {{606, "state", "state in body should be one of " + std::string(kStates)}}},
      {"the same status under the request mark is not held against the values",
       [] { return Read<NetworkRouteStatus>(R"({"state":"running"})").ContextValidate(Request()); },
       {}},
      {"the states NO_GATEWAY and absent",
       [] {
         // Three elements that must pass together: a status without a state, a null element, and a
         // state from the list. Absent values are not held against the enumeration.
         NetworkRoute r;
         r.Statuses =
             ListOf<NetworkRouteStatus>({NetworkRouteStatus(), std::nullopt,
                                         Read<NetworkRouteStatus>(R"({"state":"NO_GATEWAY"})")});
         return r.Validate();
       },
       {}},
      // IP families: enumeration values in a create request, plain texts in a network.
      {"a create request with IPv4 and dual",
       [] {
         // The name ends in the zero-based index: IPv4 at 0 passes and dual at 1 is refused, hence
         // "ipFamilies.1".
         NetworkCreateNetworkRequest r;
         r.IPFamilies = ListOf<V1IPFamily>({V1IPFamily("IPv4"), V1IPFamily("dual")});
         return r.Validate();
       },
       {{606, "ipFamilies.1", "ipFamilies.1 in body should be one of [UNSPECIFIED IPv4 IPv6]"}}},
      {"the workload API's first family in a create request",
       [] {
         // The message lists UNSPECIFIED as this enumeration's first value, so the longer spelling
         // is refused like any unknown text.
         NetworkCreateNetworkRequest r;
         r.IPFamilies = ListOf<V1IPFamily>({V1IPFamily("IP_FAMILY_UNSPECIFIED")});
         return r.Validate();
       },
       {{606, "ipFamilies.0", "ipFamilies.0 in body should be one of [UNSPECIFIED IPv4 IPv6]"}}},
      {"a network with IPv4 and dual",
       [] { return Read<NetworkNetwork>(R"({"ipFamilies":["IPv4","dual"]})").Validate(); },
       {}},
      // Dates: the form check by Validate, refused in a request by ContextValidate.
      {"a date past year 9999 in a route's metadata",
       [] {
         // 253402300800 is the first second of the year 10000 in UTC; one second less is still
         // 9999-12-31T23:59:59Z. The five-digit year is what breaks the date-time form. The
         // failure is named "updatedAt", without "metadata" before it.
         NetworkRoute r;
         r.Metadata.emplace().UpdatedAt = openapi::DateTime::FromUnix(253402300800);
         return r.Validate();
       },
       {{601, "updatedAt",
         R"(updatedAt in body must be of type date-time: "10000-01-01T00:00:00.000Z")"}}},
      {"metadata dates under the request mark",
       [] {
         // The null date reads as absent and yields no failure. The year 1 date is present, so it
         // is refused just like an ordinary one.
         return Read<NetworkMetadata>(
                    R"({"createdAt":"2021-01-01T00:00:00Z","deleteRequestedAt":null,)"
                    R"("updatedAt":"0001-01-01T00:00:00Z"})")
             .ContextValidate(Request());
       },
       {{619, "createdAt", "createdAt in body is readOnly"},
        {619, "updatedAt", "updatedAt in body is readOnly"}}},
      {"metadata dates without the mark",
       [] {
         return Read<NetworkMetadata>(R"({"createdAt":"2021-01-01T00:00:00Z"})")
             .ContextValidate(base::Context::Background());
       },
       {}},
      // Read-only members of a route: all of them in field order; statuses even when empty, and
      // then not looked into.
      {"a route read back from the API, under the request mark",
       [] {
         // createdAt comes from the nested metadata, and its failure falls between id and
         // networkId because that is where kFields places metadata. The name is not read-only and
         // yields nothing.
         return Read<NetworkRoute>(R"({"id":"r1","metadata":{"createdAt":"2021-01-01T00:00:00Z"},)"
                                   R"("name":"n","networkId":"n1","stackId":"s1","statuses":[]})")
             .ContextValidate(Request());
       },
       {{619, "id", "id in body is readOnly"},
        {619, "createdAt", "createdAt in body is readOnly"},
        {619, "networkId", "networkId in body is readOnly"},
        {619, "stackId", "stackId in body is readOnly"},
        {619, "statuses", "statuses in body is readOnly"}}},
      {"a route's statuses under the request mark are not walked",
       [] {
         // The region inside the status is read-only too. Were the list walked, a second failure
         // named "region" would appear beside the one for statuses.
         return Read<NetworkRoute>(R"({"statuses":[{"region":"eu"}]})").ContextValidate(Request());
       },
       {{619, "statuses", "statuses in body is readOnly"}}},
      {"a route status's own read-only members",
       [] {
         // The state "x" is outside the enumeration, yet only the two read-only members are
         // reported. The empty gatewayIps list counts as present.
         return Read<NetworkRouteStatus>(R"({"gatewayIps":[],"region":"eu","state":"x"})")
             .ContextValidate(Request());
       },
       {{619, "gatewayIps", "gatewayIps in body is readOnly"},
        {619, "region", "region in body is readOnly"}}},
      {"a route with every read-only member and no mark",
       [] {
         return Read<NetworkRoute>(R"({"id":"r1","networkId":"n1","stackId":"s1","statuses":[]})")
             .ContextValidate(base::Context::Background());
       },
       {}},
      {"a network and a subnet have no read-only member",
       [] {
         auto n = Read<NetworkGetNetworkResponse>(R"({"network":{"id":"n","stackId":"s"}})");
         auto s = Read<NetworkGetNetworkSubnetResponse>(
             R"({"subnet":{"id":"x","networkId":"n","stackId":"s"}})");
         // The subnet is checked only if the network passes; the case expects no failure from
         // either.
         auto err = n.ContextValidate(Request());
         return err ? err : s.ContextValidate(Request());
       },
       {}},
      // Policies.
      {"a policy with an id and a stack under the request mark",
       [] {
         V1NetworkPolicy p;
         p.ID = "p1";
         p.StackID = "s1";
         p.Spec.emplace().Ingress = ListOf<V1Ingress>({V1Ingress()});
         // Validate would refuse this spelling, as the next case shows. Here it must add nothing
         // to the two read-only failures.
         p.Spec->Ingress->front()->Action = V1Action("Allow");  // not checked here
         return p.ContextValidate(Request());
       },
       {{619, "id", "id in body is readOnly"}, {619, "stackId", "stackId in body is readOnly"}}},
      {"actions Allow and an empty one, ALLOW and an absent one",
       [] {
         // One failure comes from each list: "Allow" in ingress, since case matters, and the empty
         // text in egress, which is present and so checked. "ALLOW" and the absent action pass.
         // The two failures are identical because the name carries neither the list nor the index.
         V1NetworkPolicySpec s;
         s.Ingress = ListOf<V1Ingress>({V1Ingress(), V1Ingress()});
         s.Ingress->at(0)->Action = V1Action("ALLOW");
         s.Ingress->at(1)->Action = V1Action("Allow");
         s.Egress = ListOf<V1Egress>({V1Egress(), V1Egress()});
         s.Egress->at(1)->Action = V1Action("");
         return s.Validate();
       },
       {{606, "action", "action in body should be one of [UNDEFINED BLOCK ALLOW]"},
        {606, "action", "action in body should be one of [UNDEFINED BLOCK ALLOW]"}}},
      {"policy types with bad values at 2 and 4",
       [] {
         // Only index 2 is expected, although the empty text at 4 is also outside the values: the
         // check of a list of enumeration values ends at its first bad element. The null at 1 is
         // skipped but still counts towards the index.
         V1NetworkPolicySpec s;
         s.PolicyTypes = ListOf<NetworkPolicySpecPolicyType>(
             {NetworkPolicySpecPolicyType("INGRESS"), std::nullopt,
              NetworkPolicySpecPolicyType("ingress"), NetworkPolicySpecPolicyType("EGRESS"),
              NetworkPolicySpecPolicyType("")});
         return s.Validate();
       },
       {{606, "policyTypes.2",
         "policyTypes.2 in body should be one of [POLICY_TYPE_NOT_SPECIFIED INGRESS EGRESS]"}}},
      {"selectors, blocks, ports and protocols of any content",
       [] {
         return Read<V1GetNetworkPoliciesResponse>(
                    R"({"results":[{"spec":{"instanceSelectors":[{"operator":"?"}],)"
                    R"("egress":[{"to":{"ipBlock":[{"cidr":"not a cidr"}]},)"
                    R"("protocols":{"icmp":{},"udp":{"sourcePorts":["-1"]}}}]}}]})")
             .Validate();
       },
       {}},
  };
  // Failures are compared as ordered lists, so the sequence of the expected entries matters. An
  // empty list stands for a check that passed.
  for (const Case& c : cases) EXPECT_EQ(Leaves(c.check()), c.failures) << c.name;
}

TEST(NetworkRecordChecks, NestedFailuresStayWhole) {
  // A failing status inside a route: the route's composite holds the status's, and the name
  // stays "state", without "statuses" and the index.
  const auto route =
      Read<NetworkGetRoutesResponse>(R"({"results":[{"statuses":[null,{"state":""}]}]})");
  // The empty state is present and therefore checked, while the null status before it is passed
  // over.
  const base::Status err = route.Validate();
  ASSERT_NE(err, nullptr);
  // One heading for each record on the way down, the response, the route and the status, followed
  // by the single message.
  EXPECT_EQ(base::ErrorText(err),
            "validation failure list:\nvalidation failure list:\nvalidation failure list:\n"
            "state in body should be one of [ROUTE_STATUS_UNSPECIFIED RUNNING NO_GATEWAY "
            "DELETING]");
  const auto composite = base::As<openapi::CompositeError>(err);
  ASSERT_NE(composite, nullptr);
  // The outer error has a code of its own, 422, while the leaf below keeps 606.
  EXPECT_EQ(composite->code(), 422);
  EXPECT_EQ(
      Leaves(err),
      (std::vector<Failure>{{606, "state",
                             "state in body should be one of [ROUTE_STATUS_UNSPECIFIED RUNNING "
                             "NO_GATEWAY DELETING]"}}));
}

}  // namespace
}  // namespace veltorune::ipam_models
