/*
 * Turns an operation descriptor into one HTTP exchange and decodes the answer. Submit drives it:
 * it gathers parameters in a ClientRequest, encodes the body with a producer, builds the URL
 * through BuildPath, sends the request, then uses ParseMediaType to pick the consumer handed to
 * the operation's reader. The order matters, because the parameter writer must run before the body
 * is encoded and the authentication writer before the URL and headers are taken out of the
 * request. The helpers in the unnamed namespace are the small parsers and path routines behind
 * those two functions. Submit reads the runtime's settings and its consumer and producer maps
 * without a lock.
 */
#include "openapi/runtime.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "openapi/json_input.h"

namespace veltorune::openapi {

base::Status ConsumerTarget::ReadJSONBody(std::string_view body) {
  // A parse error goes back before ReadJSON runs, so malformed text leaves the target untouched.
  auto dom = ParseFirstValue(body);
  if (!dom.ok()) return dom.error();
  return ReadJSON(*dom);
}

namespace {

class JSONConsumerImpl : public Consumer {
 public:
  base::Status Consume(std::string_view body, ConsumerTarget& target) const override {
    return target.ReadJSONBody(body);
  }
};

class ByteStreamConsumerImpl : public Consumer {
 public:
  base::Status Consume(std::string_view body, ConsumerTarget& target) const override {
    return target.UnmarshalBinary(body);
  }
};

class JSONProducerImpl : public Producer {
 public:
  // Request bodies are a few hundred bytes to a few KiB: one buffer of this size and few
  // regrowths.
  static constexpr size_t kBodyReserve = 2048;

  base::Result<std::string> Produce(const RequestBody& body) const override {
    json::Writer w(/*escape_html=*/false);
    w.Reserve(kBodyReserve);
    // A status converts to true when it holds an error, and nullptr is success; the same test is
    // used throughout. A failed write discards the partial text.
    if (auto st = body.WriteJSON(w)) return st;
    std::string out = w.Take();
    out += '\n';
    return out;
  }
};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool IsTokenChar(char c) {
  // The range check comes before strchr because strchr would also match a NUL byte, finding the
  // terminator of its list. The unsigned value keeps bytes from 0x80 up out on every platform,
  // whether or not char is signed.
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f && std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

// Splits off the leading token.
std::string_view ConsumeToken(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && IsTokenChar(s[n])) ++n;
  const std::string_view token = s.substr(0, n);
  s.remove_prefix(n);
  return token;
}

// A token or a quoted string; false when neither stands there.
bool ConsumeValue(std::string_view& s) {
  if (s.empty()) return false;
  if (s.front() != '"') return !ConsumeToken(s).empty();
  // Starts behind the opening quote. A backslash skips the character after it, so "a\"b" ends at
  // its last quote, not at the escaped one. An empty quoted string counts as a value; an
  // unterminated one gives false and leaves s as it was.
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
    if (s[i] == '\\') ++i;
  }
  return false;
}

// One "; key=value" parameter; the key in lower case, or empty when none parses.
std::string ConsumeParam(std::string_view& v) {
  // Works on a copy and moves v only once the whole parameter has parsed. ParseMediaType relies on
  // this: after a failure it looks at the unconsumed text to tell a lone semicolon from a real
  // error.
  std::string_view rest = TrimLeft(v);
  if (rest.empty() || rest.front() != ';') return "";
  rest = TrimLeft(rest.substr(1));
  std::string key(ConsumeToken(rest));
  if (key.empty()) return "";
  rest = TrimLeft(rest);
  if (rest.empty() || rest.front() != '=') return "";
  rest = TrimLeft(rest.substr(1));
  if (!ConsumeValue(rest)) return "";
  for (char& c : key) c = AsciiLower(c);
  v = rest;
  return key;
}

base::Status CheckMediaType(std::string_view s) {
  if (ConsumeToken(s).empty()) return base::NewError("mime: no media type");
  // A single token without a slash is accepted: "text" passes, while "text/" and "text/a b" fail.
  if (s.empty()) return nullptr;
  if (s.front() != '/') return base::NewError("mime: expected slash after first token");
  s.remove_prefix(1);
  if (ConsumeToken(s).empty()) return base::NewError("mime: expected token after slash");
  if (!s.empty()) return base::NewError("mime: unexpected content after media subtype");
  return nullptr;
}

bool CanHaveBody(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

// The first scheme of the list, or "https" when the list holds it further on.
std::string SelectScheme(const std::vector<std::string>& schemes) {
  // The empty result tells Submit to try the operation's own list next. With {"http", "https"} the
  // answer is "https", with {"http", "ws"} it is "http".
  if (schemes.empty()) return "";
  for (const auto& s : schemes) {
    if (s == "https") return s;
  }
  return schemes.front();
}

// The lexical cleaning of a slash-separated path: empty and "." segments dropped, ".."
// taking back the segment before it, never above the root.
std::string CleanPath(std::string_view p) {
  // For example "/a/./b//../c" becomes "/a/c", and "a/.." becomes ".". A final slash is lost,
  // which is why BuildPath puts it back.
  if (p.empty()) return ".";
  const bool rooted = p.front() == '/';
  std::vector<std::string_view> parts;
  while (!p.empty()) {
    const size_t slash = p.find('/');
    const std::string_view seg = p.substr(0, slash);
    // Without the npos case, slash + 1 would wrap to 0 and the last segment would be read forever.
    p = slash == std::string_view::npos ? std::string_view() : p.substr(slash + 1);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // Only a relative path can hold ".." in parts, and these must pile up: "../../a" stays as it
      // is. In a rooted path a ".." with nothing left to take back is dropped.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(seg);
      }
      continue;
    }
    parts.push_back(seg);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

// A rooted path that CleanPath would leave as it is.
bool IsClean(std::string_view p) {
  if (p.empty() || p.front() != '/') return false;
  if (p.size() > 1 && p.back() == '/') return false;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '/') continue;
    // When no further slash follows, find gives npos and the huge count is cut to the rest of the
    // path. The size test below lets "/" itself pass, whose only segment is empty.
    const std::string_view seg = p.substr(i + 1, p.find('/', i + 1) - i - 1);
    if ((seg.empty() && i + 1 < p.size()) || seg == "." || seg == "..") return false;
  }
  return true;
}

