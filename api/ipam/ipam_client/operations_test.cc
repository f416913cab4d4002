// The twenty operations of the networking API client through the root client: each one's
// descriptor, the request its parameter record writes, and how its reader answers every kind of
// status, against a transport that records what it is given and answers through the operation's
// own reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/common/testing/client_test_support.h"
#include "api/common/testing/recording_transport.h"
#include "api/ipam/ipam_client/quorlane_networking_client.h"
#include "http/escape.h"

namespace veltorune::ipam_client {
namespace {

using api_common::testing_util::ExpectSubmitted;
using api_common::testing_util::kPageQuery;
using api_common::testing_util::Paged;
using api_common::testing_util::RecordingTransport;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The status of a call's success response (which answers no Code()), or its error.
template <class R>
base::Result<int> CodeOf(const base::Result<std::shared_ptr<R>>& r) {
  // An error goes back unchanged so the caller can look for its concrete type with base::As. This
  // must come first, because the lines below dereference the result and an error holds no
  // response.
  if (!r.ok()) return r.error();
  // The cast runs across from the response type to the StatusCoder interface and gives null when
  // the response does not implement it. EXPECT is used rather than ASSERT because the ASSERT
  // macros can only return from a void function.
  EXPECT_EQ(dynamic_cast<const base::StatusCoder*>(r->get()), nullptr)
      << "a success answers Code()";
  // The response is asked about each success status used in the table of cases. A delete's
  // response says no to 200 and yes to 204, so 204 is returned.
  for (const int status : {200, 204}) {
    if ((*r)->IsCode(status)) return status;
  }
  // A response that matches neither status gives -1, which equals no case's success status, so the
  // caller's comparison fails instead of passing by chance.
  return -1;
}

// Request bodies holding one record named "a<b" (written unescaped).
template <class R>
std::shared_ptr<R> Policy() {
  auto body = std::make_shared<R>();
  // emplace() creates the nested record and returns a reference to it, so the name can be set in
  // one step. The body is then written as {"networkPolicy":{"name":"a<b"}}.
  body->NetworkPolicy.emplace().Name = "a<b";
  return body;
}
// Serves both the create and the update request, which nest the record under the same key, so
// their two cases expect the same text.
template <class R>
std::shared_ptr<R> Subnet() {
  auto body = std::make_shared<R>();
  body->Subnet.emplace().Name = "a<b";
  return body;
}
// Only the name is set, yet the expected text of the route cases also has destinationPrefixes,
// gatewaySelectors and statuses as null: unset lists are written, not left out.
template <class R>
std::shared_ptr<R> Route() {
  auto body = std::make_shared<R>();
  body->Route.emplace().Name = "a<b";
  return body;
}
// Unlike the three helpers above, the name sits directly in the request, with no nested record
// around it. The create case therefore expects "name" at the top level, next to an "ipFamilies"
// that is null because it is not set here.
template <class R>
std::shared_ptr<R> CreateNetworkBody() {
  auto body = std::make_shared<R>();
  body->Name = "a<b";
  return body;
}
// Fills the update request the same way as the create request. The expected text differs because
// of R: the update case has the name alone, with no ipFamilies.
template <class R>
std::shared_ptr<R> UpdateNetworkBody() {
  return CreateNetworkBody<R>();
}

using OperationCase = api_common::testing_util::OperationCase<QuorlaneNetworking>;

// One row per operation: id, method, path pattern, expected path parameters, expected query,
// expected body (nullptr where the operation has none), success status, and a function that makes
// the call through the root client. The table is built on first use and is not destroyed at exit,
// so the returned reference stays valid for the whole run.
const std::vector<OperationCase>& Operations() {
  static const auto* const kCases = new std::vector<OperationCase>{
      {"CreateNetworkPolicy",
       "POST",
       "/ipam/v1/stacks/{stack_id}/network_policies",
       {{"stack_id", "s"}},
       "",
       R"({"networkPolicy":{"name":"a<b"}})",
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         // auto makes p a record of its own, so its address can be passed to the call below. The
         // values set here have to agree with the path parameters and body listed in the same row.
         auto p = network_policies::NewCreateNetworkPolicyParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithBody(Policy<ipam_models::V1CreateNetworkPolicyRequest>());
         // With no authentication writer and no options, what the transport records comes from the
         // parameter record and the descriptor alone.
         return CodeOf(q.NetworkPolicies->CreateNetworkPolicy(&p, nullptr, {}));
       }},
      {"DeleteNetworkPolicy",
       "DELETE",
       "/ipam/v1/stacks/{stack_id}/network_policies/{network_policy_id}",
       {{"network_policy_id", "np"}, {"stack_id", "s"}},
       "",
       nullptr,
       204,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         // The setters may be chained in any order; the order in which parameters reach the
         // request is fixed by the record's kParams table.
         auto p = network_policies::NewDeleteNetworkPolicyParams()
                      .WithContext(ctx)
                      .WithNetworkPolicyID("np")
                      .WithStackID("s");
         return CodeOf(q.NetworkPolicies->DeleteNetworkPolicy(&p, nullptr, {}));
       }},
      {"GetNetworkPolicies",
       "GET",
       "/ipam/v1/stacks/{stack_id}/network_policies",
       {{"stack_id", "s"}},
       kPageQuery,
       nullptr,
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = network_policies::NewGetNetworkPoliciesParams().WithContext(ctx).WithStackID("s");
         // Paged sets the page parameters that make up kPageQuery and returns the record by
         // reference, which is why its address can be taken. p has to be a named variable for
         // this.
         return CodeOf(q.NetworkPolicies->GetNetworkPolicies(&Paged(p), nullptr, {}));
       }},
      {"GetNetworkPolicy",
       "GET",
       "/ipam/v1/stacks/{stack_id}/network_policies/{network_policy_id}",
       {{"network_policy_id", "np"}, {"stack_id", "s"}},
       "",
       nullptr,
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = network_policies::NewGetNetworkPolicyParams()
                      .WithContext(ctx)
                      .WithNetworkPolicyID("np")
                      .WithStackID("s");
         return CodeOf(q.NetworkPolicies->GetNetworkPolicy(&p, nullptr, {}));
       }},
      {"UpdateNetworkPolicy",
       "PUT",
       "/ipam/v1/stacks/{stack_id}/network_policies/{network_policy_id}",
       {{"network_policy_id", "np"}, {"stack_id", "s"}},
       "",
       R"({"networkPolicy":{"name":"a<b"}})",
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         // An update needs the policy's id as well as the stack's. The values "np" and "s" differ,
         // so exchanging the two parameters would show in the recorded request.
         auto p = network_policies::NewUpdateNetworkPolicyParams()
                      .WithContext(ctx)
                      .WithNetworkPolicyID("np")
                      .WithStackID("s")
                      .WithBody(Policy<ipam_models::V1UpdateNetworkPolicyRequest>());
         return CodeOf(q.NetworkPolicies->UpdateNetworkPolicy(&p, nullptr, {}));
       }},
      {"CreateNetwork",
       "POST",
       "/ipam/v1/stacks/{stack_id}/networks",
       {{"stack_id", "s"}},
       "",
       R"({"ipFamilies":null,"name":"a<b"})",
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = virtual_private_cloud::NewCreateNetworkParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithBody(CreateNetworkBody<ipam_models::NetworkCreateNetworkRequest>());
         return CodeOf(q.VirtualPrivateCloud->CreateNetwork(&p, nullptr, {}));
       }},
      {"DeleteNetwork",
       "DELETE",
       "/ipam/v1/stacks/{stack_id}/networks/{network_id}",
       {{"network_id", "n"}, {"stack_id", "s"}},
       "",
       nullptr,
       204,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = virtual_private_cloud::NewDeleteNetworkParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithStackID("s");
         return CodeOf(q.VirtualPrivateCloud->DeleteNetwork(&p, nullptr, {}));
       }},
      {"GetNetwork",
       "GET",
       "/ipam/v1/stacks/{stack_id}/networks/{network_id}",
       {{"network_id", "n"}, {"stack_id", "s"}},
       "",
       nullptr,
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = virtual_private_cloud::NewGetNetworkParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithStackID("s");
         return CodeOf(q.VirtualPrivateCloud->GetNetwork(&p, nullptr, {}));
       }},
      {"GetNetworks",
       "GET",
       "/ipam/v1/stacks/{stack_id}/networks",
       {{"stack_id", "s"}},
       kPageQuery,
       nullptr,
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = virtual_private_cloud::NewGetNetworksParams().WithContext(ctx).WithStackID("s");
         return CodeOf(q.VirtualPrivateCloud->GetNetworks(&Paged(p), nullptr, {}));
       }},
      {"UpdateNetwork",
       "PATCH",
       "/ipam/v1/stacks/{stack_id}/networks/{network_id}",
       {{"network_id", "n"}, {"stack_id", "s"}},
       "",
       R"({"name":"a<b"})",
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         // This is the one update sent as PATCH; the policy, subnet and route updates are sent as
         // PUT.
         auto p = virtual_private_cloud::NewUpdateNetworkParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithStackID("s")
                      .WithBody(UpdateNetworkBody<ipam_models::NetworkUpdateNetworkRequest>());
         return CodeOf(q.VirtualPrivateCloud->UpdateNetwork(&p, nullptr, {}));
       }},
      {"CreateNetworkSubnet",
       "POST",
       "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets",
       {{"network_id", "n"}, {"stack_id", "s"}},
       "",
       R"({"subnet":{"name":"a<b"}})",
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         // The subnet and route operations live under /ipam/v1alpha, while the policy and network
         // operations are under /ipam/v1, so a pattern cannot be copied between the two groups
         // without changing its prefix.
         auto p = virtual_private_cloud::NewCreateNetworkSubnetParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithStackID("s")
                      .WithBody(Subnet<ipam_models::NetworkCreateNetworkSubnetRequest>());
         return CodeOf(q.VirtualPrivateCloud->CreateNetworkSubnet(&p, nullptr, {}));
       }},
      {"DeleteNetworkSubnet",
       "DELETE",
       "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets/{subnet_id}",
       {{"network_id", "n"}, {"stack_id", "s"}, {"subnet_id", "sn"}},
       "",
       nullptr,
       204,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         // Three path parameters are in play from here on for single subnets and routes. Each has
         // its own value ("n", "s", "sn"), so a value written under the wrong key fails the
         // comparison.
         auto p = virtual_private_cloud::NewDeleteNetworkSubnetParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithStackID("s")
                      .WithSubnetID("sn");
         return CodeOf(q.VirtualPrivateCloud->DeleteNetworkSubnet(&p, nullptr, {}));
       }},
      {"GetNetworkSubnet",
       "GET",
       "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets/{subnet_id}",
       {{"network_id", "n"}, {"stack_id", "s"}, {"subnet_id", "sn"}},
       "",
       nullptr,
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = virtual_private_cloud::NewGetNetworkSubnetParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithStackID("s")
                      .WithSubnetID("sn");
         return CodeOf(q.VirtualPrivateCloud->GetNetworkSubnet(&p, nullptr, {}));
       }},
      {"GetNetworkSubnets",
       "GET",
       "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets",
       {{"network_id", "n"}, {"stack_id", "s"}},
       kPageQuery,
       nullptr,
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = virtual_private_cloud::NewGetNetworkSubnetsParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithStackID("s");
         return CodeOf(q.VirtualPrivateCloud->GetNetworkSubnets(&Paged(p), nullptr, {}));
       }},
      {"UpdateNetworkSubnet",
       "PUT",
       "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets/{subnet_id}",
       {{"network_id", "n"}, {"stack_id", "s"}, {"subnet_id", "sn"}},
       "",
       R"({"subnet":{"name":"a<b"}})",
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = virtual_private_cloud::NewUpdateNetworkSubnetParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithStackID("s")
                      .WithSubnetID("sn")
                      .WithBody(Subnet<ipam_models::NetworkUpdateNetworkSubnetRequest>());
         return CodeOf(q.VirtualPrivateCloud->UpdateNetworkSubnet(&p, nullptr, {}));
       }},
      {"CreateRoute",
       "POST",
       "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes",
       {{"network_id", "n"}, {"stack_id", "s"}},
       "",
       R"({"route":{"destinationPrefixes":null,"gatewaySelectors":null,"name":"a<b","statuses":null}})",
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         // The route's own id is not a parameter of the create; only the network and the stack are
         // named in the path.
         auto p = virtual_private_cloud::NewCreateRouteParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithStackID("s")
                      .WithBody(Route<ipam_models::NetworkCreateRouteRequest>());
         return CodeOf(q.VirtualPrivateCloud->CreateRoute(&p, nullptr, {}));
       }},
      {"DeleteRoute",
       "DELETE",
       "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes/{route_id}",
       {{"network_id", "n"}, {"route_id", "r"}, {"stack_id", "s"}},
       "",
       nullptr,
       204,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = virtual_private_cloud::NewDeleteRouteParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithRouteID("r")
                      .WithStackID("s");
         return CodeOf(q.VirtualPrivateCloud->DeleteRoute(&p, nullptr, {}));
       }},
      {"GetRoute",
       "GET",
       "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes/{route_id}",
       {{"network_id", "n"}, {"route_id", "r"}, {"stack_id", "s"}},
       "",
       nullptr,
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = virtual_private_cloud::NewGetRouteParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithRouteID("r")
                      .WithStackID("s");
         return CodeOf(q.VirtualPrivateCloud->GetRoute(&p, nullptr, {}));
       }},
      {"GetRoutes",
       "GET",
       "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes",
       {{"network_id", "n"}, {"stack_id", "s"}},
       kPageQuery,
       nullptr,
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = virtual_private_cloud::NewGetRoutesParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithStackID("s");
         return CodeOf(q.VirtualPrivateCloud->GetRoutes(&Paged(p), nullptr, {}));
       }},
      {"UpdateRoute",
       "PUT",
       "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes/{route_id}",
       {{"network_id", "n"}, {"route_id", "r"}, {"stack_id", "s"}},
       "",
       R"({"route":{"destinationPrefixes":null,"gatewaySelectors":null,"name":"a<b","statuses":null}})",
       200,
       [](const QuorlaneNetworking& q, const base::ContextPtr& ctx) {
         auto p = virtual_private_cloud::NewUpdateRouteParams()
                      .WithContext(ctx)
                      .WithNetworkID("n")
                      .WithRouteID("r")
                      .WithStackID("s")
                      .WithBody(Route<ipam_models::NetworkUpdateRouteRequest>());
         return CodeOf(q.VirtualPrivateCloud->UpdateRoute(&p, nullptr, {}));
       }},
  };
  return *kCases;
}

