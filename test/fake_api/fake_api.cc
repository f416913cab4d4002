/*
 * Runs the fake API as a child process and talks to it over HTTP with libcurl. Start spawns the
 * child and waits for a ready line on its standard output, which supplies the base URL and CA file
 * that Call needs. Control sends a request under /_fake and turns the outcome into an error text,
 * empty on success; the journal, fault and object methods build on it. Answers go through the
 * small JSON reader here. Stop ends the child and closes the watch pipe, and the destructor calls
 * it too.
 */
#include "test/fake_api/fake_api.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace veltorune::fake_api {
namespace {

// A small JSON reader for the fake's answers (its ready line and journal). The client library
// keeps to the standard library, POSIX and libcurl.
struct Json {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  // Reading a null leaves this default in place, so a value must be read into a fresh Json.
  Type type = Type::kNull;
  bool boolean = false;
  std::string text;  // a string's value or a number's literal
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // The first of several equal keys wins. A value that is not an object has no members, so the
  // result is null and lookups need no type check.
  const Json* Find(std::string_view key) const {
    for (const auto& [k, v] : members) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  // An absent member and one of another type both give "", so callers cannot tell them apart.
  std::string String(std::string_view key) const {
    const Json* v = Find(key);
    return v != nullptr && v->type == Type::kString ? v->text : "";
  }
  int64_t Int(std::string_view key) const {
    const Json* v = Find(key);
    // Conversion stops at the first character that is not a digit, so a literal of 1.5 gives 1.
    return v != nullptr && v->type == Type::kNumber ? std::strtoll(v->text.c_str(), nullptr, 10)
                                                    : 0;
  }
};

// A recursive descent reader. The methods start at pos_ and leave it just past what they took;
// after a false result the output may be partly filled. It holds only a view, so the text must
// outlive the reader, and pos_ is not reset, so one reader serves one document.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool Read(Json* out) {
    if (!Value(out, 0)) return false;
    Space();
    // Anything but whitespace after the value makes the document unreadable.
    return pos_ == text_.size();
  }

 private:
  void Space() {
    while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) != nullptr) ++pos_;
  }
  bool Literal(std::string_view word) {
    // The position moves only on a match, so callers can try one word after another. Near the end
    // substr gives a shorter piece, which cannot be equal.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  bool Value(Json* out, int depth) {
    // Bounds the recursion through Object and Array: the outermost value has depth 0, and depth 65
    // is refused.
    if (depth > 64) return false;
    Space();
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (c == '{') return Object(out, depth);
    if (c == '[') return Array(out, depth);
    if (c == '"') {
      out->type = Json::Type::kString;
      return String(&out->text);
    }
    if (Literal("true") || Literal("false")) {
      out->type = Json::Type::kBool;
      // c was read before Literal moved the position, so it still tells true from false.
      out->boolean = c == 't';
      return true;
    }
    if (Literal("null")) return true;
    // The digits are kept as text and converted only in Int, so a large integer does not pass
    // through a double. An empty run means that no value starts here.
    size_t start = pos_;
    while (pos_ < text_.size() && std::strchr("+-.eE0123456789", text_[pos_]) != nullptr) ++pos_;
    if (pos_ == start) return false;
    out->type = Json::Type::kNumber;
    out->text = std::string(text_.substr(start, pos_ - start));
    return true;
  }
  bool Object(Json* out, int depth) {
    out->type = Json::Type::kObject;
    ++pos_;
    Space();
    // The empty object is settled before the loop, which insists on a key. A comma right before
    // the closing brace therefore fails.
    if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
    while (true) {
      Space();
      std::string key;
      if (pos_ >= text_.size() || text_[pos_] != '"' || !String(&key)) return false;
      Space();
      if (pos_ >= text_.size() || text_[pos_++] != ':') return false;
      Json value;
      if (!Value(&value, depth + 1)) return false;
      out->members.emplace_back(std::move(key), std::move(value));
      Space();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == '}') return ++pos_, true;
      if (text_[pos_++] != ',') return false;
    }
  }
  bool Array(Json* out, int depth) {
    out->type = Json::Type::kArray;
    ++pos_;
    Space();
    if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
    while (true) {
      Json value;
      // After a comma a value must follow, so [1,] fails here at the bracket.
      if (!Value(&value, depth + 1)) return false;
      out->items.push_back(std::move(value));
      Space();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == ']') return ++pos_, true;
      if (text_[pos_++] != ',') return false;
    }
  }
  // Takes exactly four hex digits of either case, most significant first: "00e9" gives 14 * 16 + 9
  // = 233.
  bool Hex4(uint32_t* out) {
    if (pos_ + 4 > text_.size()) return false;
    *out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      int v = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (v < 0) return false;
      *out = *out * 16 + uint32_t(v);
    }
    return true;
  }
  bool String(std::string* out) {
    // Callers have already checked that a quote stands here.
    ++pos_;  // the opening quote
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out->push_back(e);
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          uint32_t cp;
          if (!Hex4(&cp)) return false;
          // Characters above U+FFFF are escaped as two halves, and Literal both tests for the
          // second and steps over its prefix. For D83D and DE00 the sum is 0x10000 + 0xF400 +
          // 0x200 = 0x1F600.
          if (cp >= 0xD800 && cp <= 0xDBFF && Literal("\\u")) {
            uint32_t low;
            if (!Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(cp, out);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  // The lead byte tells the length, and the following bytes carry six bits each: 0xE9 has 3 above
  // its low six bits and 0x29 in them, which gives C3 A9.
  static void AppendUtf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
      out->push_back(char(cp));
    } else if (cp < 0x800) {
      out->push_back(char(0xC0 | (cp >> 6)));
      out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(char(0xE0 | (cp >> 12)));
      out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(char(0xF0 | (cp >> 18)));
      out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(char(0x80 | (cp & 0x3F)));
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(char(c));
        }
    }
  }
  return out + "\"";
}

}  // namespace

