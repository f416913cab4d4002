/*
 * Serves the fake API and its control calls from one handler. Handle sends paths under /_fake/ to
 * Control and all others to ServeApi, which journals the request, applies a matching fault and
 * then routes it to the token endpoint or, after the bearer check, to the registered API routes.
 * Journal must run before Route, because it fills in the segments, query and request id that later
 * steps read. One mutex, mu_, guards the journal, faults, tokens and stored objects; stop_mu_
 * guards only the stop flag, so a delayed request does not hold up the others.
 */
#include "test/fake_api/fake_server.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdio>
#include <random>

#include "test/fake_api/wire.h"

namespace veltorune::fake_api {
namespace {

using nlohmann::json;

constexpr size_t kJournalLimit = 100000;
constexpr size_t kTokenLimit = 10000;
// Ten minutes, or 600000 ms. The message in ControlFaults spells the number out, so both must
// change together.
constexpr int64_t kMaxDelayMs = 10 * 60 * 1000;
constexpr const char* kMask = "***";

// Set when the handler produced a final answer of 400 or more, so that the error handler (which
// the HTTP library runs for every such status) leaves it alone. Both run on the same thread.
thread_local bool t_final_answer = false;

// The result is "vrt_" and 24 random bytes as two hex digits each, 52 characters in all. The
// buffer holds the two digits and the closing null.
std::string RandomToken() {
  std::random_device rd;
  std::string out = "vrt_";
  char buf[3];
  for (int i = 0; i < 24; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", rd() & 0xff);
    out += buf;
  }
  return out;
}

// Glob over a raw path: "*" matches within one segment, "**" matches across segments.
bool Glob(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  // This test has to come before the one for a single star; otherwise "**" would be read as two
  // stars that both stop at a slash.
  if (pattern.substr(0, 2) == "**") {
    // The bound is inclusive so that the stars can also match nothing or all of the remaining
    // text.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (Glob(pattern.substr(2), text.substr(i))) return true;
    }
    return false;
  }
  if (pattern[0] == '*') {
    for (size_t i = 0; i <= text.size(); ++i) {
      if (Glob(pattern.substr(1), text.substr(i))) return true;
      if (i < text.size() && text[i] == '/') break;
    }
    return false;
  }
  return !text.empty() && pattern[0] == text[0] && Glob(pattern.substr(1), text.substr(1));
}

std::string MaskHeader(const std::string& name, const std::string& value) {
  if (EqualsFold(name, "Authorization") || EqualsFold(name, "Proxy-Authorization")) {
    // Keeps the scheme, so the journal still shows "Bearer ***". A value without a space might be
    // all credential and is masked whole.
    auto space = value.find(' ');
    return space == std::string::npos ? kMask : value.substr(0, space) + " " + kMask;
  }
  if (EqualsFold(name, "Cookie")) return kMask;
  return value;
}

// The token request's form with the client secret's value masked.
std::string MaskForm(const std::string& body) {
  std::string out;
  size_t start = 0;
  // The bound is inclusive so that an empty last pair is copied too: "a=1&" keeps its closing "&",
  // and the text differs from the original only in the masked value.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(start, end - start);
    size_t eq = pair.find('=');
    // The name is decoded before it is compared, so "client%5Fsecret" is masked as well. The pair
    // itself is copied in its raw form.
    auto key = PercentDecode(pair.substr(0, eq), true);
    if (key && *key == "client_secret" && eq != std::string::npos) {
      pair = pair.substr(0, eq + 1) + kMask;
    }
    out += (start == 0 ? "" : "&") + pair;
    start = end + 1;
  }
  return out;
}

// Compares the split segments, which are empty until Journal has filled them, so it gives false
// for any request before that.
bool IsTokenPath(const ApiRequest& req) {
  return req.segments == std::vector<std::string>{"identity", "v1", "oauth2", "token"};
}

// The token endpoint reports errors in OAuth's own form, not in the status record that the rest of
// the API uses.
json OAuthError(const char* error, const std::string& description) {
  return {{"error", error}, {"error_description", description}};
}

// Has three outcomes: the fallback for a missing or null member, the value for an integer, and
// nothing for any other type. 1.0 counts as another type, since JSON keeps it as a floating-point
// number.
std::optional<int64_t> IntMember(const json& body, const char* key, int64_t fallback) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

}  // namespace

