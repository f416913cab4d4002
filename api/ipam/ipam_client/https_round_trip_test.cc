// Each object kind of the networking API over real HTTPS with the curl transport against the
// fake VeltoRune API: networks, subnets and routes under a network, network policies; the
// path parameters escaped as one segment, and the typed errors of a missing object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/ipam/ipam_client/quorlane_networking_client.h"

#if VR_HAVE_FAKE_API
#include "api/common/testing/fake_api_runtime.h"
#endif

namespace veltorune::ipam_client {
namespace {

using namespace ipam_models;
namespace vpc = virtual_private_cloud;

#if VR_HAVE_FAKE_API

// Every test gets a fresh fixture object, so each one starts its own server with an empty journal
// and no stored networks, and exact journal sizes, list sizes and version numbers can be asserted.
// SetUp builds the chain server, runtime, client in that order, because the runtime needs the
// address and authority of a started server. The tests then fill parameter records, pass them
// through WithStack and compare the typed replies with what the server recorded.
class HttpsRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = fake_api::FakeApi::Start({.access_token = "fixed-token"});
    // A fatal failure here makes gtest skip the test body, so no test runs with a null fake_ or
    // client_.
    ASSERT_TRUE(started) << started.error();
    fake_ = started.release();
    // The token has to equal the one given to Start above; the runtime sends it as "Bearer
    // fixed-token" with every request.
    runtime_ = api_common::testing_util::FakeAPIRuntime(*fake_, "fixed-token");
    client_ = New(runtime_, nullptr);
  }

  // Takes the record by value and returns it, so a fresh temporary can be passed in and the
  // With... setters chained on the result. Every call in these tests goes through here, which
  // gives it the context and the stack id.
  template <class P>
  P WithStack(P p) {
    p.SetContext(ctx_);
    p.SetStackID(stack_);
    return p;
  }

  // A network made through the API; its id.
  std::string MakeNetwork(const std::string& slug) {
    auto p = WithStack(vpc::NewCreateNetworkParams());
    p.Body = std::make_shared<NetworkCreateNetworkRequest>();
    p.Body->Name = "net";
    p.Body->Slug = slug;
    // The tests' networks all use this block, also two in one stack as in ANetworksLife, so the
    // API has to accept equal root subnets.
    p.Body->RootSubnet = "10.0.0.0/16";
    auto r = client_->VirtualPrivateCloud->CreateNetwork(p);
    // EXPECT is used since ASSERT returns without a value and would not compile in a function that
    // returns a string. After a failure the caller goes on with an empty id.
    EXPECT_TRUE(r.ok()) << base::ErrorText(r.error());
    return r.ok() ? (*r)->Payload->Network->ID : "";
  }

  // Members are destroyed in reverse order of declaration, so the client and the runtime go before
  // the server they talk to. Keep fake_ first.
  std::unique_ptr<fake_api::FakeApi> fake_;
  std::shared_ptr<openapi::Runtime> runtime_;
  QuorlaneNetworkingPtr client_;
  std::string stack_ = "s/1";  // sent as one segment: s%2F1
  // One context is made with the fixture and shared by all calls of a test; a call does not get a
  // fresh one.
  base::ContextPtr ctx_ = base::Context::Background()->WithTimeout(std::chrono::seconds(30));
};

