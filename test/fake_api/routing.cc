/*
 * Turns a request into a reply by matching its decoded path segments against registered patterns,
 * and supplies the helpers handlers use to read bodies, page lists and build errors.
 * Router::Dispatch tries routes in the order they were added and calls the first whose path and
 * method both fit, so all routes must be added before dispatching starts to count on them.
 * Handlers pass ParseJsonBody's error reply straight back, and end list requests in PageReply,
 * whose cursors are made and read by the same pair of local functions.
 */
#include "test/fake_api/routing.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace veltorune::fake_api {
namespace {

constexpr int kMaxJsonDepth = 64;
constexpr size_t kDefaultPageSize = 50;
constexpr size_t kMaxPageSize = 1000;

// Derives from std::runtime_error so that the std::exception handler in ParseJsonText reports it
// just like a syntax error.
struct TooDeep : std::runtime_error {
  TooDeep() : std::runtime_error("JSON nested too deeply") {}
};

// The kind is part of the text, as in "bucket:12" before encoding, so a cursor taken from one list
// is refused by a list of another kind.
std::string Cursor(std::string_view kind, int64_t order) {
  return Base64Encode(std::string(kind) + ":" + std::to_string(order));
}

std::optional<int64_t> ReadCursor(std::string_view kind, std::string_view cursor) {
  auto text = Base64Decode(cursor);
  // Requires at least one character after the colon: "bucket:" has 7 characters and fails for the
  // kind "bucket". The size test must come first, as it keeps the index of the colon in range.
  if (!text || text->size() <= kind.size() + 1 || text->compare(0, kind.size(), kind) != 0 ||
      (*text)[kind.size()] != ':') {
    return std::nullopt;
  }
  int64_t order = 0;
  const char* begin = text->data() + kind.size() + 1;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(begin, end, order);
  // Checking ptr refuses trailing text, so "bucket:12x" is not read as 12.
  if (ec != std::errc() || ptr != end || order < 0) return std::nullopt;
  return order;
}

}  // namespace

std::optional<std::string> ApiRequest::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (EqualsFold(k, name)) return v;
  }
  return std::nullopt;
}

std::optional<std::string> ApiRequest::Query(std::string_view key) const {
  return FindParam(query, key);
}