FakeServer::FakeServer(ServerOptions options) : options_(std::move(options)) {
  workload_api_.Register(router_);
  network_api_.Register(router_);
}

void FakeServer::Attach(httplib::Server& server) {
  // Every method and path leads to the same handler, because the routing is done by this class and
  // not by the HTTP library.
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);
  // A request without Content-Length or Transfer-Encoding has an empty body. The HTTP library
  // would wait for the connection to end instead, so such requests are answered before it reads.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    bool may_have_body = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
    if (!may_have_body || req.has_header("Content-Length") || req.has_header("Transfer-Encoding")) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    Handle(req, res);
    // Handled stops the library from reading a body and from calling the route handler, so the
    // request goes through Handle only once.
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& req, httplib::Response& res) {
        // A set flag means that the answer is complete. Otherwise the library made the status
        // itself and the body is still to be written.
        if (t_final_answer) {
          // The flag is used up here, so that a later error raised by the library on this thread
          // is not taken for a finished answer.
          t_final_answer = false;
          return httplib::Server::HandlerResponse::Unhandled;
        }
        HandleHttpError(req, res);
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(StatusRecordBody(500, "internal error of the fake API", ""),
                        "application/json");
        // The error handler runs after this one for the 500; without the flag it would write its
        // own body over this one.
        t_final_answer = true;
      });
}

// Returns true once a stop was requested and false on timeout. The predicate is checked before
// waiting, so a Stop that came earlier is not lost.
bool FakeServer::WaitForStopRequest(std::chrono::milliseconds timeout) {
  std::unique_lock lock(stop_mu_);
  return stop_cv_.wait_for(lock, timeout, [this] { return stop_requested_; });
}

// Wakes the thread in WaitForStopRequest and every request that is sleeping for a fault. Nothing
// here clears the flag, so later sleeps end at once.
void FakeServer::Stop() {
  std::lock_guard lock(stop_mu_);
  stop_requested_ = true;
  stop_cv_.notify_all();
}

// Returns true if the whole delay went by and false if a stop cut it short.
bool FakeServer::Sleep(std::chrono::milliseconds delay) {
  std::unique_lock lock(stop_mu_);
  return !stop_cv_.wait_for(lock, delay, [this] { return stop_requested_; });
}

void FakeServer::HandleHttpError(const httplib::Request&, httplib::Response& res) {
  // Requests that the HTTP library itself refused (unreadable, too large) reach no handler.
  const char* message = "the request could not be read";
  switch (res.status) {
    case 404:
      message = "Not Found";
      break;
    case 405:
      message = "Method Not Allowed";
      break;
    case 413:
      message = "request body too large";
      break;
    case 414:
      message = "request URI too long";
      break;
    default:
      break;
  }
  // The status stays as the library set it; only the body is added. There is no request id to
  // report, since such a request was never journaled.
  res.set_content(StatusRecordBody(res.status, message, ""), "application/json");
}

void FakeServer::Handle(const httplib::Request& http, httplib::Response& res) {
  // The same thread serves one request after another, so a flag left over from an earlier one has
  // to be cleared first.
  t_final_answer = false;
  ApiRequest req;
  Reply reply;
  try {
    req.method = http.method;
    std::string_view target = http.target;
    size_t q = target.find('?');
    // Without a query, q is npos and the whole target is the path. It is kept undecoded, and both
    // the fault patterns and the journal work on this raw form.
    req.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) req.raw_query = std::string(target.substr(q + 1));
    for (const auto& [k, v] : http.headers) {
      // The HTTP library adds the connection's addresses as headers; they are not the client's.
      if (k == "LOCAL_ADDR" || k == "LOCAL_PORT" || k == "REMOTE_ADDR" || k == "REMOTE_PORT")
        continue;
      req.headers.emplace_back(k, v);
    }
    req.connection = http.remote_port;
    req.body = http.body;
    // Control calls are neither journaled nor open to faults, so a fault on "**" cannot block the
    // request that removes it.
    if (req.path.rfind("/_fake/", 0) == 0) {
      reply = Control(req);
    } else {
      reply = ServeApi(req);
    }
  } catch (const std::exception& e) {
    reply = ErrorReply(req, 500, std::string("internal error of the fake API: ") + e.what());
  } catch (...) {
    reply = ErrorReply(req, 500, "internal error of the fake API");
  }

  if (reply.drop) {
    // Shut the socket under the TLS layer: the client sees the connection end without an answer.
    if (http.ssl != nullptr) ::shutdown(SSL_get_fd(http.ssl), SHUT_RDWR);
    // The socket is already shut, so the client does not see this status; it only lets the library
    // finish. The socket is shut down and not closed here because the descriptor belongs to the
    // library.
    res.status = 500;
    res.set_header("Connection", "close");
    t_final_answer = true;
    return;
  }
  res.status = reply.status;
  for (const auto& [k, v] : reply.headers) res.set_header(k, v);
  if (!req.request_id.empty()) res.set_header("X-Request-Id", req.request_id);
  // Answers with 204 or 304 must not have a body. For others, a content type alone is enough to
  // set an empty one.
  if (reply.status != 204 && reply.status != 304 &&
      (!reply.body.empty() || !reply.content_type.empty())) {
    res.set_content(reply.body, reply.content_type);
  }
  if (reply.status >= 400) t_final_answer = true;
  if (options_.verbose) {
    std::fprintf(stderr, "fake-api: %s %s -> %d\n", req.method.c_str(), http.target.c_str(),
                 reply.status);
  }
}