// Follows one network through create, patch, paged list, delete and a read that must fail. The
// steps depend on each other: the journal must hold just the create when it is checked, and the
// list must run while both networks exist.
TEST_F(HttpsRoundTrip, ANetworksLife) {
  auto create = WithStack(vpc::NewCreateNetworkParams());
  create.Body = std::make_shared<NetworkCreateNetworkRequest>();
  create.Body->Name = "a<b";
  create.Body->Slug = "core";
  create.Body->RootSubnet = "10.0.0.0/16";
  create.Body->IPFamilies = std::vector<std::optional<V1IPFamily>>{V1IPFamily("IPv4")};
  // emplace() makes the optional metadata before a label is put in it; calling it a second time
  // would replace the object and lose the label.
  create.Body->Metadata.emplace().Labels["team"] = "a";
  auto created = client_->VirtualPrivateCloud->CreateNetwork(create);
  ASSERT_TRUE(created.ok()) << base::ErrorText(created.error());
  const NetworkNetwork n = *(*created)->Payload->Network;
  EXPECT_FALSE(n.ID.empty());
  EXPECT_EQ(n.StackID, "s/1");
  EXPECT_EQ(n.Name, "a<b");
  EXPECT_NE(n.VirtualNetworkIdentifier, 0);
  EXPECT_EQ(n.IPFamilies, std::vector<std::string>{"IPv4"});
  EXPECT_EQ(n.Metadata->Version, "1");
  EXPECT_TRUE(n.Metadata->CreatedAt.has_value());
  auto journal = fake_->Journal();
  ASSERT_EQ(journal.size(), 1u);
  // The journal keeps the path as it was sent, still escaped, so the slash within the stack id can
  // be told from the separators.
  EXPECT_EQ(journal[0].path, "/ipam/v1/stacks/s%2F1/networks");
  // The comparison is exact: members come in alphabetical order, not in the order they were set
  // above, "<" stays unescaped, and the body ends with a line feed.
  EXPECT_EQ(journal[0].body,
            R"({"ipFamilies":["IPv4"],"metadata":{"labels":{"team":"a"}},"name":"a<b",)"
            R"("rootSubnet":"10.0.0.0/16","slug":"core"})"
            "\n");

  auto update = WithStack(vpc::NewUpdateNetworkParams()).WithNetworkID(n.ID);
  update.Body = std::make_shared<NetworkUpdateNetworkRequest>();
  update.Body->Name = "renamed";
  // Sends back the version that the create returned; the reply then carries the next one, "2".
  update.Body->Metadata.emplace().Version = "1";
  auto updated = client_->VirtualPrivateCloud->UpdateNetwork(update);
  ASSERT_TRUE(updated.ok()) << base::ErrorText(updated.error());
  EXPECT_EQ((*updated)->Payload->Network->Name, "renamed");
  EXPECT_EQ((*updated)->Payload->Network->Metadata->Version, "2");
  // back() is the latest request, so this has to come before MakeNetwork adds another.
  EXPECT_EQ(fake_->Journal().back().method, "PATCH");

  MakeNetwork("second");
  // With two networks and a page size of 1, the first page holds one result and reports a next
  // page. The same record is then sent again with only the cursor added, and the second page
  // starts with "second", the network made last.
  auto list = WithStack(vpc::NewGetNetworksParams()).WithPageRequestFirst("1");
  auto page = client_->VirtualPrivateCloud->GetNetworks(list);
  ASSERT_TRUE(page.ok()) << base::ErrorText(page.error());
  ASSERT_EQ((*page)->Payload->Results->size(), 1u);
  EXPECT_TRUE((*page)->Payload->PageInfo->HasNextPage);
  list.SetPageRequestAfter((*page)->Payload->PageInfo->EndCursor);
  page = client_->VirtualPrivateCloud->GetNetworks(list);
  ASSERT_TRUE(page.ok()) << base::ErrorText(page.error());
  EXPECT_EQ((*(*page)->Payload->Results)[0]->Slug, "second");

  auto del = WithStack(vpc::NewDeleteNetworkParams()).WithNetworkID(n.ID);
  ASSERT_TRUE(client_->VirtualPrivateCloud->DeleteNetwork(del).ok());
  auto get = WithStack(vpc::NewGetNetworkParams()).WithNetworkID(n.ID);
  auto gone = client_->VirtualPrivateCloud->GetNetwork(get);
  ASSERT_FALSE(gone.ok());
  auto def = base::As<vpc::GetNetworkDefault>(gone.error());
  ASSERT_NE(def, nullptr) << base::ErrorText(gone.error());
  // The HTTP status and the code inside the payload are separate values: 404 here, 5 in the
  // payload.
  EXPECT_EQ(def->Code(), 404);
  EXPECT_EQ(def->GetPayload()->Code, 5);
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // this prefix. It shows the path pattern with its placeholders, not the escaped path, and what
  // follows "&{" is left unchecked.
  EXPECT_EQ(
      base::ErrorText(gone.error())
          .rfind(
              "[GET /ipam/v1/stacks/{stack_id}/networks/{network_id}][404] GetNetwork default  &{",
              0),
      0u);
}