Reply JsonReply(int status, const nlohmann::json& body) {
  Reply r;
  r.status = status;
  // The replace handler substitutes invalid UTF-8 in string values; the default handler would
  // throw while the reply is being built.
  r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

Reply NoContent() {
  Reply r;
  r.status = 204;
  r.content_type.clear();
  return r;
}

Reply ErrorReply(const ApiRequest& req, int status, std::string_view message,
                 const std::vector<FieldViolation>& violations) {
  Reply r;
  r.status = status;
  r.body = StatusRecordBody(status, message, req.request_id, violations);
  return r;
}

Reply ErrorReplyWithCode(const ApiRequest& req, int status, int code, std::string_view message) {
  Reply r;
  r.status = status;
  r.body = StatusRecordBody(status, message, req.request_id, {}, code);
  return r;
}

void PathParams::Add(std::string name, std::string value) {
  params_.emplace_back(std::move(name), std::move(value));
}

const std::string& PathParams::operator[](std::string_view name) const {
  for (const auto& [k, v] : params_) {
    if (k == name) return v;
  }
  // An unknown name reads as an empty string instead of failing, so a name misspelt in a handler
  // shows up only as an empty value. The static gives the returned reference something lasting to
  // refer to.
  static const std::string kEmpty;
  return kEmpty;
}

void Router::Add(std::string method, std::string_view pattern, Handler handler) {
  // Patterns go through the same splitter as request paths, so both sides are compared in decoded
  // form.
  auto segments = SplitPath(pattern);
  routes_.push_back(
      Route{std::move(method), segments.value_or(std::vector<std::string>{}), std::move(handler)});
}

std::optional<Reply> Router::Dispatch(const ApiRequest& req) const {
  std::vector<std::string> allowed;
  for (const auto& route : routes_) {
    if (route.pattern.size() != req.segments.size()) continue;
    PathParams params;
    // Empty parameters are only noted during matching. The 400 waits until the method matches too,
    // so a wrong method on such a path still gets 405.
    std::vector<FieldViolation> empty;
    bool match = true;
    for (size_t i = 0; i < route.pattern.size() && match; ++i) {
      const std::string& p = route.pattern[i];
      if (p.size() > 2 && p.front() == '{' && p.back() == '}') {
        std::string name = p.substr(1, p.size() - 2);
        if (req.segments[i].empty()) empty.push_back({name, "must not be empty"});
        params.Add(std::move(name), req.segments[i]);
      } else {
        match = p == req.segments[i];
      }
    }
    if (!match) continue;
    // HEAD is answered as GET without a body.
    bool same = route.method == req.method || (req.method == "HEAD" && route.method == "GET");
    if (!same) {
      // The path fits but the method does not; a later route may still fit both. Methods are
      // listed once each, in route order, giving for example "POST, GET".
      if (std::find(allowed.begin(), allowed.end(), route.method) == allowed.end()) {
        allowed.push_back(route.method);
      }
      continue;
    }
    if (!empty.empty()) return ErrorReply(req, 400, "path parameter must not be empty", empty);
    return route.handler(req, params);
  }
  if (allowed.empty()) return std::nullopt;
  Reply r = ErrorReply(req, 405, "Method Not Allowed");
  std::string allow;
  for (const auto& m : allowed) allow += (allow.empty() ? "" : ", ") + m;
  r.headers.emplace_back("Allow", allow);
  return r;
}

// Empty segments are kept: "/a//b/" gives "a", "", "b", "", and "/" gives one empty segment.
// Dispatch depends on this to report an empty path parameter.
std::optional<std::vector<std::string>> SplitPath(std::string_view raw_path) {
  if (raw_path.empty() || raw_path.front() != '/') return std::nullopt;
  std::vector<std::string> segments;
  size_t start = 1;
  while (true) {
    size_t end = raw_path.find('/', start);
    std::string_view raw = raw_path.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Decoding follows the split, so an escaped slash stays inside its segment, and precedes the
    // dot tests, so escaped dots are refused as well.
    auto segment = PercentDecode(raw, false);
    if (!segment || *segment == "." || *segment == ".." || !ValidUtf8(*segment)) {
      return std::nullopt;
    }
    segments.push_back(std::move(*segment));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return segments;
}

std::optional<nlohmann::json> ParseJsonText(std::string_view text, std::string* error) {
  try {
    auto limit = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (depth > kMaxJsonDepth) throw TooDeep();
      return true;
    };
    return nlohmann::json::parse(text.begin(), text.end(), limit);
  } catch (const std::exception& e) {
    *error = e.what();
    return std::nullopt;
  }
}

std::variant<nlohmann::json, Reply> ParseJsonBody(const ApiRequest& req) {
  // Comes before the media type test, so a request without a body needs no Content-Type.
  if (req.body.empty()) return nlohmann::json::object();
  auto type = req.Header("Content-Type").value_or("");
  if (!IsMediaType(type, "application/json")) {
    return ErrorReply(req, 400,
                      "request body must be sent as application/json, not \"" + type + "\"");
  }
  std::string error;
  auto value = ParseJsonText(req.body, &error);
  if (!value) return ErrorReply(req, 400, "request body is not valid JSON: " + error);
  if (!value->is_object()) return ErrorReply(req, 400, "request body must be a JSON object");
  return std::move(*value);
}

Reply PageReply(const ApiRequest& req, std::string_view cursor_kind,
                const std::vector<PageItem>& items) {
  // An absent, empty or zero size means 50, and 5000 is cut to 1000. A sign, trailing text or a
  // value above INT32_MAX gets a 400.
  size_t first = kDefaultPageSize;
  if (auto text = req.Query("page_request.first"); text && !text->empty()) {
    uint64_t n = 0;
    auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    if (ec != std::errc() || ptr != text->data() + text->size() || n > INT32_MAX) {
      return ErrorReply(req, 400, "invalid page request",
                        {{"page_request.first", "must be a non-negative 32-bit integer"}});
    }
    if (n > 0) first = std::min<uint64_t>(n, kMaxPageSize);
  }
  size_t begin = 0;
  // Skips by comparing order numbers, not by finding the cursor's item, so paging goes on even if
  // that item was deleted. With orders 3, 5, 8 and a cursor at 5, the page starts at 8. This needs
  // items sorted by increasing order.
  if (auto after = req.Query("page_request.after"); after && !after->empty()) {
    auto order = ReadCursor(cursor_kind, *after);
    if (!order) {
      return ErrorReply(req, 400, "invalid page request",
                        {{"page_request.after", "is not a cursor of this list"}});
    }
    while (begin < items.size() && items[begin].order <= *order) ++begin;
  }
  size_t end = std::min(items.size(), begin + first);
  nlohmann::json results = nlohmann::json::array();
  for (size_t i = begin; i < end; ++i) results.push_back(items[i].value);
  // Counts the whole list, not this page. The cursors are left out when the page is empty, and the
  // two flags below are present only when true.
  nlohmann::json page_info = {{"totalCount", std::to_string(items.size())}};
  if (end > begin) {
    page_info["startCursor"] = Cursor(cursor_kind, items[begin].order);
    page_info["endCursor"] = Cursor(cursor_kind, items[end - 1].order);
  }
  if (end < items.size()) page_info["hasNextPage"] = true;
  if (begin > 0) page_info["hasPreviousPage"] = true;
  return JsonReply(200, {{"pageInfo", page_info}, {"results", results}});
}

}  // namespace veltorune::fake_api