Reply FakeServer::ServeApi(ApiRequest& req) {
  // The entry is written before any fault acts, so dropped and delayed requests show up too, with
  // status 0 until the outcome is known.
  int64_t seq = Journal(req);
  std::optional<Fault> fault = TakeFault(req);
  if (fault) {
    // The sleep happens without mu_, so other requests go on during the delay.
    if (fault->delay_ms > 0 && !Sleep(std::chrono::milliseconds(fault->delay_ms))) {
      fault->drop = true;  // stopping: end the request rather than answer late
    }
    // A fault with only a delay does not end here: the request goes on to its real answer, and the
    // fault's id is journaled with it.
    if (fault->drop || fault->status != 0) {
      Reply r;
      r.drop = fault->drop;
      r.status = fault->drop ? 0 : fault->status;
      r.headers = fault->headers;
      r.content_type = fault->content_type;
      r.body = fault->body ? *fault->body
                           : StatusRecordBody(fault->status, "injected fault", req.request_id);
      // A dropped request is journaled with status 0, since no answer was sent.
      SetJournalStatus(seq, r.status, fault->id);
      return r;
    }
  }
  Reply reply = Route(req);
  SetJournalStatus(seq, reply.status, fault ? fault->id : 0);
  return reply;
}

Reply FakeServer::Route(const ApiRequest& req) {
  // Journal leaves the segments empty when the path cannot be split, so this one test covers every
  // malformed path.
  if (req.segments.empty()) {
    return ErrorReply(req, 400, "the request path is not well formed",
                      {{"path", "broken escape, dot segment or text that is not UTF-8"}});
  }
  // Token takes mu_ itself, so it must be called before the lock below.
  if (IsTokenPath(req)) return Token(req);
  if (req.segments[0] == "workload" || req.segments[0] == "ipam") {
    // The lock is held until the reply is ready, so API calls run one at a time and route handlers
    // see a stable store.
    std::lock_guard lock(mu_);
    // The bearer check comes first: an unknown path under these prefixes gives 401 without a valid
    // token and 404 with one.
    if (auto refused = CheckBearer(req)) return *refused;
    if (auto reply = router_.Dispatch(req)) return *reply;
  }
  return ErrorReply(req, 404, "Not Found");
}