// Works on a subnet and then a route of one network, whose id goes into the path of each call.
TEST_F(HttpsRoundTrip, SubnetsAndRoutesOfANetwork) {
  const std::string net = MakeNetwork("core");
  auto create = WithStack(vpc::NewCreateNetworkSubnetParams()).WithNetworkID(net);
  create.Body = std::make_shared<NetworkCreateNetworkSubnetRequest>();
  // The first access creates the optional subnet; the next lines use -> because another emplace()
  // would discard the name.
  create.Body->Subnet.emplace().Name = "a";
  create.Body->Subnet->Prefix = "10.0.1.0/24";
  create.Body->Subnet->NetworkID = net;
  auto created = client_->VirtualPrivateCloud->CreateNetworkSubnet(create);
  ASSERT_TRUE(created.ok()) << base::ErrorText(created.error());
  NetworkNetworkSubnet subnet = *(*created)->Payload->Subnet;
  EXPECT_EQ(subnet.NetworkID, net);

  auto put =
      WithStack(vpc::NewUpdateNetworkSubnetParams()).WithNetworkID(net).WithSubnetID(subnet.ID);
  // Unlike the create body, this one leaves NetworkID unset; the path alone names the network.
  put.Body = std::make_shared<NetworkUpdateNetworkSubnetRequest>();
  put.Body->Subnet.emplace().Name = "b";
  put.Body->Subnet->Prefix = "10.0.2.0/24";
  auto replaced = client_->VirtualPrivateCloud->UpdateNetworkSubnet(put);
  ASSERT_TRUE(replaced.ok()) << base::ErrorText(replaced.error());
  EXPECT_EQ((*replaced)->Payload->Subnet->Prefix, "10.0.2.0/24");
  EXPECT_EQ(fake_->Journal().back().method, "PUT");
  auto subnets = client_->VirtualPrivateCloud->GetNetworkSubnets(
      WithStack(vpc::NewGetNetworkSubnetsParams()).WithNetworkID(net));
  ASSERT_TRUE(subnets.ok()) << base::ErrorText(subnets.error());
  // Still one subnet, so the PUT replaced the first instead of adding a second.
  EXPECT_EQ((*subnets)->Payload->Results->size(), 1u);

  auto route = WithStack(vpc::NewCreateRouteParams()).WithNetworkID(net);
  route.Body = std::make_shared<NetworkCreateRouteRequest>();
  // r refers to the route inside the request body, which the record keeps alive; it is used again
  // below to compare what was sent with what is read back.
  NetworkRoute& r = route.Body->Route.emplace();
  r.Name = "default";
  r.DestinationPrefixes = std::vector<std::string>{"0.0.0.0/0"};
  NetworkMatchExpression term;
  term.Key = "role";
  term.Operator = "In";
  term.Values = std::vector<std::string>{"gateway"};
  RouteGatewaySelector gateway;
  // The braces copy term into the list, as they copy gateway below, so each object must be filled
  // in completely before it is put into the next.
  gateway.InterfaceSelectors = std::vector<std::optional<NetworkMatchExpression>>{term};
  r.GatewaySelectors = std::vector<std::optional<RouteGatewaySelector>>{gateway};
  auto made = client_->VirtualPrivateCloud->CreateRoute(route);
  ASSERT_TRUE(made.ok()) << base::ErrorText(made.error());
  const NetworkRoute got = *(*made)->Payload->Route;
  EXPECT_EQ(got.NetworkID, net);
  // The test never sends this annotation; the API adds it, with the slug given to MakeNetwork.
  EXPECT_EQ(got.Metadata->Annotations.at("veltorune.com/network-slug"), "core");
  // Checks from left to right that the list exists, has one entry and that the entry has a state,
  // so the dereference on the next line is valid.
  ASSERT_TRUE(got.Statuses && got.Statuses->size() == 1 && (*got.Statuses)[0]->State);
  EXPECT_EQ(*(*got.Statuses)[0]->State, "RUNNING");
  auto read = client_->VirtualPrivateCloud->GetRoute(
      WithStack(vpc::NewGetRouteParams()).WithNetworkID(net).WithRouteID(got.ID));
  ASSERT_TRUE(read.ok()) << base::ErrorText(read.error());
  EXPECT_EQ((*read)->Payload->Route->DestinationPrefixes, r.DestinationPrefixes);

  auto update = WithStack(vpc::NewUpdateRouteParams()).WithNetworkID(net).WithRouteID(got.ID);
  update.Body = std::make_shared<NetworkUpdateRouteRequest>();
  update.Body->Route.emplace().Name = "renamed";
  auto updated = client_->VirtualPrivateCloud->UpdateRoute(update);
  ASSERT_TRUE(updated.ok()) << base::ErrorText(updated.error());
  // One create and one update give version "2", as with networks.
  EXPECT_EQ((*updated)->Payload->Route->Metadata->Version, "2");
  ASSERT_EQ(client_->VirtualPrivateCloud
                ->GetRoutes(WithStack(vpc::NewGetRoutesParams()).WithNetworkID(net))
                .value()
                ->Payload->Results->size(),
            1u);

  ASSERT_TRUE(client_->VirtualPrivateCloud
                  ->DeleteRoute(
                      WithStack(vpc::NewDeleteRouteParams()).WithNetworkID(net).WithRouteID(got.ID))
                  .ok());
  auto del =
      WithStack(vpc::NewDeleteNetworkSubnetParams()).WithNetworkID(net).WithSubnetID(subnet.ID);
  ASSERT_TRUE(client_->VirtualPrivateCloud->DeleteNetworkSubnet(del).ok());
  // Sends the identical record again: deleting a missing subnet is an error, not a silent success.
  auto again = client_->VirtualPrivateCloud->DeleteNetworkSubnet(del);
  ASSERT_FALSE(again.ok());
  // The error is looked up twice, by the type that belongs to this operation and by the general
  // StatusCoder interface, which gives the status without knowing the operation.
  ASSERT_NE(base::As<vpc::DeleteNetworkSubnetDefault>(again.error()), nullptr);
  EXPECT_EQ(base::As<base::StatusCoder>(again.error())->Code(), 404);
}

