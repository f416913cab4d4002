#include "provider/config.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "base/log.h"
#include "http/logging_transport.h"
#include "openapi/runtime.h"
#include "provider/user_agent_transport.h"

namespace veltorune::provider {
namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(60);
constexpr std::string_view kTokenPath = "/identity/v1/oauth2/token";

// ---- base_url, read as RFC 3986 with the rules of Go's URL parser, as far as configuration
// looks at it: the scheme (lower-cased), the user information (checked, then dropped) and the
// host with its port (IPv6 literals keep their brackets).

struct ParsedURL {
  std::string scheme;
  std::string host;
};

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int Unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A byte that a host may hold as it is: letters, digits, "-._~", the sub-delimiters, and the
// ":[]<>\"" that a host with its port and an IPv6 literal take.
bool HostByte(unsigned char c) {
  return c >= 0x80 || IsAlnum(c) ||
         std::string_view("-._~!$&'()*+,;=:[]<>\"").find(c) != std::string_view::npos;
}

enum class Escaping { kHost, kZone, kOther };

// Decodes %XX escapes. In a host only non-ASCII bytes (and "%25") may be escaped, and only
// HostByte bytes may stand unescaped.
base::Result<std::string> Unescape(std::string_view s, Escaping mode) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
        return base::Errorf("invalid URL escape %q", s.substr(i, 3));
      }
      const std::string_view esc = s.substr(i, 3);
      const int v = Unhex(s[i + 1]) << 4 | Unhex(s[i + 2]);
      if (mode == Escaping::kHost && Unhex(s[i + 1]) < 8 && esc != "%25") {
        return base::Errorf("invalid URL escape %q", esc);
      }
      if (mode == Escaping::kZone && esc != "%25" && v != ' ' &&
          !HostByte(static_cast<unsigned char>(v))) {
        return base::Errorf("invalid URL escape %q", esc);
      }
      out += static_cast<char>(v);
      i += 3;
      continue;
    }
    if (mode != Escaping::kOther && !HostByte(static_cast<unsigned char>(c))) {
      return base::Errorf("invalid character %q in host name", s.substr(i, 1));
    }
    out += c;
    ++i;
  }
  return out;
}

bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (const char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

base::Result<std::string> ParseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.rfind(']');
    if (close == std::string_view::npos) return base::NewError("missing ']' in host");
    const std::string_view port = host.substr(close + 1);
    if (!ValidOptionalPort(port)) return base::Errorf("invalid port %q after host", port);
    const size_t zone = host.substr(0, close).find("%25");
    if (zone != std::string_view::npos) {
      auto before = Unescape(host.substr(0, zone), Escaping::kHost);
      if (!before.ok()) return before;
      auto in_zone = Unescape(host.substr(zone, close - zone), Escaping::kZone);
      if (!in_zone.ok()) return in_zone;
      auto after = Unescape(host.substr(close), Escaping::kHost);
      if (!after.ok()) return after;
      return *before + *in_zone + *after;
    }
  } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = host.substr(colon);
    if (!ValidOptionalPort(port)) return base::Errorf("invalid port %q after host", port);
  }
  return Unescape(host, Escaping::kHost);
}