// Collects six bits per character and emits a byte once eight are there. "TWE=" supplies 19, 22
// and 4: the first byte is 0x4D after two characters, the second 0x61 after three, and the two
// bits left over are dropped, giving "Ma".
std::string DecodeBase64(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    auto v = kAlphabet.find(c);
    if (v == std::string_view::npos) continue;  // padding
    // Old bits fall off the top of the unsigned buffer; only the lowest ones are ever read.
    buffer = (buffer << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(char((buffer >> bits) & 0xff));
    }
  }
  return out;
}

namespace {

bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Header names are compared without regard to case, and the first match wins; repeated headers
// stay available in the list itself.
std::optional<std::string> FindHeader(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (EqualsFold(k, name)) return v;
  }
  return std::nullopt;
}

// Reads an array of two-element arrays, which keeps order and repeated names as an object could
// not. Elements of another length are skipped.
Headers Pairs(const Json* list) {
  Headers out;
  if (list == nullptr) return out;
  for (const auto& pair : list->items) {
    if (pair.items.size() == 2) out.emplace_back(pair.items[0].text, pair.items[1].text);
  }
  return out;
}

// libcurl may deliver a body in several pieces, so this appends. Returning a count other than the
// one received would make it abort the transfer.
size_t CollectBody(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

size_t CollectHeader(char* data, size_t size, size_t n, void* user) {
  std::string_view line(data, size * n);
  // Splitting at the first colon keeps colons inside the value. Lines without one, such as the
  // blank line that ends the headers, are passed over.
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    static_cast<Headers*>(user)->emplace_back(std::string(line.substr(0, colon)),
                                              std::string(value));
  }
  return size * n;
}

std::string DefaultBinary() {
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv("VELTORUNE_FAKE_API_BINARY"); env != nullptr && *env) {
    return env;
  }
  return VR_FAKE_API_BINARY;
}

// Moves a descriptor to 10 or above with close-on-exec set, so that duplicating it onto a low
// number in the child always clears that flag.
int Lift(int fd) {
  int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return lifted;
}

}  // namespace

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  return FindHeader(headers, name);
}

std::optional<std::string> JournalEntry::Header(std::string_view name) const {
  return FindHeader(headers, name);
}

std::optional<std::string> JournalEntry::QueryParam(std::string_view key) const {
  for (const auto& [k, v] : query_params) {
    // Unlike header names, keys must match in case.
    if (k == key) return v;
  }
  return std::nullopt;
}

