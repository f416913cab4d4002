// UserAgentTransport: the outermost step of the API request chain; it names Terraform's and the
// provider's versions in the User-Agent header of every request it forwards. kProviderVersion
// is the provider's version text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "http/http.h"

namespace veltorune::provider {

inline constexpr std::string_view kProviderVersion = "dev";

class UserAgentTransport : public http::HeaderTransport {
 public:
  UserAgentTransport(std::string terraformVersion, http::TransportPtr parent);

  // Forwards the request with its User-Agent (any earlier value replaced) set to
  // "HashiCorp Terraform/<version> (+https://www.terraform.io)
  // terraform-provider-veltorune/<provider version> (+<registry page>)".
  base::Result<http::Response> RoundTripInPlace(http::Request& request) override;

  const std::string& terraformVersion() const { return terraformVersion_; }
  const http::TransportPtr& parent() const { return parent_; }
  // The header's text.
  const std::string& UserAgent() const { return userAgent_; }

 private:
  std::string terraformVersion_;
  http::TransportPtr parent_;
  std::string userAgent_;
};

// Null `parent` means http::DefaultTransport().
std::shared_ptr<UserAgentTransport> NewUserAgentTransport(http::TransportPtr parent,
                                                          std::string terraformVersion);

}  // namespace veltorune::provider
