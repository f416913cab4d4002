/*
 * Obtains OAuth 2.0 access tokens and puts them on outgoing HTTP requests. BearerTransport asks
 * its token source before a request goes on to the base transport, and a token error stops the
 * request there. Sources can be stacked: the client credentials source posts to the token endpoint
 * whenever it is asked, and the reusing source around it keeps the token while it is valid and
 * lets concurrent callers share one fetch. Only that reusing source holds state that changes,
 * guarded by a mutex.
 */
#include "oauth2/oauth2.h"

#include <climits>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/format.h"
#include "json/json.h"

namespace veltorune::oauth2 {
namespace {

// How often a caller that waits for another's fetch looks at its own context.
constexpr auto kWaitPoll = std::chrono::milliseconds(10);

// Hands out the same token at each call, without looking at its expiry.
class Static : public TokenSource {
 public:
  explicit Static(Token t) : token_(std::move(t)) {}
  base::Result<Token> GetToken(const base::ContextPtr&) override { return token_; }

 private:
  Token token_;
};

// The outcome of one fetch, shared by every caller that waited for it.
struct Fetch {
  // Both fields are written and read under the mutex of the State that runs the fetch.
  bool done = false;
  base::ErrorPtr error;
};

// At most one fetch is in flight. A failure reaches the callers that waited for it but is not
// kept: the next call starts a new fetch.
class Reuse : public TokenSource {
 public:
  Reuse(TokenSourcePtr source, base::ContextPtr ctx)
      : state_(std::make_shared<State>(std::move(source), std::move(ctx))) {}

  base::Result<Token> GetToken(const base::ContextPtr& ctx) override {
    State& s = *state_;
    std::unique_lock lock(s.mu);
    if (s.token && s.token->Valid()) return *s.token;
    if (!s.current) {
      s.current = std::make_shared<Fetch>();
      // The fetch runs on its own thread so that no caller's end cuts it short.
      try {
        // The thread holds its own reference to the state, so the state outlives this object if
        // the source is dropped during a fetch.
        std::thread([state = state_, fetch = s.current] { state->Run(fetch); }).detach();
      } catch (const std::system_error& e) {
        // Without the reset, later callers would wait for a fetch that no thread is running.
        s.current.reset();
        return base::Errorf("oauth2: cannot start a token fetch: %s", e.what());
      }
    }
    // A copy of the pointer is needed because Run clears current when it finishes, while the
    // waiters still have to read their outcome.
    const std::shared_ptr<Fetch> fetch = s.current;
    while (!fetch->done) {
      // Without a context there is nothing to poll for, so the wait lasts until the fetch is done.
      if (!ctx) {
        s.cv.wait(lock);
        continue;
      }
      // Ends the wait for this caller alone; the fetch goes on and its token serves later calls.
      // The end of a context does not signal cv, hence the timed wait below.
      if (auto err = ctx->Err()) return err;
      s.cv.wait_for(lock, kWaitPoll);
    }
    if (fetch->error) return fetch->error;
    // Run stores the token before it sets done, and a later failure leaves it in place, so it is
    // present here. It is returned without another Valid check: a token that is already close to
    // expiry still goes to those who waited, and the next call fetches again.
    return *s.token;
  }

 private:
  struct State {
    // The fetch uses this context, not that of the caller that set it off; null stands for the
    // background context.
    State(TokenSourcePtr src, base::ContextPtr c)
        : source(std::move(src)), ctx(c ? std::move(c) : base::Context::Background()) {}

    void Run(const std::shared_ptr<Fetch>& fetch) {
      // Called without the lock, so that other callers can join the wait or give up while the
      // request runs.
      auto got = source->GetToken(ctx);
      {
        std::lock_guard lock(mu);
        if (got.ok()) {
          token = std::move(*got);
        } else {
          fetch->error = got.error();
        }
        // Outcome, done and current change under one lock, so no caller can see a finished fetch
        // as still in flight.
        fetch->done = true;
        current.reset();
      }
      cv.notify_all();
    }