Reply FakeServer::Token(const ApiRequest& req) {
  if (req.method != "POST") {
    Reply r = JsonReply(405, OAuthError("invalid_request", "the token endpoint takes POST"));
    r.headers.emplace_back("Allow", "POST");
    return r;
  }
  auto type = req.Header("Content-Type").value_or("");
  if (!IsMediaType(type, "application/x-www-form-urlencoded")) {
    return JsonReply(
        400, OAuthError("invalid_request", "the body must be application/x-www-form-urlencoded"));
  }
  auto form = ParseForm(req.body, true);
  if (!form) return JsonReply(400, OAuthError("invalid_request", "the form is not well formed"));
  std::map<std::string, std::string> params;
  for (const auto& [k, v] : *form) {
    // emplace does not overwrite, so a second value for the same name is noticed and refused
    // instead of being ignored.
    if (!params.emplace(k, v).second) {
      return JsonReply(400, OAuthError("invalid_request", "parameter " + k + " repeated"));
    }
  }
  auto grant = params.find("grant_type");
  if (grant == params.end()) {
    return JsonReply(400, OAuthError("invalid_request", "grant_type is required"));
  }
  if (grant->second != "client_credentials") {
    return JsonReply(400,
                     OAuthError("unsupported_grant_type", "only client_credentials is supported"));
  }
  if (req.Header("Authorization")) {
    return JsonReply(
        400, OAuthError("invalid_request", "client credentials are taken from the form body only"));
  }
  auto id = params.find("client_id");
  auto secret = params.find("client_secret");
  if (id == params.end() || id->second.empty() || secret == params.end()) {
    return JsonReply(400,
                     OAuthError("invalid_request", "client_id and client_secret are required"));
  }
  // With no client ID configured, every ID counts as unknown. An unknown ID gives 404 and a wrong
  // secret 401, so a test can tell them apart.
  if (options_.client_id.empty() || id->second != options_.client_id) {
    return JsonReply(404, OAuthError("invalid_client", "unknown client ID"));
  }
  if (secret->second != options_.client_secret) {
    return JsonReply(401, OAuthError("invalid_client", "invalid client secret"));
  }
  std::lock_guard lock(mu_);
  auto now = std::chrono::steady_clock::now();
  // Keeps the table within its limit. Expired tokens go first, and if that frees nothing, one
  // entry that is still valid is given up to make room.
  if (tokens_.size() >= kTokenLimit) {
    for (auto it = tokens_.begin(); it != tokens_.end();) {
      it = it->second.expiry && *it->second.expiry <= now ? tokens_.erase(it) : std::next(it);
    }
    if (tokens_.size() >= kTokenLimit) tokens_.erase(tokens_.begin());
  }
  std::string token = RandomToken();
  // The journal names a token by this number, so entries can be matched to tokens without showing
  // them.
  IssuedToken issued{++tokens_issued_, std::nullopt};
  json body = {{"access_token", token}, {"token_type", "Bearer"}};
  // With a lifetime of zero or less the token does not expire, and the answer leaves out
  // expires_in.
  if (options_.token_lifetime_seconds > 0) {
    issued.expiry = now + std::chrono::seconds(options_.token_lifetime_seconds);
    body["expires_in"] = options_.token_lifetime_seconds;
  }
  tokens_.emplace(token, issued);
  Reply r = JsonReply(200, body);
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("Pragma", "no-cache");
  return r;
}

// Sums up the authorization header in a short text that both the journal and CheckBearer use, for
// example "issued:3 expired" for the third token after its time. An empty text means that there
// was no header. It reads tokens_, so the caller must hold mu_.
std::string FakeServer::BearerKind(const ApiRequest& req) {
  auto auth = req.Header("Authorization");
  if (!auth) return "";
  auto space = auth->find(' ');
  if (!EqualsFold(auth->substr(0, space), "Bearer")) return "not bearer";
  // Skips any number of spaces after the scheme. If nothing follows, start is npos and the token
  // is empty, which ends as "unknown".
  size_t start = space == std::string::npos ? space : auth->find_first_not_of(' ', space);
  std::string token = start == std::string::npos ? "" : auth->substr(start);
  // The first test is needed because an empty token would otherwise equal an unset access token.
  if (!options_.access_token.empty() && token == options_.access_token) return "fixed";
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return "unknown";
  std::string kind = "issued:" + std::to_string(it->second.number);
  if (it->second.expiry && *it->second.expiry <= std::chrono::steady_clock::now()) {
    kind += " expired";
  }
  return kind;
}

// Returns nothing when the request may pass, which is the case for "fixed" and for an issued token
// that has not expired. The texts compared here must stay the same as those BearerKind returns.
std::optional<Reply> FakeServer::CheckBearer(const ApiRequest& req) {
  std::string kind = BearerKind(req);
  const char* message = nullptr;
  if (kind.empty()) {
    message = "missing bearer token";
  } else if (kind == "not bearer") {
    message = "authorization must use the Bearer scheme";
  } else if (kind == "unknown") {
    message = "invalid bearer token";
  } else if (kind.find("expired") != std::string::npos) {
    message = "bearer token has expired";
  }
  if (message == nullptr) return std::nullopt;
  Reply r = ErrorReply(req, 401, message);
  r.headers.emplace_back("WWW-Authenticate", "Bearer error=\"invalid_token\"");
  return r;
}

