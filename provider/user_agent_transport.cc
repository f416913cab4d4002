/*
 * Identifies the caller on outgoing API requests. The header text is formatted once, when the
 * transport is built, and each round trip writes that same text into the request before handing it
 * to the parent transport.
 */
#include "provider/user_agent_transport.h"

#include <utility>

#include "base/format.h"

namespace veltorune::provider {
namespace {

constexpr std::string_view kTerraformSite = "https://www.terraform.io";
constexpr std::string_view kRegistryPage =
    "https://registry.terraform.io/providers/veltorune/veltorune";

}  // namespace

// The initializers run in the order the class declares its members: `userAgent_` reads the member
// `terraformVersion_`, already filled, because the parameter has been moved from.
UserAgentTransport::UserAgentTransport(std::string terraformVersion, http::TransportPtr parent)
    : terraformVersion_(std::move(terraformVersion)),
      parent_(parent ? std::move(parent) : http::DefaultTransport()),
      userAgent_(base::Sprintf("HashiCorp Terraform/%s (+%s) terraform-provider-veltorune/%s (+%s)",
                               terraformVersion_, kTerraformSite, kProviderVersion,
                               kRegistryPage)) {}

base::Result<http::Response> UserAgentTransport::RoundTripInPlace(http::Request& request) {
  // The caller's own request is changed, not a copy.
  request.header.Set("User-Agent", userAgent_);
  return parent_->RoundTripInPlace(request);
}

std::shared_ptr<UserAgentTransport> NewUserAgentTransport(http::TransportPtr parent,
                                                          std::string terraformVersion) {
  // The constructor takes these two in the opposite order.
  return std::make_shared<UserAgentTransport>(std::move(terraformVersion), std::move(parent));
}

}  // namespace veltorune::provider