// The result holds either a running fake or an error. On the error returns below, the local fake
// is destroyed, and its Stop ends and reaps whatever was started.
FakeApi::Started FakeApi::Start(FakeApiOptions options) {
  static std::once_flag curl_once;
  // libcurl's global setup has to come before its other use and is done once per process, even
  // when several threads start fakes.
  std::call_once(curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Started started;
  std::unique_ptr<FakeApi> fake(new FakeApi);
  fake->options_ = std::move(options);
  const FakeApiOptions& o = fake->options_;

  int watch[2], out[2];
  // Close-on-exec keeps these ends out of spawned programs. A child that inherited the write end
  // of the watch pipe would hold that pipe open by itself.
  if (pipe2(watch, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    started.error_ = std::string("pipe: ") + std::strerror(errno);
    return started;
  }
  int child_watch = Lift(watch[0]), child_out = Lift(out[1]);
  // This end stays open until Stop. If this process dies first, the kernel closes it and the
  // child's end reads end of file.
  fake->watch_fd_ = watch[1];

  std::string binary = o.binary.empty() ? DefaultBinary() : o.binary;
  std::vector<std::string> args = {binary,
                                   "--token-lifetime",
                                   std::to_string(o.token_lifetime_seconds),
                                   "--instances",
                                   std::to_string(o.instances_per_workload),
                                   "--watch-fd",
                                   "3"};
  if (o.verbose) args.push_back("--verbose");
  args.insert(args.end(), o.extra_args.begin(), o.extra_args.end());
  // Credentials travel in the environment, where other users cannot read them.
  std::vector<std::string> env;
  // Settings of this family in the caller's environment are dropped, so that only the values added
  // below reach the child; 15 is the length of the prefix.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "VELTORUNE_FAKE_", 15) != 0) env.emplace_back(*e);
  }
  env.push_back("VELTORUNE_FAKE_CLIENT_ID=" + o.client_id);
  env.push_back("VELTORUNE_FAKE_CLIENT_SECRET=" + o.client_secret);
  env.push_back("VELTORUNE_FAKE_ACCESS_TOKEN=" + o.access_token);
  // These arrays point into the strings of args and env, so neither vector may change until the
  // spawn is done.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The target 3 is the number passed with --watch-fd above. Both sources were lifted to 10 or
  // more, so neither duplication overwrites the other's source.
  posix_spawn_file_actions_adddup2(&actions, child_watch, 3);
  posix_spawn_file_actions_adddup2(&actions, child_out, 1);
  // The path is used as it stands, without a search in PATH. Errors come back as the return value,
  // not in errno.
  int rc = posix_spawn(&fake->pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The child's ends are closed right after this. If the parent kept the write end of the output
  // pipe, the read below would never see end of file from a child that died.
  posix_spawn_file_actions_destroy(&actions);
  ::close(child_watch);
  ::close(child_out);
  if (rc != 0) {
    // Without a child there must be nothing for Stop to signal.
    fake->pid_ = -1;
    ::close(out[0]);
    started.error_ = "cannot start " + binary + ": " + std::strerror(rc);
    return started;
  }

  // The ready line: one JSON object, printed once the fake accepts connections.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The line may arrive in pieces. The time left is worked out anew in each round, so slow pieces
  // cannot stretch the total wait.
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    // The count is tested first because poll takes a negative timeout as no limit.
    if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
      started.error_ = "the fake API did not report ready within 20 seconds";
      break;
    }
    char buf[512];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) {
      // End of file means the child closed its output. It is reaped here for its status, and the
      // pid is cleared so that Stop does not signal a number that may since belong to another
      // process.
      int status = 0;
      ::waitpid(fake->pid_, &status, 0);
      fake->pid_ = -1;
      started.error_ =
          "the fake API exited before it was ready (wait status " + std::to_string(status) + ")";
      break;
    }
    line.append(buf, size_t(n));
  }
  ::close(out[0]);
  // After a timeout the child may still be running; the destructor of the local fake stops it on
  // this return.
  if (!started.error_.empty()) return started;

  Json ready;
  // The temporary string lives until the whole condition has been evaluated, long enough for the
  // reader's view of it.
  if (!JsonReader(line.substr(0, line.find('\n'))).Read(&ready) ||
      ready.type != Json::Type::kObject) {
    started.error_ = "unreadable ready line from the fake API: " + line;
    return started;
  }
  fake->port_ = int(ready.Int("port"));
  fake->base_url_ = ready.String("base_url");
  fake->ca_file_ = ready.String("ca_file");
  started.fake_ = std::move(fake);
  return started;
}