int64_t FakeServer::Journal(ApiRequest& req) {
  auto segments = SplitPath(req.path);
  // If the path or the query cannot be parsed, the member stays empty and the request is still
  // journaled.
  if (segments) req.segments = std::move(*segments);
  if (auto query = ParseForm(req.raw_query, true)) req.query = std::move(*query);
  json headers = json::array();
  for (const auto& [k, v] : req.headers) headers.push_back({k, MaskHeader(k, v)});
  json query = json::array();
  for (const auto& [k, v] : req.query) query.push_back({k, v});
  // This needs the segments set above; with them empty, the client secret would go into the
  // journal unmasked.
  std::string body = IsTokenPath(req) ? MaskForm(req.body) : req.body;

  std::lock_guard lock(mu_);
  // The number is taken and the entry appended under one lock, so numbers in the journal have no
  // gaps. SetJournalStatus depends on that.
  int64_t seq = next_seq_++;
  req.request_id = "req-" + std::to_string(seq);
  json entry = {{"seq", seq},
                {"request_id", req.request_id},
                {"method", req.method},
                {"path", req.path},
                {"query", req.raw_query},
                {"query_params", query},
                {"headers", headers},
                {"bearer", BearerKind(req)},
                {"connection", req.connection},
                {"status", 0},
                {"fault", 0}};
  // JSON text has to be UTF-8, so any other body is stored as base64 under a separate name.
  if (ValidUtf8(body)) {
    entry["body"] = body;
  } else {
    entry["body_base64"] = Base64Encode(body);
  }
  journal_.push_back(std::move(entry));
  if (journal_.size() > kJournalLimit) journal_.pop_front();
  return seq;
}

void FakeServer::SetJournalStatus(int64_t seq, int status, int64_t fault_id) {
  std::lock_guard lock(mu_);
  if (journal_.empty()) return;
  int64_t first = journal_.front()["seq"].get<int64_t>();
  // The entry may have been pushed out or cleared while the request was running, and then there is
  // nothing to update.
  if (seq < first || seq - first >= int64_t(journal_.size())) return;
  // Numbers are consecutive, so the distance from the oldest entry is the index: with 101 in
  // front, 105 is at index 4.
  json& entry = journal_[size_t(seq - first)];
  entry["status"] = status;
  entry["fault"] = fault_id;
}

// The first fault in the list that matches and has no skips left takes the request. An empty
// method matches any method. With skip 1 and count 2, the second and third matching requests are
// hit.
std::optional<FakeServer::Fault> FakeServer::TakeFault(const ApiRequest& req) {
  std::lock_guard lock(mu_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!it->method.empty() && it->method != req.method) continue;
    if (!Glob(it->path, req.path)) continue;
    if (it->skip > 0) {
      --it->skip;
      // A fault that skips a request does not shield it: a later fault in the list can still take
      // it.
      continue;
    }
    ++it->hits;
    // The copy is made before the erase, which destroys the original, and lets the caller use the
    // fault without the lock.
    Fault taken = *it;
    if (--it->count <= 0) faults_.erase(it);
    return taken;
  }
  return std::nullopt;
}

Reply FakeServer::Control(const ApiRequest& raw) {
  ApiRequest req = raw;
  auto segments = SplitPath(req.path);
  if (!segments || segments->size() < 2) return ErrorReply(req, 404, "Not Found");
  // What remains is either a control word or the segments of an API path, so
  // "/_fake/workload/v1/..." addresses the object stored under "/workload/v1/...".
  req.segments.assign(segments->begin() + 1, segments->end());  // without "_fake"
  if (auto query = ParseForm(req.raw_query, true)) req.query = std::move(*query);
  const std::string& what = req.segments[0];
  if (req.segments.size() == 1 && what == "health") return JsonReply(200, {{"status", "ok"}});
  if (req.segments.size() == 1 && what == "journal") return ControlJournal(req);
  if (req.segments.size() == 1 && what == "faults") return ControlFaults(req);
  if (req.segments.size() == 1 && what == "shutdown" && req.method == "POST") {
    // Stop only sets the flag and wakes the waiting threads, so this request still gets its
    // answer.
    Stop();
    return JsonReply(200, {{"status", "stopping"}});
  }
  return ControlObject(req, req.segments);
}