// Each test gets a new fixture, so recorded requests do not carry over from one test to the next.
// The members are initialised in declaration order, and transport_ has to stay ahead of client_,
// which is built from it.
class OperationsTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingTransport> transport_ = std::make_shared<RecordingTransport>();
  QuorlaneNetworkingPtr client_ = New(transport_, nullptr);
  // A context of the fixture's own, rather than the plain background one, lets ExpectSubmitted
  // tell that the very context given to the parameters reached the transport.
  base::ContextPtr ctx_ = base::Context::Background()->WithCancel();
};

// Shifts the first letter from upper to lower case by its distance from 'A': 'C' is 67, and 67 -
// 65 + 97 = 99, which is 'c'. The string must begin with an ASCII capital, as every id in the
// table does.
std::string LowerFirst(std::string s) {
  s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// Each row goes through three stages on the same transport: its success status, other 2xx
// statuses, then error statuses. Answer() is called before each call to set what the transport
// replies next.
TEST_F(OperationsTest, EveryOperationsDescriptorRequestAndResponses) {
  // Five operations each for policies, networks, subnets and routes. The count has to be raised
  // when an operation gets a row, and it catches a row that is lost, which the loop alone would
  // not notice.
  ASSERT_EQ(Operations().size(), 20u);
  for (const OperationCase& c : Operations()) {
    // Adds the operation's id to each failure message in this pass of the loop, since all rows
    // share the same assertions.
    SCOPED_TRACE(c.id);
    // A 204 success is answered without reading the body.
    transport_->Answer(c.success, c.success == 204 ? "not read" : "{}");
    auto code = c.call(*client_, ctx_);
    ASSERT_TRUE(code.ok()) << base::ErrorText(code.error());
    EXPECT_EQ(*code, c.success);

    // Compares the recorded request with the row while the success call is still the latest one;
    // the calls below submit again.
    ExpectSubmitted(*transport_, c, ctx_);

    // Another 2xx status is no success of this operation.
    for (const int other : {c.success == 204 ? 200 : 204, 201, 299}) {
      // A delete tries 200, 201 and 299; the other operations try 204, 201 and 299. The first
      // value is thus the success status of the other kind of operation.
      transport_->Answer(other, "{}");
      code = c.call(*client_, ctx_);
      ASSERT_FALSE(code.ok()) << other;
      auto unexpected = base::As<openapi::UnexpectedSuccessError>(code.error());
      ASSERT_NE(unexpected, nullptr) << base::ErrorText(code.error());
      EXPECT_EQ(unexpected->code(), other);
      // The error does carry the status in code(), but it is not a StatusCoder, so callers that
      // look for Code() do not find one here.
      EXPECT_EQ(base::As<base::StatusCoder>(code.error()), nullptr);
      // The text includes the default response's payload decoded from "{}", whose unset details
      // are printed as null. For 299 it reads "(status 299)" followed by that payload.
      EXPECT_EQ(base::ErrorText(code.error()),
                base::Sprintf("unexpected success response: content available as default "
                              "response in error (status %d): {\"Payload\":{\"details\":null}}",
                              other));
    }

    // 401 and 500 are their typed errors, which answer no Code(); any other status is the
    // default error, which does.
    const std::string prefix = base::Sprintf("[%s %s]", c.method, c.pattern);
    // The printed form of the body answered below: code 5 and message "m" come from it, and the
    // list is empty because the body has no details. The two leading spaces are part of the
    // expected text.
    const std::string record = "  &{Code:5 detailsField:[] Message:m}";
    const struct {
      int status;
      std::string name;
    } kinds[] = {
        {401, LowerFirst(c.id) + "Unauthorized"}, {500, LowerFirst(c.id) + "InternalServerError"},
        {404, std::string(c.id) + " default"},    {409, std::string(c.id) + " default"},
        {302, std::string(c.id) + " default"},    {199, std::string(c.id) + " default"},
        {503, std::string(c.id) + " default"}};
    // The two typed errors print the id with a small first letter, as in
    // "createRouteUnauthorized", while the default keeps it as it is, as in "CreateRoute default".
    // The statuses 199 and 302 show that the default takes more than the 4xx and 5xx range.
    for (const auto& k : kinds) {
      transport_->Answer(k.status, R"({"code":5,"message":"m"})");
      code = c.call(*client_, ctx_);
      ASSERT_FALSE(code.ok()) << k.status;
      // For GetNetworks and 404 this gives "[GET /ipam/v1/stacks/{stack_id}/networks][404]
      // GetNetworks default  &{Code:5 detailsField:[] Message:m}". The pattern is printed with its
      // placeholders, not with the values sent.
      EXPECT_EQ(base::ErrorText(code.error()),
                base::Sprintf("%s[%d] %s%s", prefix, k.status, k.name, record));
      auto coder = base::As<base::StatusCoder>(code.error());
      if (k.status == 401 || k.status == 500) {
        EXPECT_EQ(coder, nullptr) << k.status;
      } else {
        ASSERT_NE(coder, nullptr) << k.status;
        // Code() is the HTTP status, such as 404, and not the code 5 held in the body's record.
        EXPECT_EQ(coder->Code(), k.status);
      }
    }
  }
}

TEST_F(OperationsTest, NoRecordSendsEmptyPathParametersAndTheDefaultTimeout) {
  transport_->Answer(200, "{}");
  // Passing null for the parameters makes the call use a new record, so the checks below show what
  // a request holds when nothing has been set.
  ASSERT_TRUE(client_->VirtualPrivateCloud->GetRoute(nullptr, nullptr, {}).ok());
  EXPECT_EQ(transport_->request().GetTimeout(), openapi::kDefaultTimeout);
  // Path parameters that were not set are still written, as empty strings, so all three keys are
  // present.
  EXPECT_EQ(
      transport_->request().GetPathParams(),
      (std::map<std::string, std::string>{{"network_id", ""}, {"route_id", ""}, {"stack_id", ""}}));
  // A record without a context hands the transport a null one; no background context is put in its
  // place.
  EXPECT_EQ(transport_->last().context, nullptr);
  EXPECT_EQ(transport_->body(), std::nullopt);

  // A create without a body sends none.
  transport_->Answer(200, "{}");
  // The new record's Body is a null pointer, and that means no body at all, not the text "null" or
  // an empty object.
  ASSERT_TRUE(client_->NetworkPolicies->CreateNetworkPolicy(nullptr, nullptr, {}).ok());
  EXPECT_EQ(transport_->body(), std::nullopt);
}

TEST_F(OperationsTest, PageKeysAreSentOnlyWhenSetAndNotEmpty) {
  // Covers three states at once: "after" is set but empty, "first" has a value, and "filter" and
  // "sort_by" are not set.
  auto p = virtual_private_cloud::NewGetNetworksParams()
               .WithStackID("s")
               .WithPageRequestAfter("")
               .WithPageRequestFirst("0");
  transport_->Answer(200, "{}");
  ASSERT_TRUE(client_->VirtualPrivateCloud->GetNetworks(p).ok());
  // Only "first" remains. Its value "0" is sent because the test is for an empty string, not for a
  // zero number, and stack_id is missing because it belongs to the path.
  EXPECT_EQ(http::EncodeValues(transport_->request().GetQueryParams()), "page_request.first=0");
}

TEST_F(OperationsTest, BodiesDecodeIntoTheirRecords) {
  // The two adjacent literals join into one JSON text. The family "x" is there beside "IPv4" to
  // show that decoding succeeds with it in the list.
  transport_->Answer(200, R"({"network":{"id":"n1","ipFamilies":["IPv4","x"],)"
                          R"("virtualNetworkIdentifier":7}})");
  // A default-constructed record is enough here, as the transport gives the prepared answer
  // whatever the path parameters hold.
  auto got = client_->VirtualPrivateCloud->GetNetwork(virtual_private_cloud::GetNetworkParams());
  ASSERT_TRUE(got.ok()) << base::ErrorText(got.error());
  ASSERT_TRUE((*got)->Payload->Network.has_value());
  EXPECT_EQ((*got)->Payload->Network->ID, "n1");
  EXPECT_EQ((*got)->Payload->Network->VirtualNetworkIdentifier, 7);

  // An empty body leaves the payload empty; an error body that does not decode replaces the
  // typed response.
  transport_->Answer(200, "");
  got = client_->VirtualPrivateCloud->GetNetwork(virtual_private_cloud::GetNetworkParams());
  ASSERT_TRUE(got.ok());
  // The payload object itself still exists after an empty body, so it can be dereferenced; only
  // its optional Network is unset.
  EXPECT_FALSE((*got)->Payload->Network.has_value());
  // This is well-formed JSON, but the detail's @type value is rejected while the record is
  // decoded. The caller then gets that decoding failure and cannot recognise the 500 by its typed
  // error.
  transport_->Answer(500, R"({"code":13,"details":[{"@type":"nope"}]})");
  got = client_->VirtualPrivateCloud->GetNetwork(virtual_private_cloud::GetNetworkParams());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(base::As<virtual_private_cloud::GetNetworkInternalServerError>(got.error()), nullptr);
  EXPECT_THAT(base::ErrorText(got.error()), HasSubstr("invalid @type value: \"nope\""));
  // An empty error body, by contrast, is accepted: the typed error is kept and its payload is a
  // record, not null.
  transport_->Answer(401, "");
  got = client_->VirtualPrivateCloud->GetNetwork(virtual_private_cloud::GetNetworkParams());
  ASSERT_FALSE(got.ok());
  auto unauthorized = base::As<virtual_private_cloud::GetNetworkUnauthorized>(got.error());
  ASSERT_NE(unauthorized, nullptr);
  ASSERT_NE(unauthorized->GetPayload(), nullptr);
  // Only the beginning is compared, up to the opening of the printed record, because what an empty
  // record prints is not the point here.
  EXPECT_THAT(base::ErrorText(got.error()),
              StartsWith("[GET /ipam/v1/stacks/{stack_id}/networks/"
                         "{network_id}][401] getNetworkUnauthorized  &{"));
}

TEST(QuorlaneNetworking, NewSharesOneTransportAndRegistry) {
  auto transport = std::make_shared<RecordingTransport>();
  // The services keep the address of this registry, so it has to outlive them. Being declared
  // before q, it is destroyed after it.
  const openapi::FormatRegistry formats;
  auto q = New(transport, &formats);
  EXPECT_EQ(q->Transport, transport);
  // The casts bring two different service pointers to their common base, since the elements of the
  // braced list must share one type.
  for (const openapi::ServiceInterface* s :
       {static_cast<const openapi::ServiceInterface*>(q->NetworkPolicies.get()),
        static_cast<const openapi::ServiceInterface*>(q->VirtualPrivateCloud.get())}) {
    ASSERT_NE(s, nullptr);
  }
  // Going down to the concrete classes gives access to transport() and formats(), and gives null
  // if New built some other implementation.
  auto* policies = dynamic_cast<network_policies::Client*>(q->NetworkPolicies.get());
  auto* vpc = dynamic_cast<virtual_private_cloud::Client*>(q->VirtualPrivateCloud.get());
  ASSERT_TRUE(policies && vpc);
  EXPECT_EQ(policies->transport(), transport);
  EXPECT_EQ(vpc->transport(), transport);
  // Addresses are compared, which shows that both services use the caller's registry itself and
  // not a copy.
  EXPECT_EQ(policies->formats(), &formats);
  EXPECT_EQ(vpc->formats(), &formats);
  // With a null registry the services fall back to the shared default. The temporary root client
  // lives until the end of this full expression, so the service is still there when formats() is
  // read.
  EXPECT_EQ(dynamic_cast<virtual_private_cloud::Client*>(
                New(transport, nullptr)->VirtualPrivateCloud.get())
                ->formats(),
            &openapi::FormatRegistry::Default());

  auto other = std::make_shared<RecordingTransport>();
  // Replacing the transport on the root reaches the services already built: the pointers taken
  // earlier stay in use below and report the new transport.
  q->SetTransport(other);
  EXPECT_EQ(q->Transport, other);
  EXPECT_EQ(policies->transport(), other);
  EXPECT_EQ(vpc->transport(), other);
}

TEST(QuorlaneNetworking, ARuntimeOfItsOwnAndTheDefaultRoot) {
  const TransportConfig config = DefaultTransportConfig();
  EXPECT_EQ(config.Host, kDefaultHost);
  EXPECT_EQ(config.BasePath, "/");
  EXPECT_EQ(config.Schemes, std::vector<std::string>{"https"});
  // Without a transport given, the root client builds one, and the cast shows it to be an
  // openapi::Runtime. No request is sent in this test.
  auto q = NewHTTPClient(nullptr);
  ASSERT_NE(std::dynamic_pointer_cast<openapi::Runtime>(q->Transport), nullptr);
  // Comparing the addresses shows that Default() returns a reference to one and the same object on
  // both calls, not a new client each time.
  EXPECT_EQ(&Default(), &Default());
  EXPECT_NE(Default(), nullptr);
}

}  // namespace
}  // namespace veltorune::ipam_client