// `path` with each "{key}" of a key in `params` replaced by its value escaped as one path
// segment, in one pass (an escaped value holds no brace, so none forms a placeholder anew);
// other braces stay as they are.
std::string SubstituteParams(std::string_view path,
                             const std::map<std::string, std::string>& params) {
  std::string out;
  out.reserve(path.size() + 64);
  std::string key;
  size_t from = 0;
  for (;;) {
    // Pairs each closing brace with the nearest opening brace before it. With id = 7, "{{id}}"
    // gives "{7}": the first round copies "{" and writes 7, the second finds a closing brace whose
    // nearest opening one lies before `from`, already consumed, and copies it as plain text.
    const size_t close = path.find('}', from);
    const size_t open = close == std::string_view::npos ? close : path.rfind('{', close);
    if (open == std::string_view::npos || open < from) {
      if (close == std::string_view::npos) break;
      out.append(path.substr(from, close + 1 - from));
      from = close + 1;
      continue;
    }
    key.assign(path.substr(open + 1, close - open - 1));
    const auto it = params.find(key);
    // A known key stops the copy just before its opening brace; an unknown one is copied through
    // its closing brace, so the placeholder survives unchanged.
    out.append(path.substr(from, (it == params.end() ? close + 1 : open) - from));
    if (it != params.end()) http::AppendPathEscaped(out, it->second);
    from = close + 1;
  }
  out.append(path.substr(from));
  return out;
}

}  // namespace

ConsumerPtr JSONConsumer() {
  // Built on the first call and shared from then on; initialization of a local static is
  // thread-safe, and the object has no state of its own.
  static const ConsumerPtr kConsumer = std::make_shared<JSONConsumerImpl>();
  return kConsumer;
}

ProducerPtr JSONProducer() {
  static const ProducerPtr kProducer = std::make_shared<JSONProducerImpl>();
  return kProducer;
}

ConsumerPtr ByteStreamConsumer() {
  static const ConsumerPtr kConsumer = std::make_shared<ByteStreamConsumerImpl>();
  return kConsumer;
}

ClientRequest::ClientRequest(std::string method, std::string path_pattern, Duration timeout)
    : method_(std::move(method)), path_pattern_(std::move(path_pattern)), timeout_(timeout) {}

base::Status ClientRequest::SetHeaderParam(std::string name, std::vector<std::string> values) {
  // Deleting first makes this a replacement, so a parameter writer that sets "Accept" displaces
  // the values Submit added from the descriptor. An empty list just removes the header.
  header_.Del(name);
  for (auto& v : values) header_.Add(name, std::move(v));
  return nullptr;
}

base::Status ClientRequest::SetQueryParam(std::string name, std::vector<std::string> values) {
  query_[std::move(name)] = std::move(values);
  return nullptr;
}

