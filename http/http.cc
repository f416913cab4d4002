/*
 * Holds the parts of HTTP that need no network: header fields, URLs and the client that wraps a
 * transport. Header fields stay in a list in the order they were added, and lookups compare names
 * without regard to ASCII case. A URL is split into plain pieces that are joined again without
 * escaping or normalizing. The client puts its timeout on the request's context, hands the request
 * to the transport, and wraps a failure in an error that names the method and URL.
 */
#include "http/http.h"

#include <algorithm>
#include <cctype>

#include "base/format.h"

namespace veltorune::http {
namespace {

// ASCII only: header names and schemes are ASCII, and this runs for every header lookup.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "GET" gives "Get"; an empty method is a GET.
std::string ErrorOp(std::string_view method) {
  if (method.empty()) return "Get";
  std::string op(method);
  // The cast matters: toupper is undefined for a negative char.
  op[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(op[0])));
  for (size_t i = 1; i < op.size(); ++i) op[i] = Lower(op[i]);
  return op;
}

}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Gives the first match. An absent field and an empty one both read as ""; Has tells them apart.
std::string Header::Get(std::string_view name) const {
  for (const auto& [k, v] : fields_) {
    if (EqualFold(k, name)) return v;
  }
  return "";
}

std::vector<std::string> Header::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : fields_) {
    if (EqualFold(k, name)) out.push_back(v);
  }
  return out;
}

bool Header::Has(std::string_view name) const {
  for (const auto& [k, v] : fields_) {
    if (EqualFold(k, name)) return true;
  }
  return false;
}

// Leaves exactly one field of this name, in the place of the first match, so the order of the
// others is kept.
void Header::Set(std::string name, std::string value) {
  auto first = std::find_if(fields_.begin(), fields_.end(),
                            [&](const Field& f) { return EqualFold(f.first, name); });
  if (first == fields_.end()) {
    fields_.emplace_back(std::move(name), std::move(value));
    return;
  }
  const size_t at = static_cast<size_t>(first - fields_.begin());
  fields_.erase(std::remove_if(first + 1, fields_.end(),
                               [&](const Field& f) { return EqualFold(f.first, name); }),
                fields_.end());
  // The name is moved only now, because the comparison in the removal above still reads it.
  fields_[at] = {std::move(name), std::move(value)};
}

void Header::Add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

void Header::Del(std::string_view name) {
  std::erase_if(fields_, [&](const Field& f) { return EqualFold(f.first, name); });
}

std::string Url::RequestURI() const {
  std::string out = path.empty() ? "/" : path;
  if (!raw_query.empty()) {
    out += '?';
    out += raw_query;
  }
  return out;
}

std::string Url::String() const {
  std::string out;
  // The 4 covers "://" and "?".
  out.reserve(scheme.size() + host.size() + path.size() + raw_query.size() + 4);
  if (!scheme.empty()) {
    out += scheme;
    out += ':';
  }
  if (!scheme.empty() || !host.empty()) {
    out += "//";
    out += host;
  }
  out += path;
  if (!raw_query.empty()) {
    out += '?';
    out += raw_query;
  }
  return out;
}

base::Result<Url> ParseUrl(std::string_view text) {
  Url u;
  const size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0) {
    return base::Errorf("parse %q: missing protocol scheme", text);
  }
  for (const char c : text.substr(0, colon)) u.scheme += Lower(c);
  std::string_view rest = text.substr(colon + 3);
  // The fragment is dropped first, so a "/" or "?" inside it can't be taken for the start of the
  // path or query. Without a "#", find gives npos and the whole text stays.
  rest = rest.substr(0, rest.find('#'));
  const size_t path_at = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, path_at);
  // Only the part before the path is searched, so an "@" in a path or query is accepted.
  if (authority.find('@') != std::string_view::npos) {
    return base::Errorf("parse %q: user information in a URL is not supported", text);
  }
  u.host = std::string(authority);
  if (path_at != std::string_view::npos) {
    std::string_view tail = rest.substr(path_at);
    const size_t q = tail.find('?');
    u.path = std::string(tail.substr(0, q));
    if (q != std::string_view::npos) u.raw_query = std::string(tail.substr(q + 1));
  }
  return u;
}

// The base class is initialized before the members, so the message is formatted while op and url
// still hold their text; only then are they moved.
RequestError::RequestError(std::string op, std::string url, base::ErrorPtr cause)
    : base::Error(base::Sprintf("%s %q: %v", op, url, cause), cause),
      op_(std::move(op)),
      url_(std::move(url)) {}

Client::Client(TransportPtr transport, Duration timeout)
    : transport_(std::move(transport)), timeout_(timeout) {}

// A timeout of zero or less leaves the caller's context as it is, possibly null. Otherwise the new
// context derives from the caller's, so whichever ends first ends the request.
base::Result<Response> Client::Do(Request request) const {
  const base::ContextPtr parent = request.context;
  if (timeout_ > Duration::zero()) {
    request.context =
        (parent ? parent : base::Context::Background())
            ->WithTimeout(std::chrono::duration_cast<base::Clock::duration>(timeout_));
  }
  const TransportPtr transport = transport_ ? transport_ : DefaultTransport();
  // The request is this call's own copy: the decorators add their header fields to it in place.
  auto result = transport->RoundTripInPlace(request);
  if (result.ok()) return result;

  base::ErrorPtr cause = result.error();
  // Our own deadline, not the caller's, ended the request: say so, keeping the cause.
  const bool timed_out = request.context != parent &&
                         request.context->Err() == base::DeadlineExceeded() &&
                         base::Is(cause, base::DeadlineExceeded()) && !(parent && parent->Done());
  // A client further in (the token fetch's) may have named its own timeout already.
  const auto inner = base::As<RequestError>(cause);
  // With no client timeout the context equals the parent, and the check above stops there, before
  // it would use a context that may be null. An inner client's timeout isn't named twice.
  if (timed_out && !(inner && inner->Timeout())) {
    cause = base::Errorf("%w (client timeout exceeded)", cause);
  }
  auto err = std::make_shared<RequestError>(ErrorOp(request.method), request.url.String(), cause);
  err->timeout_ = timed_out;
  return base::ErrorPtr(std::move(err));
}

}  // namespace veltorune::http
