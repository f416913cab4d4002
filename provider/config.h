// The provider's configured state and how it is built. configureProvider reads the settings
// into a Config and runs Config::LoadAndValidate: the checks of the settings in their order
// (each failure one text, reported as "unable to validate configuration: <text>"), then the
// token source (a fixed access token, or the client-credentials grant against
// https://<host>/identity/v1/oauth2/token), the one HTTP client (60-second limit; User-Agent,
// logging with secrets masked, bearer token, curl, outermost first) and the one OpenAPI runtime
// on https://<host>/ that the API root clients share. Nothing is sent while configuring: the
// first API request fetches the first token. A Config is written once and then only read, by
// any number of resource callbacks at once.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "api/ipam/ipam_client/quorlane_networking_client.h"
#include "api/workload/workload_client/quorlane_client.h"
#include "base/context.h"
#include "base/result.h"
#include "http/http.h"
#include "oauth2/oauth2.h"
#include "sdk/diag.h"
#include "sdk/resource_data.h"
#include "sdk/schema.h"

namespace veltorune::provider {

struct Config {
  std::string StackID;
  // The credential settings as configured: a value, or the path of a file that holds it.
  std::string ClientID;
  std::string ClientSecret;
  std::string AccessToken;
  // The base_url setting; after the checks, its host (and ":port" when it names one).
  std::string BaseURL;

  http::ClientPtr client;
  // The API root clients, each over the one runtime that LoadAndValidate makes with the default
  // format registry. The object storage one (objectStorage) joins here when its client lands.
  workload_client::QuorlanePtr quorlane;
  ipam_client::QuorlaneNetworkingPtr quorlaneNetworking;

  // Completes the Config in place, or says which setting is wrong.
  base::Status LoadAndValidate(const base::ContextPtr& ctx, const std::string& terraformVersion);
  // The token source that the credential settings call for.
  base::Result<oauth2::TokenSourcePtr> getTokenSource(const base::ContextPtr& ctx) const;
};

// The configure callback's work: the Config as the provider's meta value, or no meta value and
// the one diagnostic "unable to validate configuration: <why>".
std::pair<sdk::Meta, sdk::diag::Diagnostics> configureProvider(const base::ContextPtr& ctx,
                                                               sdk::ResourceData& d,
                                                               const std::string& terraformVersion);

// The Config a resource callback was handed, or an error when the provider was not configured.
base::Result<std::shared_ptr<const Config>> ConfigFromMeta(const sdk::Meta& meta);

// What pathOrContentsRead found.
struct PathOrContents {
  std::string value;
  bool from_file = false;
  base::ErrorPtr error;
};

// A credential value or the path of a file holding it: "" stays ""; a leading "~" or "~/"
// stands for the home directory ($HOME, else the password database; "~user" is refused with
// "cannot expand user-specific home dir"); an existing path gives the file's bytes unchanged
// (a read error comes with what was read); anything else is the value as given.
PathOrContents pathOrContentsRead(const std::string& poc);

// The JSON members whose values the request log masks.
inline constexpr const char* kSecretBodyMembers[] = {"password", "secretValue", "email"};

}  // namespace veltorune::provider