base::Status ClientRequest::SetPathParam(std::string name, std::string value) {
  // Kept raw; escaping happens when BuildPath puts the value into the pattern.
  path_params_[std::move(name)] = std::move(value);
  return nullptr;
}

base::Status ClientRequest::SetBodyParam(std::shared_ptr<const RequestBody> body) {
  body_ = std::move(body);
  return nullptr;
}

base::Status ClientRequest::SetTimeout(Duration timeout) {
  // Submit reads this after both writers have run, and only when the descriptor has no context.
  timeout_ = timeout;
  return nullptr;
}

UnexpectedSuccessError::UnexpectedSuccessError(std::string operation_name,
                                               std::shared_ptr<const OperationResponse> response,
                                               int code, std::string response_json)
    : base::Error(base::Sprintf("%s (status %d): %s", operation_name, code, response_json)),
      operation_name_(std::move(operation_name)),
      response_(std::move(response)),
      code_(code) {}

base::Result<std::string> ParseMediaType(std::string_view content_type) {
  if (content_type == kJSONMime) return std::string(kJSONMime);  // the usual answer, as it parses
  const size_t semi = content_type.find(';');
  // Without a semicolon the count is npos and the whole value is taken. "Application/JSON;
  // charset=utf-8" yields "application/json".
  std::string media(Trim(content_type.substr(0, semi)));
  for (char& c : media) c = AsciiLower(c);
  if (auto err = CheckMediaType(media)) return err;
  std::string_view v = semi == std::string_view::npos ? "" : content_type.substr(semi);
  std::vector<std::string> keys;
  // Each successful round consumes at least a semicolon, a key, an equals sign and a value, so the
  // loop ends.
  while (!(v = TrimLeft(v)).empty()) {
    std::string key = ConsumeParam(v);
    if (key.empty()) {
      if (Trim(v) == ";") break;  // a trailing semicolon is allowed
      return base::NewError("mime: invalid media parameter");
    }
    // Keys arrive in lower case, so "a=1; A=2" is a duplicate.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      return base::NewError("mime: duplicate parameter name");
    }
    keys.push_back(std::move(key));
  }
  return media;
}

base::Result<std::string> BuildPath(std::string_view base_path, std::string_view pattern,
                                    const std::map<std::string, std::string>& params) {
  // A pattern of just "/" adds no slash: base "/api" with "/" gives "/api", while "/pets/" gives
  // "/api/pets/".
  const bool reinstate_slash = !pattern.empty() && pattern != "/" && pattern.back() == '/';
  std::string path;
  if (base_path == "/" && IsClean(pattern)) {
    path = pattern;  // the usual case, which needs no cleaning
  } else {
    std::string joined(base_path);
    if (!pattern.empty()) {
      if (!joined.empty()) joined += '/';
      joined += pattern;
    }
    // CleanPath would turn an empty string into ".", so two empty inputs leave the path empty
    // instead.
    if (!joined.empty()) path = CleanPath(joined);
  }
  // A value that would read as a step in the path is refused, the first in key order.
  for (const auto& [key, value] : params) {
    // Cleaning ran before substitution, so a dot segment brought in by a value would no longer be
    // resolved here. Only a value that is entirely "." or ".." counts, and only if its placeholder
    // occurs in the path.
    if ((value == "." || value == "..") && path.find("{" + key + "}") != std::string::npos) {
      return base::Errorf("path parameter %q: %q cannot be sent as a path segment", key, value);
    }
  }
  if (!params.empty() && path.find('{') != std::string::npos) path = SubstituteParams(path, params);
  if (reinstate_slash) path += '/';
  return path;
}

Runtime::Runtime(std::string host, std::string base_path, std::vector<std::string> schemes,
                 http::ClientPtr client)
    : host_(std::move(host)),
      base_path_(std::move(base_path)),
      schemes_(std::move(schemes)),
      client_(std::move(client)),
      transport_(http::DefaultTransport()),
      context_(base::Context::Background()),
      formats_(&FormatRegistry::Default()),
      default_media_type_(kJSONMime) {
  // Keeps the base path rooted, so CleanPath treats the joined path as absolute. An empty base
  // becomes "/", which also opens the short route in BuildPath.
  if (!base_path_.starts_with('/')) base_path_ = "/" + base_path_;
  consumers_.emplace(kJSONMime, JSONConsumer());
  consumers_.emplace(kByteStreamMime, ByteStreamConsumer());
  producers_.emplace(kJSONMime, JSONProducer());
}

void Runtime::SetConsumer(std::string media_type, ConsumerPtr consumer) {
  consumers_.insert_or_assign(std::move(media_type), std::move(consumer));
}