    const TokenSourcePtr source;
    const base::ContextPtr ctx;
    std::mutex mu;
    std::condition_variable cv;
    std::optional<Token> token;      // guarded by mu
    std::shared_ptr<Fetch> current;  // the fetch in flight, guarded by mu
  };

  std::shared_ptr<State> state_;
};

// The view points to a literal or into t, so t must outlive it. An empty type and any casing of
// "bearer" give "Bearer"; other types stay as the server sent them.
std::string_view TypeOf(const Token& t) {
  if (t.token_type.empty() || http::EqualFold(t.token_type, "bearer")) return "Bearer";
  return t.token_type;
}

// Absent and null both read as an empty string; another kind is an error.
base::Result<std::string> StringMember(const json::Value& v, std::string_view key) {
  const json::Value* m = v.Find(key);
  if (m == nullptr || m->is_null()) return std::string();
  if (!m->is_string()) return base::Errorf("oauth2: %s in the token response is not a string", key);
  return m->string_value();
}

// expires_in: a number of seconds, or a text holding one; absent or 0 means no expiry.
base::Result<int64_t> ExpiresIn(const json::Value& v) {
  const json::Value* m = v.Find("expires_in");
  if (m == nullptr || m->is_null()) return int64_t{0};
  if (!m->is_number() && !m->is_string()) {
    return base::NewError("oauth2: expires_in in the token response is not a number");
  }
  // Takes 3600 and "3600" alike; a fraction or an exponent, as in 3600.5, is an error.
  auto n = json::ParseInt64(m->is_number() ? m->number_text() : m->string_value());
  if (!n.ok()) return base::Errorf("oauth2: expires_in in the token response: %w", n.error());
  // Caps the count at 2147483647 seconds, about 68 years, to keep a huge number out of the time
  // arithmetic. A negative count passes and gives an expiry already in the past.
  return std::min<int64_t>(*n, INT32_MAX);
}

base::Result<Token> ParseTokenResponse(const std::string& body) {
  auto parsed = json::Parse(body);
  if (!parsed.ok()) return base::Errorf("oauth2: cannot parse token response: %w", parsed.error());
  const json::Value& v = *parsed;
  if (!v.is_object()) return base::NewError("oauth2: the token response is not a JSON object");
  Token t;
  // Pairs each member name with the field it fills; the first one of a wrong kind ends the parse.
  for (auto [key, field] :
       {std::pair{"access_token", &t.access_token}, std::pair{"token_type", &t.token_type},
        std::pair{"refresh_token", &t.refresh_token}}) {
    auto s = StringMember(v, key);
    if (!s.ok()) return s.error();
    *field = std::move(*s);
  }
  auto expires = ExpiresIn(v);
  if (!expires.ok()) return expires.error();
  // With no lifetime given, expiry stays unset, which Valid takes as never expiring.
  if (*expires != 0) t.expiry = base::Clock::now() + std::chrono::seconds(*expires);
  if (t.access_token.empty()) return base::NewError("oauth2: server response missing access_token");
  return t;
}

// Keeps no token: each GetToken is a new request. Both members are const, so calls share no
// changing state of this class.
class ClientCredentials : public TokenSource {
 public:
  ClientCredentials(ClientCredentialsConfig config, http::ClientPtr client)
      : config_(std::move(config)), client_(std::move(client)) {}