Reply FakeServer::ControlJournal(const ApiRequest& req) {
  std::lock_guard lock(mu_);
  if (req.method == "DELETE") {
    // Clearing does not reset the numbering, so a sequence number noted earlier still works as
    // "since".
    journal_.clear();
    return NoContent();
  }
  if (req.method != "GET") return ErrorReply(req, 405, "Method Not Allowed");
  int64_t since = 0;
  if (auto v = req.Query("since")) {
    auto [ptr, ec] = std::from_chars(v->data(), v->data() + v->size(), since);
    // The whole text must be a number; "12x" parses as 12 but stops short of the end and is
    // refused.
    if (ec != std::errc() || ptr != v->data() + v->size()) {
      return ErrorReply(req, 400, "since must be a journal sequence number");
    }
  }
  json entries = json::array();
  for (const auto& e : journal_) {
    if (e["seq"].get<int64_t>() > since) entries.push_back(e);
  }
  // last_seq can be given as the next "since" to get only newer entries, and it is right even when
  // the journal is empty.
  return JsonReply(200, {{"entries", entries}, {"last_seq", next_seq_ - 1}});
}

Reply FakeServer::ControlFaults(const ApiRequest& req) {
  if (req.method == "DELETE") {
    std::lock_guard lock(mu_);
    faults_.clear();
    return NoContent();
  }
  if (req.method == "GET") {
    std::lock_guard lock(mu_);
    json list = json::array();
    for (const auto& f : faults_) {
      list.push_back({{"id", f.id},
                      {"method", f.method},
                      {"path", f.path},
                      {"skip", f.skip},
                      {"count", f.count},
                      {"status", f.status},
                      {"delay_ms", f.delay_ms},
                      {"drop", f.drop},
                      {"hits", f.hits}});
    }
    return JsonReply(200, {{"faults", list}});
  }
  if (req.method != "POST") return ErrorReply(req, 405, "Method Not Allowed");
  std::string error;
  auto body = ParseJsonText(req.body, &error);
  if (!body || !body->is_object()) {
    return ErrorReply(req, 400, "a fault is a JSON object: " + error);
  }
  Fault f;
  std::vector<FieldViolation> bad;
  // Copies an optional text member and leaves the default if it is missing or null. A wrong type
  // is noted and does not end the call, so one answer can name every problem in the fault.
  auto text = [&](const char* key, std::string& out) {
    auto it = body->find(key);
    if (it == body->end() || it->is_null()) return;
    if (it->is_string()) {
      out = it->get<std::string>();
    } else {
      bad.push_back({key, "must be a string"});
    }
  };
  text("method", f.method);
  text("path", f.path);
  text("content_type", f.content_type);
  if (f.path.empty()) bad.push_back({"path", "is required (\"**\" matches every path)"});
  auto skip = IntMember(*body, "skip", 0), count = IntMember(*body, "count", 1);
  auto status = IntMember(*body, "status", 0), delay = IntMember(*body, "delay_ms", 0);
  if (!skip || *skip < 0) bad.push_back({"skip", "must be a non-negative integer"});
  if (!count || *count < 1) bad.push_back({"count", "must be a positive integer"});
  // Zero means that the fault sets no status of its own, so it is allowed beside the real range.
  if (!status || (*status != 0 && (*status < 200 || *status > 599))) {
    bad.push_back({"status", "must be 0 or an HTTP status from 200 to 599"});
  }
  if (!delay || *delay < 0 || *delay > kMaxDelayMs) {
    bad.push_back({"delay_ms", "must be from 0 to 600000"});
  }
  if (auto it = body->find("drop"); it != body->end() && !it->is_null()) {
    if (it->is_boolean()) {
      f.drop = it->get<bool>();
    } else {
      bad.push_back({"drop", "must be a boolean"});
    }
  }
  if (auto it = body->find("body"); it != body->end() && !it->is_null()) {
    if (it->is_string()) {
      f.body = it->get<std::string>();
    } else {
      bad.push_back({"body", "must be a string (use \"json\" for a JSON value)"});
    }
  }
  // Unlike the other members, null is not treated as missing here: it is a JSON value and becomes
  // the body "null".
  if (auto it = body->find("json"); it != body->end()) {
    if (f.body) bad.push_back({"json", "cannot be given together with body"});
    f.body = it->dump();
  }
  if (auto it = body->find("headers"); it != body->end() && !it->is_null()) {
    if (!it->is_object()) bad.push_back({"headers", "must be an object of strings"});
    for (const auto& [k, v] : it->is_object() ? it->items() : json::object().items()) {
      if (!v.is_string()) {
        bad.push_back({"headers." + k, "must be a string"});
      } else {
        f.headers.emplace_back(k, v.get<std::string>());
      }
    }
  }
  // The optionals are read only when nothing was wrong, because each empty one has added a
  // violation above.
  if (bad.empty()) {
    f.skip = *skip;
    f.count = *count;
    f.status = int(*status);
    f.delay_ms = *delay;
    // Such a fault would use up its count without changing anything, so it is refused.
    if (f.status == 0 && !f.drop && f.delay_ms == 0) {
      bad.push_back({"status", "a fault needs a status, a delay or drop"});
    }
  }
  if (!bad.empty()) return ErrorReply(req, 400, "invalid fault", bad);
  std::lock_guard lock(mu_);
  f.id = next_fault_id_++;
  faults_.push_back(f);
  return JsonReply(200, {{"id", f.id}});
}