bool ValidUserinfo(std::string_view s) {
  for (const char c : s) {
    if (IsAlnum(static_cast<unsigned char>(c))) continue;
    if (std::string_view("-._:~!$&'()*+,;=%@").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// The scheme before the first ":" when the text starts with one; else none, and the whole text.
base::Result<std::pair<std::string, std::string_view>> SplitScheme(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    const unsigned char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return base::NewError("missing protocol scheme");
      return std::pair<std::string, std::string_view>(std::string(raw.substr(0, i)),
                                                      raw.substr(i + 1));
    }
    break;
  }
  return std::pair<std::string, std::string_view>(std::string(), raw);
}

// Where the user information of `raw` lies, if it has any: [first, last) before the "@".
std::optional<std::pair<size_t, size_t>> UserinfoSpan(std::string_view raw) {
  size_t start = 0;
  if (auto split = SplitScheme(raw); split.ok() && !split->first.empty()) {
    start = split->first.size() + 1;
  }
  if (raw.substr(start, 2) != "//") return std::nullopt;
  start += 2;
  const size_t end = raw.find_first_of("/?#", start);
  const std::string_view authority = raw.substr(start, end - start);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  return std::make_pair(start, start + at);
}

// The URL as a parse failure may quote it: a password or user name never shows.
std::string Redacted(std::string_view raw) {
  std::string out(raw);
  if (auto span = UserinfoSpan(raw)) out.replace(span->first, span->second - span->first, "xxxxx");
  return out;
}

base::Result<ParsedURL> ParseWithoutFragment(std::string_view raw) {
  for (const char c : raw) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return base::NewError("net/url: invalid control character in URL");
    }
  }
  auto split = SplitScheme(raw);
  if (!split.ok()) return split.error();
  ParsedURL u;
  for (const char c : split->first) {
    u.scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view rest = split->second;
  if (rest.size() > 0 && rest.back() == '?' && rest.find('?') == rest.size() - 1) {
    rest.remove_suffix(1);
  } else {
    rest = rest.substr(0, rest.find('?'));
  }
  if (rest.empty() || rest[0] != '/') {
    if (!u.scheme.empty()) return u;  // an opaque URL: no host
    const std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) {
      return base::NewError("first path segment in URL cannot contain colon");
    }
  }
  std::string_view path = rest;
  if ((!u.scheme.empty() || rest.substr(0, 3) != "///") && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    path = {};
    if (const size_t slash = authority.find('/'); slash != std::string_view::npos) {
      path = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    const size_t at = authority.rfind('@');
    auto host = ParseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
    if (!host.ok()) return host.error();
    if (at != std::string_view::npos) {
      const std::string_view userinfo = authority.substr(0, at);
      // Escapes are checked but their text is not quoted: it would show the user information.
      if (!ValidUserinfo(userinfo) || !Unescape(userinfo, Escaping::kOther).ok()) {
        return base::NewError("net/url: invalid userinfo");
      }
    }
    u.host = std::move(*host);
  }
  if (auto decoded = Unescape(path, Escaping::kOther); !decoded.ok()) return decoded.error();
  return u;
}

// Parses `raw` as Go's url.Parse does; a failure reads `parse "<url>": <why>`.
base::Result<ParsedURL> ParseURL(std::string_view raw) {
  const size_t hash = raw.find('#');
  const std::string_view without_fragment = raw.substr(0, hash);
  auto u = ParseWithoutFragment(without_fragment);
  if (!u.ok()) {
    return base::Errorf("parse %q: %v", Redacted(without_fragment), u.error());
  }
  if (hash != std::string_view::npos) {
    if (auto frag = Unescape(raw.substr(hash + 1), Escaping::kOther); !frag.ok()) {
      return base::Errorf("parse %q: %v", Redacted(raw), frag.error());
    }
  }
  return u;
}

// ---- credential files

base::ErrorPtr SystemError(std::string_view op, const std::string& path, int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return base::Errorf("%s %s: %s", op, path, text);
}

base::Result<std::string> HomeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home);
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return std::string(found->pw_dir);
  }
  return base::NewError(
      "cannot find the home directory: HOME is not set and the password "
      "database has no entry for this user");
}

// The whole file, byte for byte; on a failure, what was read and the error.
std::pair<std::string, base::ErrorPtr> ReadFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"", SystemError("open", path, errno)};
  std::string contents;
  char buf[8192];
  base::ErrorPtr err;
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      contents.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      err = SystemError("read", path, errno);
      break;
    }
  }
  close(fd);
  return {std::move(contents), std::move(err)};
}

}  // namespace

PathOrContents pathOrContentsRead(const std::string& poc) {
  if (poc.empty()) return {poc, false, nullptr};
  std::string path = poc;
  if (path[0] == '~') {
    if (path.size() > 1 && path[1] != '/' && path[1] != '\\') {
      return {"", true, base::NewError("cannot expand user-specific home dir")};
    }
    auto home = HomeDir();
    if (!home.ok()) return {"", true, home.error()};
    const std::string rest = path.substr(1);
    path = *home;
    if (!rest.empty() && rest[0] != '/') path += '/';
    path += rest;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    auto [contents, err] = ReadFile(path);
    return {std::move(contents), true, std::move(err)};
  }
  return {poc, false, nullptr};
}