TEST_F(HttpsRoundTrip, ANetworkPolicysLife) {
  auto create = WithStack(network_policies::NewCreateNetworkPolicyParams());
  create.Body = std::make_shared<V1CreateNetworkPolicyRequest>();
  // policy and spec refer into the request body, so everything set through them below is part of
  // what is sent.
  V1NetworkPolicy& policy = create.Body->NetworkPolicy.emplace();
  policy.Name = "web";
  V1NetworkPolicySpec& spec = policy.Spec.emplace();
  spec.Priority = 10;
  spec.PolicyTypes = std::vector<std::optional<NetworkPolicySpecPolicyType>>{
      NetworkPolicySpecPolicyType("INGRESS")};
  V1Ingress ingress;
  ingress.Action = V1Action("ALLOW");
  // Creates ICMP with nothing set in it. Its presence is the whole content, so it must be written
  // even though it is empty; the check after the create confirms that it comes back.
  ingress.Protocols.emplace().Icmp.emplace();
  V1IPBlock block;
  block.Cidr = "10.0.0.0/8";
  ingress.From.emplace().IPBlock = std::vector<std::optional<V1IPBlock>>{block};
  spec.Ingress = std::vector<std::optional<V1Ingress>>{ingress};
  auto created = client_->NetworkPolicies->CreateNetworkPolicy(create);
  ASSERT_TRUE(created.ok()) << base::ErrorText(created.error());
  V1NetworkPolicy got = *(*created)->Payload->NetworkPolicy;
  EXPECT_FALSE(got.ID.empty());
  EXPECT_EQ(got.Spec->Priority, 10);
  ASSERT_TRUE(got.Spec->Ingress && (*got.Spec->Ingress)[0]->Protocols->Icmp.has_value());

  auto update =
      WithStack(network_policies::NewUpdateNetworkPolicyParams()).WithNetworkPolicyID(got.ID);
  update.Body = std::make_shared<V1UpdateNetworkPolicyRequest>();
  // Copies the policy as it was sent, which has no id, so the id from the reply is added to the
  // copy. The create body stays unchanged.
  update.Body->NetworkPolicy = policy;
  update.Body->NetworkPolicy->ID = got.ID;
  update.Body->NetworkPolicy->Description = "changed";
  auto updated = client_->NetworkPolicies->UpdateNetworkPolicy(update);
  ASSERT_TRUE(updated.ok()) << base::ErrorText(updated.error());
  EXPECT_EQ((*updated)->Payload->NetworkPolicy->Description, "changed");

  auto list = client_->NetworkPolicies->GetNetworkPolicies(
      WithStack(network_policies::NewGetNetworkPoliciesParams()));
  ASSERT_TRUE(list.ok()) << base::ErrorText(list.error());
  EXPECT_EQ((*list)->Payload->Results->size(), 1u);

  auto del =
      WithStack(network_policies::NewDeleteNetworkPolicyParams()).WithNetworkPolicyID(got.ID);
  ASSERT_TRUE(client_->NetworkPolicies->DeleteNetworkPolicy(del).ok());
  // Reuses the update that succeeded before the delete, so the missing policy is the only
  // difference.
  auto gone = client_->NetworkPolicies->UpdateNetworkPolicy(update);
  ASSERT_FALSE(gone.ok());
  ASSERT_NE(base::As<network_policies::UpdateNetworkPolicyDefault>(gone.error()), nullptr);
  EXPECT_EQ(base::As<base::StatusCoder>(gone.error())->Code(), 404);
}

