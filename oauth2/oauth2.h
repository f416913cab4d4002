// OAuth2 client side: Token, token sources (a fixed token; the client-credentials grant; the
// reuse wrapper that keeps a token until ten seconds before it expires, runs one fetch at a
// time and lets concurrent callers wait for it, each up to its own context's end), the bearer
// transport that adds "Authorization: <type> <token>", and RetrieveError, the refusal of the
// token endpoint that carries its HTTP response. Token requests go through their own client
// (60-second limit, never logged).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "http/escape.h"
#include "http/http.h"

namespace veltorune::oauth2 {

// A token counts as expired this long before the expiry its endpoint gave.
inline constexpr auto kExpiryDelta = std::chrono::seconds(10);
// The bound on one token request.
inline constexpr auto kTokenRequestTimeout = std::chrono::seconds(60);

struct Token {
  std::string access_token{};
  std::string token_type{};
  std::string refresh_token{};
  std::optional<base::Clock::time_point> expiry{};  // none: never expires

  // "Bearer" for an empty type and for "bearer" in any letter case; any other type as given.
  std::string Type() const;
  // An access token that has not expired at `now`.
  bool Valid(base::Clock::time_point now = base::Clock::now()) const;
};

class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // A token, or why there is none. `ctx` (may be null) bounds how long the caller waits.
  virtual base::Result<Token> GetToken(const base::ContextPtr& ctx) = 0;
};
using TokenSourcePtr = std::shared_ptr<TokenSource>;

// Always gives `token`.
TokenSourcePtr StaticTokenSource(Token token);

// Keeps the last token of `source` and asks for a new one only when it is no longer valid.
// One fetch runs at a time, under `fetch_context` (background when null), not under a caller's
// context: a caller that gives up does not end the fetch the others wait for. A failed fetch is
// the answer of every caller that waited for it; the next call tries again.
TokenSourcePtr ReuseTokenSource(TokenSourcePtr source, base::ContextPtr fetch_context = nullptr);

struct ClientCredentialsConfig {
  std::string client_id{};
  std::string client_secret{};
  std::string token_url{};
};

// The client-credentials grant with the credentials in the request body: each call POSTs the
// form grant_type=client_credentials, client_id, client_secret to the token URL and reads
// access_token, token_type, refresh_token and expires_in from the JSON answer. `client` sends
// the token requests; null means a client of its own over the default transport, bounded by
// kTokenRequestTimeout. Wrap it in ReuseTokenSource.
TokenSourcePtr ClientCredentialsTokenSource(ClientCredentialsConfig config,
                                            http::ClientPtr client = nullptr);

// The token endpoint answered with a status outside 200 to 299.
class RetrieveError : public base::Error {
 public:
  explicit RetrieveError(http::Response response);
  const http::Response& response() const { return response_; }
  int StatusCode() const { return response_.status_code; }
  // From a JSON error answer ("error", "error_description", "error_uri"), when present.
  const std::string& ErrorCode() const { return error_code_; }
  const std::string& ErrorDescription() const { return error_description_; }

 private:
  http::Response response_;
  std::string error_code_;
  std::string error_description_;
};

// Sends a copy of each request with "Authorization: <type> <token>" set from `source`; a token
// failure is returned as it is (the client wraps it as its request error). Null `base` means
// http::DefaultTransport().
class BearerTransport : public http::HeaderTransport {
 public:
  BearerTransport(TokenSourcePtr source, http::TransportPtr base = nullptr);
  base::Result<http::Response> RoundTripInPlace(http::Request& request) override;

  const TokenSourcePtr& source() const { return source_; }
  const http::TransportPtr& base() const { return base_; }

 private:
  TokenSourcePtr source_;
  http::TransportPtr base_;
};

// An HTTP client (no timeout of its own) whose transport is a BearerTransport over `base`.
http::ClientPtr NewClient(TokenSourcePtr source, http::TransportPtr base = nullptr);

}  // namespace veltorune::oauth2
