/*
 * Renders requests and responses as text and logs them around the call to the inner transport.
 * Both round-trip methods go through Logged, which dumps the request, sends it and dumps a
 * successful answer; they differ only in the inner method they call. Dump masks the secret headers
 * and works on a parsed copy of a JSON body, so the messages themselves go through unchanged.
 * DebugLines then gives each line its level.
 */
#include "http/logging_transport.h"

#include <algorithm>

#include "base/log.h"
#include "json/json.h"

namespace veltorune::http {
namespace {

constexpr std::string_view kMaskedHeaders[] = {"Authorization", "Proxy-Authorization", "Cookie",
                                               "Set-Cookie"};
constexpr std::string_view kRule = "-----------------------------------------------------";

bool MaskedHeader(std::string_view name) {
  return std::any_of(std::begin(kMaskedHeaders), std::end(kMaskedHeaders),
                     [&](std::string_view m) { return EqualFold(m, name); });
}

void AppendHeader(std::string& out, const Header& header) {
  for (const auto& [name, value] : header.fields()) {
    out += name;
    out += ": ";
    // The mask takes the place of the whole value, scheme included: "Bearer x" is logged as "***".
    // The cast gives both branches one type, so no string is copied.
    out += MaskedHeader(name) ? kMask : std::string_view(value);
    out += '\n';
  }
}

// Changes `v` in place, at every depth. A member whose name matches is replaced whole, even when
// it holds an object or array, so nothing beneath it is visited.
void Mask(json::Value& v, const std::vector<std::string>& secrets) {
  if (v.is_array()) {
    for (auto& item : v.items()) Mask(item, secrets);
  } else if (v.is_object()) {
    for (auto& [key, member] : v.members()) {
      const bool secret = std::any_of(secrets.begin(), secrets.end(),
                                      [&](const std::string& s) { return EqualFold(s, key); });
      // Null stays visible, which shows in the log that no value was given: {"secretValue":"s3"}
      // becomes "***", but {"SecretValue":null} stays null.
      if (secret && !member.is_null()) {
        member = json::Value::String(std::string(kMask));
      } else {
        Mask(member, secrets);
      }
    }
  }
}

void Indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }

// `depth` is the level of the line on which `v` starts. Items are indented one level deeper, and
// the closing bracket returns to `depth`.
void AppendPretty(std::string& out, const json::Value& v, int depth) {
  switch (v.kind()) {
    case json::Kind::kNull:
      out += "null";
      break;
    case json::Kind::kBool:
      out += v.bool_value() ? "true" : "false";
      break;
    case json::Kind::kNumber:
      // Writes the number's text rather than a converted value, so 1.50 is logged as 1.50 and not
      // as 1.5.
      out += v.number_text();
      break;
    case json::Kind::kString:
      json::AppendString(out, v.string_value(), false);
      break;
    case json::Kind::kArray:
    case json::Kind::kObject: {
      const bool object = v.is_object();
      const size_t n = object ? v.members().size() : v.items().size();
      out += object ? '{' : '[';
      for (size_t i = 0; i < n; ++i) {
        // The separator goes before each item, so the last one has no comma after it.
        out += i == 0 ? "\n" : ",\n";
        Indent(out, depth + 1);
        if (object) {
          json::AppendString(out, v.members()[i].first, false);
          out += ": ";
        }
        AppendPretty(out, object ? v.members()[i].second : v.items()[i], depth + 1);
      }
      // An empty array or object stays on one line, as "[]" or "{}".
      if (n > 0) {
        out += '\n';
        Indent(out, depth);
      }
      out += object ? '}' : ']';
      break;
    }
  }
}

// Every line of `text` becomes a [DEBUG] line, so that each keeps its level in the log.
std::string DebugLines(std::string_view text) {
  std::string out;
  // An empty line within the text is kept as a line of its own, while a newline at the very end
  // adds none: "a\n\nb" gives three lines, "a\n" one.
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    out += "[DEBUG] ";
    out += text.substr(0, nl);
    out += '\n';
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

LoggingTransport::LoggingTransport(std::string name, TransportPtr inner,
                                   std::vector<std::string> secret_members)
    : name_(std::move(name)),
      inner_(inner ? std::move(inner) : DefaultTransport()),
      secret_members_(std::move(secret_members)) {}

std::string LoggingTransport::Dump(std::string_view kind, std::string_view banner,
                                   std::string_view start_line, const Header& header,
                                   const std::string& body) const {
  std::string out = name_;
  out += " API ";
  out += kind;
  out += " Details:\n";
  out += banner;
  out += '\n';
  out += start_line;
  out += '\n';
  AppendHeader(out, header);
  out += '\n';
  if (!body.empty()) {
    // Parse yields a separate value, so Mask never touches the body that is sent or returned. Text
    // that isn't JSON is written as it stands.
    auto parsed = json::Parse(body);
    if (parsed.ok()) {
      Mask(*parsed, secret_members_);
      AppendPretty(out, *parsed, 0);
    } else {
      out += body;
    }
  }
  out += '\n';
  out += kRule;
  return out;
}

std::string LoggingTransport::DumpRequest(const Request& request) const {
  // The host is taken from the URL, since it isn't among the header fields. The version is fixed
  // text, not the protocol the connection ends up using.
  const std::string start = (request.method.empty() ? "GET" : request.method) + " " +
                            request.url.RequestURI() + " HTTP/1.1\nHost: " + request.url.host;
  return Dump("Request", "---[ REQUEST ]---------------------------------------", start,
              request.header, request.body);
}

std::string LoggingTransport::DumpResponse(const Response& response) const {
  // Without a status text the bare code is shown, as in "HTTP/1.1 502".
  const std::string start =
      (response.proto.empty() ? "HTTP/1.1" : response.proto) + " " +
      (response.status.empty() ? std::to_string(response.status_code) : response.status);
  return Dump("Response", "---[ RESPONSE ]--------------------------------------", start,
              response.header, response.body);
}

namespace {

// Logs the request, sends it with `send`, and logs the answer.
template <typename Send>
base::Result<Response> Logged(const LoggingTransport& log, const Request& request, Send send) {
  // Tested first, so that with debug logging off no body is parsed or formatted.
  if (!base::DebugLogEnabled()) return send();
  // Written before sending, so the request is in the log even if the call fails or doesn't return.
  base::LogPrint(DebugLines(log.DumpRequest(request)));
  auto result = send();
  // A failure has no response to dump; it goes back to the caller without a log entry here.
  if (result.ok()) base::LogPrint(DebugLines(log.DumpResponse(*result)));
  return result;
}

}  // namespace

base::Result<Response> LoggingTransport::RoundTrip(const Request& request) {
  return Logged(*this, request, [&] { return inner_->RoundTrip(request); });
}

// Logged before the steps further in add their fields to it.
base::Result<Response> LoggingTransport::RoundTripInPlace(Request& request) {
  return Logged(*this, request, [&] { return inner_->RoundTripInPlace(request); });
}

}  // namespace veltorune::http