// Covers three kinds of failure: a refusal by the API, a refusal in the client before anything is
// sent, and a server error that is armed on purpose.
TEST_F(HttpsRoundTrip, RefusalsAndDotSegments) {
  // A bad enumeration value is sent as given; the API refuses it with 400 naming the member.
  auto create = WithStack(vpc::NewCreateNetworkParams());
  create.Body = std::make_shared<NetworkCreateNetworkRequest>();
  create.Body->Name = "n";
  create.Body->RootSubnet = "10.0.0.0/16";
  // Differs from the accepted "IPv4" in case only, so the API has to compare the value
  // case-sensitively.
  create.Body->IPFamilies = std::vector<std::optional<V1IPFamily>>{V1IPFamily("ipv4")};
  auto refused = client_->VirtualPrivateCloud->CreateNetwork(create);
  ASSERT_FALSE(refused.ok());
  auto def = base::As<vpc::CreateNetworkDefault>(refused.error());
  ASSERT_NE(def, nullptr) << base::ErrorText(refused.error());
  EXPECT_EQ(def->Code(), 400);
  EXPECT_NE(base::ErrorText(refused.error())
                .find("[POST /ipam/v1/stacks/{stack_id}/networks][400] "
                      "CreateNetwork default  &{Code:3"),
            std::string::npos)
      << base::ErrorText(refused.error());

  // "." and ".." never reach the API.
  fake_->ClearJournal();
  // URL handling resolves dot segments: "networks/.." would turn into the stack's own path and
  // address something else. The journal was cleared because it held the refused create, so its
  // being empty afterwards shows that neither request arrived. With no response there is no
  // status, hence no StatusCoder.
  for (const char* dot : {".", ".."}) {
    auto get = WithStack(vpc::NewGetNetworkParams()).WithNetworkID(dot);
    auto r = client_->VirtualPrivateCloud->GetNetwork(get);
    ASSERT_FALSE(r.ok()) << dot;
    EXPECT_EQ(base::As<base::StatusCoder>(r.error()), nullptr) << base::ErrorText(r.error());
  }
  EXPECT_TRUE(fake_->Journal().empty());

  // A 500 from the server is its typed error, which answers no Code().
  fake_api::Fault fault;
  // Routes live under v1alpha, while networks use v1, so the pattern has to name this version to
  // catch GetRoutes. Network "n" does not exist; the armed fault answers in place of a 404.
  fault.path = "/ipam/v1alpha/**";
  fault.status = 500;
  ASSERT_EQ(fake_->ArmFault(fault), "");
  auto failed = client_->VirtualPrivateCloud->GetRoutes(
      WithStack(vpc::NewGetRoutesParams()).WithNetworkID("n"));
  ASSERT_FALSE(failed.ok());
  ASSERT_NE(base::As<vpc::GetRoutesInternalServerError>(failed.error()), nullptr)
      << base::ErrorText(failed.error());
  // A null StatusCoder therefore does not mean that the request was never sent; callers have to
  // test for this type as well.
  EXPECT_EQ(base::As<base::StatusCoder>(failed.error()), nullptr);
}

#else

// Shares the fixture's suite name, which gtest allows only because the preprocessor keeps one of
// the two branches. The build then reports a skipped test instead of none.
TEST(HttpsRoundTrip, NeedsTheFakeAPI) {
  GTEST_SKIP() << "the fake VeltoRune API is not built here (cpp-httplib, OpenSSL or libcurl "
                  "missing)";
}

#endif

}  // namespace
}  // namespace veltorune::ipam_client
