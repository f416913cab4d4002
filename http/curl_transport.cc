#include "http/curl_transport.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/format.h"
#include "http/curl_library.h"

namespace veltorune::http {
namespace {

// The loaded library; only called once a transfer has found it loaded, so that the first call
// keeps it for every later one.
const internal::CurlLibrary& Curl() {
  static const internal::CurlLibrary& kLib = **internal::LoadCurl();
  return kLib;
}

// The bytes an HTTP token (method, header name) may not hold, and the bytes a URL's path or
// query may not hold (controls, the blank, DEL).
constexpr auto kNotInToken = [] {
  std::array<bool, 256> bad{};
  bad.fill(true);
  for (int c = 'a'; c <= 'z'; ++c) bad[c] = false;
  for (int c = 'A'; c <= 'Z'; ++c) bad[c] = false;
  for (int c = '0'; c <= '9'; ++c) bad[c] = false;
  for (const char c : std::string_view("!#$%&'*+-.^_`|~"))
    bad[static_cast<unsigned char>(c)] = false;
  return bad;
}();

constexpr auto kBadInUrl = [] {
  std::array<bool, 256> bad{};
  for (int c = 0; c <= ' '; ++c) bad[c] = true;
  bad[0x7f] = true;
  return bad;
}();

// Whether `s` holds a byte of `set`.
bool HoldsAny(std::string_view s, const std::array<bool, 256>& set) {
  for (const char c : s) {
    if (set[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

bool IsToken(std::string_view s) { return !s.empty() && !HoldsAny(s, kNotInToken); }

std::string EnvOr(const std::string& given, const char* name) {
  if (!given.empty()) return given;
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

std::string_view ReasonPhrase(int code) {
  static constexpr std::pair<int, std::string_view> kTexts[] = {
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {409, "Conflict"},
      {412, "Precondition Failed"},
      {422, "Unprocessable Entity"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  for (const auto& [c, text] : kTexts) {
    if (c == code) return text;
  }
  return "";
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// What the header callback collects: the last status line's reason and the headers after it.
struct Received {
  std::string reason;
  Header header;
  std::string body;
};

struct Transfer;

// What a handle's callbacks are given, set once when the handle is made: the transfer it
// carries at the moment, and curl's error text for it.
struct Slot {
  CURL* easy = nullptr;
  Transfer* transfer = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
};

Received& ReceivedOf(void* slot);

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Received* r = &ReceivedOf(user);
  const std::string_view line = Trim(std::string_view(data, size * count));
  if (line.starts_with("HTTP/")) {
    // A new response (after 100 Continue or a proxy's answer): start over.
    r->header = Header();
    r->header.Reserve(16);  // an answer's usual fields, in one allocation
    const size_t code_at = line.find(' ');
    const size_t reason_at =
        code_at == std::string_view::npos ? code_at : line.find(' ', code_at + 1);
    r->reason.assign(reason_at == std::string_view::npos ? std::string_view()
                                                         : Trim(line.substr(reason_at)));
    return size * count;
  }
  const size_t colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    r->header.Add(std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1))));
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  ReceivedOf(user).body.append(data, size * count);
  return size * count;
}

std::string_view ProtoName(long version) {
  switch (version) {
    case CURL_HTTP_VERSION_1_0:
      return "HTTP/1.0";
    case CURL_HTTP_VERSION_2_0:
      return "HTTP/2.0";
    case CURL_HTTP_VERSION_3:
      return "HTTP/3.0";
    default:
      return "HTTP/1.1";
  }
}

// The header lines curl is given: the request's own, and blanks that keep curl from adding
// fields the request did not ask for. curl reads the list and never frees it, so its nodes and
// texts are kept here, in two blocks, for the whole transfer.
class HeaderLines {
  // The blanks' room: "Accept:", "Content-Type:" and "Expect:", each with its NUL.
  static constexpr size_t kBlanksSize = 32;

 public:
  HeaderLines(const Request& request, bool has_body) {
    const auto& fields = request.header.fields();
    size_t size = kBlanksSize;
    for (const auto& [name, value] : fields) size += name.size() + value.size() + 3;
    // The text never grows past this, so the lines stay where they are written.
    text_.reserve(size);
    nodes_.reserve(fields.size() + 3);
    const auto line = [&](std::string_view name, std::string_view sep, std::string_view value) {
      const size_t start = text_.size();
      text_.append(name).append(sep).append(value).push_back('\0');
      nodes_.push_back({text_.data() + start, nullptr});
    };
    bool accept = false;
    bool content_type = false;
    for (const auto& [name, value] : fields) {
      accept = accept || EqualFold(name, "Accept");
      content_type = content_type || EqualFold(name, "Content-Type");
      // "Name;" is how curl sends a field whose value is empty.
      line(name, value.empty() ? ";" : ": ", value);
    }
    if (!accept) line("Accept", ":", "");
    if (has_body) {
      if (!content_type) line("Content-Type", ":", "");
      line("Expect", ":", "");
    }
    for (size_t i = 0; i + 1 < nodes_.size(); ++i) nodes_[i].next = &nodes_[i + 1];
  }
  HeaderLines(const HeaderLines&) = delete;
  HeaderLines& operator=(const HeaderLines&) = delete;

  curl_slist* get() { return nodes_.empty() ? nullptr : nodes_.data(); }

 private:
  std::string text_;  // the lines, each ended by a NUL
  std::vector<curl_slist> nodes_;
};

bool CarriesBody(const Request& request) {
  const std::string& m = request.method;
  return !request.body.empty() || m == "POST" || m == "PUT" || m == "PATCH";
}

// One request in the form curl takes it, and what comes back; alive for the whole transfer.
// A body goes out from the request itself, in the same write as the header when it is small.
struct Transfer {
  explicit Transfer(const Request& request)
      : url(request.url.String()),
        method(request.method.empty() ? "GET" : request.method),
        body(request.body),
        has_body(CarriesBody(request)),
        headers(request, has_body) {}

  const std::string url;
  const std::string method;
  const std::string_view body;
  const bool has_body;
  HeaderLines headers;
  Received received;
  int attempts = 0;             // times curl was about to send the request
  bool resend_refused = false;  // a second sending was stopped
};

Received& ReceivedOf(void* slot) { return static_cast<Slot*>(slot)->transfer->received; }

// Called by curl each time it is about to send the request on a connection. A second time
// means the reused connection the request went out on died before the answer and curl would
// send it again on a new one: a request with a body is refused that once any of it went out,
// so a request that may have reached the server is never repeated.
int BeforeSend(void* user, char*, char*, int, int) {
  auto* slot = static_cast<Slot*>(user);
  Transfer& t = *slot->transfer;
  if (t.attempts++ == 0 || !t.has_body) return CURL_PREREQFUNC_OK;
  long sent = 0;
  Curl().easy_getinfo(slot->easy, CURLINFO_REQUEST_SIZE, &sent);
  if (sent == 0) return CURL_PREREQFUNC_OK;  // nothing of it went out the first time
  t.resend_refused = true;
  return CURL_PREREQFUNC_ABORT;
}

// How driving a transfer ended: the context, the multi interface or the transfer's own code.
struct Driven {
  base::ErrorPtr ended;
  CURLMcode mc = CURLM_OK;
  CURLcode code = CURLE_OK;
};

// Sets what changes from request to request; the rest was set when the handle was made.
void Prepare(Slot& slot, Transfer& t) {
  CURL* easy = slot.easy;
  slot.transfer = &t;
  slot.errbuf[0] = '\0';
  Curl().easy_setopt(easy, CURLOPT_URL, t.url.c_str());
  Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers.get());
  // Back to a plain GET first, so that nothing of the previous request's method stays.
  Curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
  Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  if (t.has_body) {
    Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, t.body.data());
    Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
    if (t.method != "POST") Curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  } else if (t.method == "HEAD") {
    Curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (t.method != "GET") {
    Curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }
}

// Drives the transfer on the caller's thread, looking at the context between waits.
Driven Drive(CURLM* multi, CURL* easy, const base::ContextPtr& ctx, Duration poll_interval) {
  Driven d;
  Curl().multi_add_handle(multi, easy);
  const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(poll_interval);
  for (;;) {
    int running = 0;
    d.mc = Curl().multi_perform(multi, &running);
    if (d.mc != CURLM_OK || running == 0) break;
    if (ctx && (d.ended = ctx->Err())) break;
    long wait_ms = std::max<long>(1, static_cast<long>(interval.count()));
    if (ctx && ctx->Deadline()) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(*ctx->Deadline() - base::Clock::now());
      wait_ms = std::clamp<long>(static_cast<long>(left.count()), 0, wait_ms);
    }
    d.mc = Curl().multi_poll(multi, nullptr, 0, static_cast<int>(wait_ms), nullptr);
    if (d.mc != CURLM_OK) break;
  }
  int left = 0;
  while (CURLMsg* msg = Curl().multi_info_read(multi, &left)) {
    if (msg->msg == CURLMSG_DONE) d.code = msg->data.result;
  }
  Curl().multi_remove_handle(multi, easy);
  return d;
}

// The error of a transfer that failed in curl. A request that is not sent again and may have
// reached the server says that its outcome is unknown.
base::ErrorPtr TransferError(const Slot& slot, const Transfer& t, CURLcode code) {
  // The refused resend: the reused connection closed without an answer, in the words curl has
  // for a new connection that does so.
  std::string text = t.resend_refused         ? "Empty reply from server"
                     : slot.errbuf[0] != '\0' ? std::string(slot.errbuf)
                                              : Curl().easy_strerror(code);
  long request_size = 0;
  Curl().easy_getinfo(slot.easy, CURLINFO_REQUEST_SIZE, &request_size);
  if (t.has_body && (request_size > 0 || t.resend_refused)) {
    return std::make_shared<OutcomeUnknownError>(std::move(text));
  }
  return base::NewError(std::move(text));
}

Response Collect(CURL* easy, Transfer& t) {
  Response resp;
  long status = 0;
  long version = 0;
  Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  Curl().easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
  resp.status_code = static_cast<int>(status);
  const std::string_view reason =
      t.received.reason.empty() ? ReasonPhrase(resp.status_code) : t.received.reason;
  resp.status = std::to_string(status);
  if (!reason.empty()) resp.status.append(1, ' ').append(reason);
  resp.proto = std::string(ProtoName(version));
  resp.header = std::move(t.received.header);
  resp.body = std::move(t.received.body);
  return resp;
}

// Nothing of a request may linger in the handle that the next caller gets.
void Forget(Slot& slot, const Transfer& t) {
  Curl().easy_setopt(slot.easy, CURLOPT_HTTPHEADER, nullptr);
  if (t.has_body) Curl().easy_setopt(slot.easy, CURLOPT_POSTFIELDS, nullptr);
  slot.transfer = nullptr;
}

}  // namespace

base::Status ValidateRequest(const Request& request) {
  const std::string& scheme = request.url.scheme;
  if (scheme != "http" && scheme != "https") {
    return base::Errorf("unsupported protocol scheme %q", scheme);
  }
  if (request.url.host.empty()) return base::NewError("no Host in request URL");
  if (!request.method.empty() && !IsToken(request.method)) {
    return base::Errorf("invalid method %q", request.method);
  }
  for (const auto& [name, value] : request.header.fields()) {
    if (!IsToken(name)) return base::Errorf("invalid header field name %q", name);
    // The value is left out of the text: it may be a credential.
    // Three scans with memchr: values such as a bearer token are long.
    if (value.find('\r') != std::string::npos || value.find('\n') != std::string::npos ||
        value.find('\0') != std::string::npos) {
      return base::Errorf("invalid header field value for %q", name);
    }
  }
  if (HoldsAny(request.url.path, kBadInUrl) || HoldsAny(request.url.raw_query, kBadInUrl)) {
    return base::NewError("invalid control character or blank in URL");
  }
  return nullptr;
}

// One easy handle and the multi handle that drives it; the connections it opened stay in the
// multi handle's cache between calls.
struct CurlTransport::Handle {
  CURL* easy = Curl().easy_init();
  CURLM* multi = Curl().multi_init();
  Slot slot{.easy = easy};
  ~Handle() {
    if (multi != nullptr) Curl().multi_cleanup(multi);
    if (easy != nullptr) Curl().easy_cleanup(easy);
  }
};

// TLS sessions and DNS answers shared by all handles, so a new connection can resume a session.
struct CurlTransport::Share {
  CURLSH* sh = Curl().share_init();
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Share() {
    if (sh == nullptr) return;
    Curl().share_setopt(sh, CURLSHOPT_LOCKFUNC, &Share::Lock);
    Curl().share_setopt(sh, CURLSHOPT_UNLOCKFUNC, &Share::Unlock);
    Curl().share_setopt(sh, CURLSHOPT_USERDATA, this);
    Curl().share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    Curl().share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  ~Share() {
    if (sh != nullptr) Curl().share_cleanup(sh);
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Share*>(user)->locks[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Share*>(user)->locks[data].unlock();
  }
};

CurlTransport::CurlTransport(CurlOptions options) : options_(std::move(options)) {
  options_.ca_file = EnvOr(options_.ca_file, "SSL_CERT_FILE");
  options_.ca_path = EnvOr(options_.ca_path, "SSL_CERT_DIR");
}

CurlTransport::~CurlTransport() {
  idle_.clear();  // the handles go before the share they use
}

std::unique_ptr<CurlTransport::Handle> CurlTransport::Acquire() {
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      auto h = std::move(idle_.back());
      idle_.pop_back();
      return h;
    }
    // The share is made with the first handle, once libcurl is loaded.
    if (!share_) share_ = std::make_unique<Share>();
  }
  auto h = std::make_unique<Handle>();
  if (h->easy == nullptr || h->multi == nullptr) return nullptr;
  CURL* easy = h->easy;
  Curl().easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A SOCKS5 proxy is offered user and password only, never Kerberos, which the release
  // binary does not carry.
  Curl().easy_setopt(easy, CURLOPT_SOCKS5_AUTH, static_cast<long>(CURLAUTH_BASIC));
  Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  Curl().easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  Curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  Curl().easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!options_.ca_file.empty()) Curl().easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file.c_str());
  if (!options_.ca_path.empty()) Curl().easy_setopt(easy, CURLOPT_CAPATH, options_.ca_path.c_str());
  if (share_->sh != nullptr) Curl().easy_setopt(easy, CURLOPT_SHARE, share_->sh);
  Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, h->slot.errbuf);
  Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  Curl().easy_setopt(easy, CURLOPT_HEADERDATA, &h->slot);
  Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  Curl().easy_setopt(easy, CURLOPT_WRITEDATA, &h->slot);
  Curl().easy_setopt(easy, CURLOPT_PREREQFUNCTION, &BeforeSend);
  Curl().easy_setopt(easy, CURLOPT_PREREQDATA, &h->slot);
  return h;
}