  base::Result<Token> GetToken(const base::ContextPtr& ctx) override {
    auto url = http::ParseUrl(config_.token_url);
    if (!url.ok()) return base::Errorf("oauth2: token URL: %w", url.error());
    http::Request req;
    req.method = "POST";
    req.url = std::move(*url);
    req.context = ctx;
    req.header.Set("Content-Type", "application/x-www-form-urlencoded");
    http::Values form = {{"grant_type", {"client_credentials"}}};
    // Empty credentials are left out of the form instead of being sent as empty fields.
    if (!config_.client_id.empty()) form["client_id"] = {config_.client_id};
    if (!config_.client_secret.empty()) form["client_secret"] = {config_.client_secret};
    req.body = http::EncodeValues(form);
    auto resp = client_->Do(std::move(req));
    if (!resp.ok()) return base::Errorf("oauth2: cannot fetch token: %w", resp.error());
    if (resp->status_code < 200 || resp->status_code > 299) {
      // An answer outside 200 to 299 keeps the full response in the error, so callers can look at
      // its status and body.
      return base::ErrorPtr(std::make_shared<RetrieveError>(std::move(*resp)));
    }
    return ParseTokenResponse(resp->body);
  }

 private:
  const ClientCredentialsConfig config_;
  const http::ClientPtr client_;
};

}  // namespace

std::string Token::Type() const { return std::string(TypeOf(*this)); }

bool Token::Valid(base::Clock::time_point now) const {
  if (access_token.empty()) return false;
  // The token stops counting kExpiryDelta before its real expiry, which leaves time to use it. At
  // exactly expiry minus the delta it is still valid.
  return !expiry || !(*expiry - kExpiryDelta < now);
}

TokenSourcePtr StaticTokenSource(Token token) { return std::make_shared<Static>(std::move(token)); }

TokenSourcePtr ReuseTokenSource(TokenSourcePtr source, base::ContextPtr fetch_context) {
  return std::make_shared<Reuse>(std::move(source), std::move(fetch_context));
}

TokenSourcePtr ClientCredentialsTokenSource(ClientCredentialsConfig config,
                                            http::ClientPtr client) {
  // The token request timeout applies only to this default client; a client passed in is used as
  // it is.
  if (!client) client = std::make_shared<http::Client>(nullptr, kTokenRequestTimeout);
  return std::make_shared<ClientCredentials>(std::move(config), std::move(client));
}

RetrieveError::RetrieveError(http::Response response) : response_(std::move(response)) {
  // Falls back to the bare number, such as 503, when the response has no status text.
  const std::string status =
      response_.status.empty() ? std::to_string(response_.status_code) : response_.status;
  set_message(
      base::Sprintf("oauth2: cannot fetch token: %s\nResponse: %s", status, response_.body));
  // Best effort: a body that is not a JSON object, or a member that is not a string, leaves the
  // code and description unset, while the message carries the body either way.
  if (auto v = json::Parse(response_.body); v.ok() && v->is_object()) {
    if (auto code = StringMember(*v, "error"); code.ok()) error_code_ = std::move(*code);
    if (auto d = StringMember(*v, "error_description"); d.ok()) error_description_ = std::move(*d);
  }
}

BearerTransport::BearerTransport(TokenSourcePtr source, http::TransportPtr base)
    : source_(std::move(source)), base_(base ? std::move(base) : http::DefaultTransport()) {}

base::Result<http::Response> BearerTransport::RoundTripInPlace(http::Request& request) {
  // Passing the request's own context lets a cancelled request stop waiting for its token.
  auto token = source_->GetToken(request.context);
  if (!token.ok()) return token.error();
  // Built in one allocation: the type, a blank and the token.
  const std::string_view type = TypeOf(*token);
  std::string value;
  value.reserve(type.size() + 1 + token->access_token.size());
  value.append(type).append(1, ' ').append(token->access_token);
  request.header.Set("Authorization", std::move(value));
  return base_->RoundTripInPlace(request);
}

// Adds no caching of its own: the source is asked on each round trip, so wrap it with
// ReuseTokenSource to keep tokens between requests.
http::ClientPtr NewClient(TokenSourcePtr source, http::TransportPtr base) {
  return std::make_shared<http::Client>(
      std::make_shared<BearerTransport>(std::move(source), std::move(base)));
}

}  // namespace veltorune::oauth2
