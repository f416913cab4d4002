// Requests and replies of the fake API as its handlers see them, the route table (path patterns
// over decoded segments, 405 with Allow for a known path), JSON body reading and list paging.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "test/fake_api/wire.h"

namespace veltorune::fake_api {

struct ApiRequest {
  std::string method;
  std::string path;                   // as sent, without the query
  std::vector<std::string> segments;  // decoded path segments
  std::string raw_query;
  Params query;  // decoded, in order
  Params headers;
  std::string body;
  std::string request_id;
  int connection = 0;  // the client's port: requests on one connection share it

  std::optional<std::string> Header(std::string_view name) const;  // case-insensitive
  std::optional<std::string> Query(std::string_view key) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  Params headers;
  bool drop = false;  // close the connection without an answer
};

Reply JsonReply(int status, const nlohmann::json& body);
Reply NoContent();
Reply ErrorReply(const ApiRequest& req, int status, std::string_view message,
                 const std::vector<FieldViolation>& violations = {});
// A status record whose code is not the one the HTTP status implies (an aborted write: 409, 10).
Reply ErrorReplyWithCode(const ApiRequest& req, int status, int code, std::string_view message);

// A path parameter of a matched route, by its name in the pattern.
class PathParams {
 public:
  void Add(std::string name, std::string value);
  const std::string& operator[](std::string_view name) const;

 private:
  Params params_;
};

using Handler = std::function<Reply(const ApiRequest&, const PathParams&)>;

class Router {
 public:
  // `pattern` is a path such as "/workload/v1/stacks/{stack_id}/workloads"; a "{name}" segment
  // matches any one segment, which must not be empty.
  void Add(std::string method, std::string_view pattern, Handler handler);
  // nullopt when no pattern matches the path.
  std::optional<Reply> Dispatch(const ApiRequest& req) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> pattern;
    Handler handler;
  };
  std::vector<Route> routes_;
};

// Splits a raw path into decoded segments; nullopt on a broken escape, a "." or ".." segment or
// a segment that is not UTF-8.
std::optional<std::vector<std::string>> SplitPath(std::string_view raw_path);

// Parses a JSON request body (an empty body reads as {}); a reply to send on failure.
std::variant<nlohmann::json, Reply> ParseJsonBody(const ApiRequest& req);
// Parses JSON text with a nesting limit; nullopt on any failure.
std::optional<nlohmann::json> ParseJsonText(std::string_view text, std::string* error);

// One page of an ordered list, keyed by increasing order numbers, under "results" and "pageInfo".
struct PageItem {
  int64_t order;
  nlohmann::json value;
};
Reply PageReply(const ApiRequest& req, std::string_view cursor_kind,
                const std::vector<PageItem>& items);

}  // namespace veltorune::fake_api