FakeApi::~FakeApi() { Stop(); }

// Can be called more than once: the pid and the descriptor are reset after use, so a later call
// finds nothing to do.
void FakeApi::Stop() {
  // The test matters beyond tidiness: kill with 0 or -1 would signal a whole group of processes.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int status = 0;
    // waitpid gives 0 while the child still runs. Once it has exited this call also reaps it, so
    // no zombie is left.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        // Killed before it could clean up after itself.
        ::unlink(ca_file_.c_str());
        ::rmdir(ca_file_.substr(0, ca_file_.rfind('/')).c_str());
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
  }
  if (watch_fd_ >= 0) {
    ::close(watch_fd_);
    watch_fd_ = -1;
  }
}

// Uses a new curl handle for each call. A failed transfer is told in `error`; an HTTP error status
// is an ordinary answer here, and judging it is left to the caller.
HttpResponse FakeApi::Call(const std::string& method, const std::string& path,
                           const std::string& body, const std::string& bearer,
                           const std::string& content_type) const {
  HttpResponse response;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    response.error = "curl_easy_init failed";
    return response;
  }
  std::string url = base_url_ + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_.c_str());
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  // An empty proxy overrides the proxy variables of the environment, so requests go straight to
  // the fake.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 60000L);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // These methods send a body even when it is empty, so the request states a length of zero.
  bool sends_body = !body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
  if (method == "HEAD") {
    // With HEAD as a mere custom name, libcurl would wait for a body that never comes.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (sends_body) {
    // libcurl keeps the pointer without copying, so the body must live until the transfer is done.
    // The explicit size lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  }
  // A name with nothing after the colon removes the header. Otherwise libcurl may announce a
  // larger body with Expect and wait for the server's go-ahead.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  std::string type_header = "Content-Type: " + content_type;
  if (sends_body && !content_type.empty())
    headers = curl_slist_append(headers, type_header.c_str());
  // Removes the form type that libcurl would add by itself, so a request can go out with no
  // content type at all.
  if (sends_body && content_type.empty()) headers = curl_slist_append(headers, "Content-Type:");
  std::string auth_header = "Authorization: Bearer " + bearer;
  if (!bearer.empty()) headers = curl_slist_append(headers, auth_header.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
  CURLcode rc = curl_easy_perform(curl);
  if (rc == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  } else {
    response.error = curl_easy_strerror(rc);
  }
  // The handle only refers to the list, so it is freed after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

std::string FakeApi::FetchToken(std::string* error) const {
  std::string form = "grant_type=client_credentials";
  for (auto [key, value] : {std::pair{"client_id", &options_.client_id},
                            std::pair{"client_secret", &options_.client_secret}}) {
    // Escaping keeps characters such as & and = in a value from being read as form syntax.
    char* escaped = curl_easy_escape(nullptr, value->c_str(), int(value->size()));
    form += std::string("&") + key + "=" + (escaped != nullptr ? escaped : "");
    curl_free(escaped);
  }
  HttpResponse r =
      Call("POST", "/identity/v1/oauth2/token", form, "", "application/x-www-form-urlencoded");
  Json token;
  // A 200 answer without a readable, non-empty token counts as a failure too.
  if (r.status != 200 || !JsonReader(r.body).Read(&token) || token.String("access_token").empty()) {
    if (error != nullptr) {
      *error = "token request failed: " + (r.error.empty() ? std::to_string(r.status) : r.error) +
               " " + r.body;
    }
    return "";
  }
  return token.String("access_token");
}

std::string FakeApi::Control(const std::string& method, const std::string& path,
                             const std::string& body, std::string* response_body) const {
  HttpResponse r = Call(method, "/_fake" + path, body);
  // A transport failure is checked first, since there is no status to judge then. `response_body`
  // is written only on success.
  if (!r.error.empty()) return method + " /_fake" + path + ": " + r.error;
  if (r.status >= 300) {
    return method + " /_fake" + path + ": status " + std::to_string(r.status) + ": " + r.body;
  }
  if (response_body != nullptr) *response_body = std::move(r.body);
  return "";
}

std::vector<JournalEntry> FakeApi::Journal(int64_t since, std::string* error) const {
  std::vector<JournalEntry> entries;
  std::string body;
  std::string failure = Control("GET", "/journal?since=" + std::to_string(since), "", &body);
  Json journal;
  if (failure.empty() && !JsonReader(body).Read(&journal)) failure = "unreadable journal";
  if (!failure.empty()) {
    // The list is empty on failure as well as when nothing was recorded, so `error` is what tells
    // the two apart.
    if (error != nullptr) *error = failure;
    return entries;
  }
  const Json* list = journal.Find("entries");
  // Both branches yield a vector by value that lives through the loop; without "entries" it is
  // empty.
  for (const Json& e : list != nullptr ? list->items : std::vector<Json>{}) {
    JournalEntry entry;
    entry.seq = e.Int("seq");
    entry.request_id = e.String("request_id");
    entry.method = e.String("method");
    entry.path = e.String("path");
    entry.query = e.String("query");
    entry.query_params = Pairs(e.Find("query_params"));
    entry.headers = Pairs(e.Find("headers"));
    // The presence of the encoded member decides, not its content, so an empty one gives an empty
    // body.
    entry.body =
        e.Find("body_base64") != nullptr ? DecodeBase64(e.String("body_base64")) : e.String("body");
    entry.bearer = e.String("bearer");
    entry.connection = int(e.Int("connection"));
    entry.status = int(e.Int("status"));
    entry.fault = e.Int("fault");
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string FakeApi::ClearJournal() const { return Control("DELETE", "/journal", ""); }

std::string FakeApi::ArmFault(const Fault& f, int64_t* id) const {
  std::string json =
      "{\"method\":" + Quote(f.method) + ",\"path\":" + Quote(f.path) +
      ",\"skip\":" + std::to_string(f.skip) + ",\"count\":" + std::to_string(f.count) +
      ",\"status\":" + std::to_string(f.status) + ",\"content_type\":" + Quote(f.content_type) +
      ",\"delay_ms\":" + std::to_string(f.delay_ms) + ",\"drop\":" + (f.drop ? "true" : "false") +
      ",\"drop_after\":" + (f.drop_after ? "true" : "false") + ",\"headers\":{";
  for (size_t i = 0; i < f.headers.size(); ++i) {
    json += (i > 0 ? "," : "") + Quote(f.headers[i].first) + ":" + Quote(f.headers[i].second);
  }
  json += "}";
  // An absent body is left out of the request, while an empty one is sent as "", so the two remain
  // distinct.
  if (f.body) json += ",\"body\":" + Quote(*f.body);
  json += "}";
  std::string body;
  std::string failure = Control("POST", "/faults", json, &body);
  Json answer;
  // `id` keeps its old value when the request fails or the answer cannot be read.
  if (failure.empty() && id != nullptr && JsonReader(body).Read(&answer)) *id = answer.Int("id");
  return failure;
}

std::string FakeApi::ClearFaults() const { return Control("DELETE", "/faults", ""); }

std::string FakeApi::GetObject(const std::string& api_path, std::string* json) const {
  // Control puts /_fake before the path, so "/x" is fetched from "/_fake/x".
  return Control("GET", api_path, "", json);
}

std::string FakeApi::PatchObject(const std::string& api_path,
                                 const std::string& merge_patch) const {
  return Control("PATCH", api_path, merge_patch);
}

std::string FakeApi::PutObject(const std::string& api_path, const std::string& json) const {
  return Control("PUT", api_path, json);
}

std::string FakeApi::DeleteObject(const std::string& api_path) const {
  return Control("DELETE", api_path, "");
}

std::string FakeApi::SetInstanceCount(const std::string& workload_path, int count) const {
  return Control("PUT", workload_path + "/instances", "{\"count\":" + std::to_string(count) + "}");
}

}  // namespace veltorune::fake_api