void CurlTransport::Release(std::unique_ptr<Handle> handle) {
  std::lock_guard lock(mu_);
  if (idle_.size() < options_.max_idle_handles) idle_.push_back(std::move(handle));
}

base::Result<Response> CurlTransport::RoundTrip(const Request& request) {
  if (auto err = ValidateRequest(request)) return err;
  const base::ContextPtr& ctx = request.context;
  if (ctx) {
    if (auto err = ctx->Err()) return err;
  }
  if (auto lib = internal::LoadCurl(); !lib.ok()) return lib.error();
  auto handle = Acquire();
  if (!handle) return base::NewError("curl: cannot create a transfer handle");

  Transfer transfer(request);
  Prepare(handle->slot, transfer);
  const Driven driven = Drive(handle->multi, handle->easy, ctx, options_.poll_interval);
  base::Result<Response> result = base::NewError("curl: transfer did not finish");
  if (driven.ended) {
    result = driven.ended;
  } else if (driven.mc != CURLM_OK) {
    result = base::Errorf("curl: %s", Curl().multi_strerror(driven.mc));
  } else if (driven.code != CURLE_OK) {
    result = TransferError(handle->slot, transfer, driven.code);
  } else {
    result = Collect(handle->easy, transfer);
  }
  Forget(handle->slot, transfer);
  Release(std::move(handle));
  return result;
}

TransportPtr DefaultTransport() {
  static const TransportPtr kTransport = std::make_shared<CurlTransport>();
  return kTransport;
}

}  // namespace veltorune::http