Reply FakeServer::ControlObject(const ApiRequest& req, ObjectKey key) {
  std::lock_guard lock(mu_);
  // A PUT to ".../instances" sets the number of instances of the object one level up. With any
  // other method the last segment remains part of the key.
  bool instances = key.size() > 1 && key.back() == "instances" && req.method == "PUT";
  if (instances) key.pop_back();
  StoredObject* obj = store_.Find(key);
  if (req.method == "DELETE") {
    if (obj == nullptr) return ErrorReply(req, 404, "no object at that path");
    store_.objects.erase(key);
    return NoContent();
  }
  if (req.method == "GET") {
    if (obj == nullptr) return ErrorReply(req, 404, "no object at that path");
    return JsonReply(200, obj->data);
  }
  if (req.method != "PUT" && req.method != "PATCH") {
    return ErrorReply(req, 405, "Method Not Allowed");
  }
  std::string error;
  auto body = ParseJsonText(req.body, &error);
  if (!body || !body->is_object())
    return ErrorReply(req, 400, "body must be a JSON object " + error);
  if (instances) {
    if (obj == nullptr) return ErrorReply(req, 404, "no workload at that path");
    // The fallback of -1 makes a missing count fail the range check, so it is required without a
    // test of its own.
    auto count = IntMember(*body, "count", -1);
    if (!count || *count < 0 || *count > 100000) {
      return ErrorReply(req, 400, "count must be from 0 to 100000");
    }
    obj->instance_count = int(*count);
    return JsonReply(200, {{"count", *count}});
  }
  if (req.method == "PUT") {
    if (obj == nullptr) {
      obj = &store_.Insert(key, *body);
    } else {
      // Only the record is replaced; an instance count set earlier stays with the object. The
      // version is stored as given, unlike after a PATCH.
      obj->data = *body;
    }
    return JsonReply(200, obj->data);
  }
  if (obj == nullptr) return ErrorReply(req, 404, "no object at that path");
  // In a merge patch null removes a member, objects are merged and lists are replaced whole.
  obj->data.merge_patch(*body);
  // A change behind the client's back moves the version on, as any write through the API does.
  auto patch_sets = [&](const char* key) {
    // Looks at the patch and not at the merged record, which would also show a version that was
    // there before.
    auto it = body->find("metadata");
    return it != body->end() && it->is_object() && it->contains(key);
  };
  auto meta = obj->data.find("metadata");
  // An object without metadata is left without it, so a plain planted record does not gain
  // members.
  if (meta != obj->data.end() && meta->is_object()) {
    auto version = meta->find("version");
    if (!patch_sets("version") && version != meta->end() && version->is_string()) {
      int64_t v = 0;
      const auto& text = version->get_ref<const std::string&>();
      // v stays 0 if the text does not start with a number, so "3" becomes "4" and "abc" becomes
      // "1".
      std::from_chars(text.data(), text.data() + text.size(), v);
      *version = std::to_string(v + 1);
    }
    // The date is set even if the metadata had none, unless the patch names it itself.
    if (!patch_sets("updatedAt")) (*meta)["updatedAt"] = FormatTime(Clock::now());
  }
  return JsonReply(200, obj->data);
}

}  // namespace veltorune::fake_api