void Runtime::SetProducer(std::string media_type, ProducerPtr producer) {
  producers_.insert_or_assign(std::move(media_type), std::move(producer));
}

base::Result<OperationResponsePtr> Runtime::Submit(const ClientOperation& op) {
  ClientRequest req(op.method, op.path_pattern, kDefaultTimeout);
  for (const auto& media : op.produces_media_types) req.header_.Add("Accept", media);
  const ClientAuthInfoWriterPtr& auth = op.auth_info ? op.auth_info : default_auth_;

  // Points at the first non-empty consumed type, or at the default; both outlive the call.
  const std::string* media_type = &default_media_type_;
  for (const auto& m : op.consumes_media_types) {
    if (!m.empty()) {
      media_type = &m;
      break;
    }
  }
  // The lookup uses the descriptor's text exactly as written, parameters and case included. It
  // runs even for an operation without a body, so an unregistered type fails before anything is
  // sent.
  const auto producer = producers_.find(*media_type);
  if (producer == producers_.end()) return base::Errorf("no producer: %q", *media_type);

  if (op.params) {
    if (auto st = op.params->WriteToRequest(req, formats_)) return st;
  }
  http::Request out;
  if (req.body_) {
    auto bytes = producer->second->Produce(*req.body_);
    if (!bytes.ok()) return bytes.error();
    out.body = std::move(*bytes);
    // With a body the type always matches the producer that encoded it, replacing one set by the
    // writer. Without a body, a type the writer set is kept.
    req.header_.Set("Content-Type", *media_type);
  } else if (CanHaveBody(op.method) && !req.header_.Has("Content-Type")) {
    req.header_.Set("Content-Type", *media_type);
  }
  // Authentication sees the request with its Content-Type chosen. The headers, query and path
  // parameters it sets still take effect below, while the body bytes are already fixed.
  if (auth) {
    if (auto st = auth->AuthenticateRequest(req, formats_)) return st;
  }

  auto path = BuildPath(base_path_, op.path_pattern, req.path_params_);
  if (!path.ok()) return path.error();
  // The runtime's schemes win over the operation's; "http" is used when both lists are empty.
  std::string scheme = SelectScheme(schemes_);
  if (scheme.empty()) scheme = SelectScheme(op.schemes);
  out.method = op.method;
  out.url = {.scheme = scheme.empty() ? "http" : scheme,
             .host = host_,
             .path = std::move(*path),
             .raw_query = http::EncodeValues(req.query_)};
  out.header = std::move(req.header_);
  // With a context the call is bounded by it alone; without one by the request's timeout.
  out.context =
      op.context
          ? op.context->WithCancel()
          : context_->WithTimeout(std::chrono::duration_cast<base::Clock::duration>(req.timeout_));
  // Kept because out is moved into Do, and the context must still be cancelled afterwards.
  const base::ContextPtr ctx = out.context;

  http::ClientPtr client = op.client ? op.client : client_;
  // Reads the transport at the time of the call, so a changed setting applies to the next request
  // that has no client of its own.
  if (!client) client = std::make_shared<http::Client>(transport_);
  auto resp = client->Do(std::move(out));
  // Runs on success and failure alike, before any early return. The body is already held as a
  // string in the response.
  ctx->Cancel();
  if (!resp.ok()) return resp.error();

  // Only the first Content-Type field counts; if it is absent or empty, the body is decoded as the
  // default media type. The pointer may refer into resp, which lives until the return.
  const std::string* content_type = &default_media_type_;
  for (const auto& [name, value] : resp->header.fields()) {
    if (http::EqualFold(name, "Content-Type")) {
      if (!value.empty()) content_type = &value;
      break;
    }
  }
  auto media = ParseMediaType(*content_type);
  if (!media.ok()) return base::Errorf("parse content type: %s", media.error()->Message());
  auto consumer = consumers_.find(*media);
  // The fallback exists only if SetConsumer registered it. It covers unknown types, not a
  // Content-Type that failed to parse.
  if (consumer == consumers_.end()) consumer = consumers_.find("*/*");
  if (consumer == consumers_.end()) return base::Errorf("no consumer: %q", *content_type);
  // The exchange has already taken place here, so this error does not mean that the server saw
  // nothing.
  if (!op.reader) return base::Errorf("%s: no response reader", op.id);
  // The ClientResponse only refers to resp, so a reader must copy whatever it wants to keep beyond
  // this call.
  return op.reader->ReadResponse(ClientResponse(*resp), *consumer->second);
}

}  // namespace veltorune::openapi