base::Result<oauth2::TokenSourcePtr> Config::getTokenSource(const base::ContextPtr& ctx) const {
  (void)ctx;  // token requests run under a context of their own, which no callback ends
  if (!AccessToken.empty()) {
    PathOrContents token = pathOrContentsRead(AccessToken);
    if (token.error) return base::Errorf("error loading access_token: %v", token.error);
    return oauth2::StaticTokenSource(oauth2::Token{.access_token = std::move(token.value)});
  }
  PathOrContents id = pathOrContentsRead(ClientID);
  if (id.error) return base::Errorf("error loading client_id: %v", id.error);
  PathOrContents secret = pathOrContentsRead(ClientSecret);
  if (secret.error) return base::Errorf("error loading client_secret: %v", secret.error);
  oauth2::ClientCredentialsConfig grant{
      .client_id = std::move(id.value),
      .client_secret = std::move(secret.value),
      .token_url = "https://" + BaseURL + std::string(kTokenPath),
  };
  return oauth2::ReuseTokenSource(oauth2::ClientCredentialsTokenSource(std::move(grant)));
}

base::Status Config::LoadAndValidate(const base::ContextPtr& ctx,
                                     const std::string& terraformVersion) {
  if (ClientID.empty() && ClientSecret.empty() && AccessToken.empty()) {
    return base::NewError("must provide either an access_token or a client_id and client_secret");
  }
  if ((!ClientID.empty() || !ClientSecret.empty()) && !AccessToken.empty()) {
    return base::NewError(
        "must not use the client_id or client_secret option with the access_token option");
  }
  if (AccessToken.empty() && (ClientID.empty() || ClientSecret.empty())) {
    return base::NewError("must provide both a client_id and client_secret to authenticate");
  }
  if (!BaseURL.empty() && BaseURL.back() == '/') {
    return base::NewError("base_url must not end in a trailing slash");
  }
  auto url = ParseURL(BaseURL);
  if (!url.ok()) return base::Errorf("failed to parse base_url as valid URL: %v", url.error());
  if (url->scheme != "http" && url->scheme != "https") {
    return base::NewError(
        "invalid base_url option, must be a valid URL that begins with http:// or https://");
  }
  if (url->host.empty()) return base::NewError("invalid base_url option, must be a valid URL");
  BaseURL = url->host;
  if (StackID.empty()) return base::NewError("must provide a stack to create resources in");

  auto source = getTokenSource(ctx);
  if (!source.ok()) return source.error();

  // API requests pass, outermost first: the 60-second limit, the User-Agent, the request log
  // (above the bearer step, so the Authorization header is never logged), the bearer token,
  // curl.
  client = oauth2::NewClient(*source);
  auto logging = std::make_shared<http::LoggingTransport>(
      "VeltoRune", client->transport(),
      std::vector<std::string>(std::begin(kSecretBodyMembers), std::end(kSecretBodyMembers)));
  client->SetTransport(NewUserAgentTransport(std::move(logging), terraformVersion));
  client->SetTimeout(kRequestTimeout);

  // Every API goes to https on the configured host, whatever scheme base_url names.
  auto runtime =
      std::make_shared<openapi::Runtime>(BaseURL, "/", std::vector<std::string>{"https"}, client);
  // The runtime consults its own transport only for a client of its own, which it never makes
  // here: every request goes through `client`.
  runtime->SetTransport(NewUserAgentTransport(runtime->Transport(), terraformVersion));
  quorlane = workload_client::New(runtime, nullptr);
  quorlaneNetworking = ipam_client::New(runtime, nullptr);
  return nullptr;
}

std::pair<sdk::Meta, sdk::diag::Diagnostics> configureProvider(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const std::string& terraformVersion) {
  auto config = std::make_shared<Config>();
  config->StackID = d.Get("stack_id").String();
  config->BaseURL = d.Get("base_url").String();
  if (auto [v, ok] = d.GetOk("access_token"); ok) config->AccessToken = v.String();
  if (auto [v, ok] = d.GetOk("client_id"); ok) config->ClientID = v.String();
  if (auto [v, ok] = d.GetOk("client_secret"); ok) config->ClientSecret = v.String();
  base::LogPrint("[INFO] configuring veltorune provider");
  if (auto err = config->LoadAndValidate(ctx, terraformVersion)) {
    return {sdk::Meta(), sdk::diag::Errorf("unable to validate configuration: %w", err)};
  }
  return {sdk::Meta::Of(std::move(config)), {}};
}

base::Result<std::shared_ptr<const Config>> ConfigFromMeta(const sdk::Meta& meta) {
  if (auto config = meta.As<Config>()) return std::shared_ptr<const Config>(std::move(config));
  return base::NewError(
      "the VeltoRune provider is not configured: no provider configuration reached this "
      "resource operation");
}

}  // namespace veltorune::provider
