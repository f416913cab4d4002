/*
 * Serves buckets, their metrics and per-user access keys as JSON records kept in the shared
 * ObjectStore. Register binds each route to a member function, and the handlers build store keys
 * that mirror the URL path, so listing a collection means reading one level below its prefix.
 * Handlers that take a JSON body check its shape first and then look for required members, because
 * the shape check accepts absent ones. Metrics are computed from the query and the bucket's
 * position, not from stored data.
 */
#include "test/fake_api/storage_api.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "test/fake_api/record_schema.h"

namespace veltorune::fake_api {
namespace {

using nlohmann::json;

Node Leaf(Kind kind, std::vector<std::string> values = {}) {
  Node n;
  n.kind = kind;
  n.values = std::move(values);
  return n;
}
// Fields are held as plain pointers and not owned, so the nodes passed in must outlive the result;
// here they are all constants of namespace scope.
Node Object(std::vector<std::pair<std::string, const Node*>> fields) {
  Node n;
  n.kind = Kind::kObject;
  n.fields = std::move(fields);
  return n;
}

const Node kText = Leaf(Kind::kString);
const Node kVisibility = Leaf(Kind::kEnum, {"PRIVATE", "PUBLIC"});
// A shape cannot say that a member is required, so {} passes this one and CreateBucket tests for
// both members itself.
const Node kCreateRequest = Object({{"label", &kText}, {"region", &kText}});
const Node kUpdateRequest = Object({{"visibility", &kVisibility}});

// Gives keys such as storage, v1, stacks, the stack, "buckets", the id. The stack is always part
// of the key, which keeps equal ids in different stacks apart.
ObjectKey StackKey(const std::string& stack, std::initializer_list<std::string> rest) {
  ObjectKey key = {"storage", "v1", "stacks", stack};
  key.insert(key.end(), rest);
  return key;
}

// Absent, null and non-string members all read as "", so callers can treat an empty result as a
// missing value.
std::string Str(const json& obj, const char* key) {
  if (!obj.is_object()) return "";
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : "";
}

// Reads a JSON body and checks it against `shape`; a 400 reply in `error` when it fails.
std::optional<json> CheckedBody(const ApiRequest& req, const Node& shape, std::string_view what,
                                Reply* error) {
  auto parsed = ParseJsonBody(req);
  if (auto* reply = std::get_if<Reply>(&parsed)) {
    *error = std::move(*reply);
    return std::nullopt;
  }
  json body = std::move(std::get<json>(parsed));
  std::vector<FieldViolation> violations;
  // A body that was empty arrives here as {} and yields no violations, so success does not mean
  // that any member is present.
  CheckShape(body, shape, "", violations);
  if (violations.empty()) return body;
  *error = ErrorReply(req, 400, "invalid " + std::string(what), violations);
  return std::nullopt;
}

// The alphabet must not be empty, since its size is the divisor.
std::string RandomText(size_t n, std::string_view alphabet) {
  std::random_device rd;
  std::string out;
  for (size_t i = 0; i < n; ++i) out += alphabet[rd() % alphabet.size()];
  return out;
}

// A label as a host name part: lower-case letters, digits and dashes.
std::string HostLabel(const std::string& text) {
  // Each run of other characters becomes one dash, with none at either end: "My Bucket_01!" gives
  // "my-bucket-01".
  std::string out;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  // Text without any usable character would leave an empty host name part, so a fixed word takes
  // its place. This applies to regions as well as labels.
  return out.empty() ? "bucket" : out;
}

}  // namespace

StorageApi::StorageApi(ObjectStore& store) : store_(store) {}

ObjectKey StorageApi::BucketKey(const std::string& stack, const std::string& id) {
  return StackKey(stack, {"buckets", id});
}

void StorageApi::Register(Router& router) {
  // The returned closures hold this object's address, so it must outlive the router and must not
  // be moved after registration.
  auto bind = [this](Reply (StorageApi::*fn)(const ApiRequest&, const PathParams&)) {
    return [this, fn](const ApiRequest& req, const PathParams& p) { return (this->*fn)(req, p); };
  };
  const std::string stack = "/storage/v1/stacks/{stack_id}";
  const std::string buckets = stack + "/buckets";
  const std::string bucket = buckets + "/{bucket_id}";
  const std::string credentials = stack + "/users/{user_id}/credentials";
  router.Add("POST", buckets, bind(&StorageApi::CreateBucket));
  router.Add("GET", buckets, bind(&StorageApi::GetBuckets));
  router.Add("GET", bucket, bind(&StorageApi::GetBucket));
  router.Add("PUT", bucket, bind(&StorageApi::UpdateBucket));
  router.Add("DELETE", bucket, bind(&StorageApi::DeleteBucket));
  router.Add("GET", bucket + "/metrics", bind(&StorageApi::GetBucketMetrics));
  router.Add("GET", stack + "/metrics", bind(&StorageApi::GetStackMetrics));
  router.Add("POST", credentials + "/generate", bind(&StorageApi::GenerateCredentials));
  router.Add("GET", credentials, bind(&StorageApi::GetCredentials));
  router.Add("DELETE", credentials + "/{access_key}", bind(&StorageApi::DeleteCredential));
}

// Returns a pointer to the stored object itself, so changes made through it change the store. On
// nullptr, the 404 to send is in `error`.
StoredObject* StorageApi::FindBucket(const ApiRequest& req, const PathParams& p, Reply* error) {
  StoredObject* obj = store_.Find(BucketKey(p["stack_id"], p["bucket_id"]));
  if (obj == nullptr) {
    *error = ErrorReply(
        req, 404, "bucket \"" + p["bucket_id"] + "\" not found in stack \"" + p["stack_id"] + "\"");
  }
  return obj;
}

Reply StorageApi::CreateBucket(const ApiRequest& req, const PathParams& p) {
  Reply error;
  auto body = CheckedBody(req, kCreateRequest, "bucket", &error);
  if (!body) return error;
  std::vector<FieldViolation> missing;
  // Catches null and "" as well as absent members, and collects both names so that one reply
  // reports everything missing.
  for (const char* key : {"label", "region"}) {
    if (Str(*body, key).empty()) missing.push_back({key, "is required"});
  }
  if (!missing.empty()) return ErrorReply(req, 400, "invalid bucket", missing);
  char id[40];
  // Pads to at least 8 hex digits: a counter of 26 gives "bkt-0000001a". Even a full 64-bit value
  // needs only 21 bytes with the terminator. Refused requests return earlier and use up no id.
  std::snprintf(id, sizeof id, "bkt-%08llx", static_cast<unsigned long long>(next_id_++));
  const std::string now = FormatTime(Clock::now());
  // The id in the host name keeps endpoints distinct when labels repeat, which nothing here
  // forbids. Both times come from one clock reading, so a new bucket shows them equal. Visibility
  // starts as PRIVATE because the create shape refuses that member; only an update can change it.
  json bucket = {{"createdAt", now},
                 {"endpointUrl", "https://" + HostLabel(Str(*body, "label")) + "-" + id + "." +
                                     HostLabel(Str(*body, "region")) + ".storage.veltorune.test"},
                 {"id", id},
                 {"label", Str(*body, "label")},
                 {"region", Str(*body, "region")},
                 {"updatedAt", now},
                 {"visibility", "PRIVATE"}};
  store_.Insert(BucketKey(p["stack_id"], id), bucket);
  return JsonReply(200, {{"bucket", bucket}});
}

// PageReply compares order numbers to find its start, so this relies on Below yielding objects in
// increasing order. The stack itself is not looked up, so an unknown one is not refused.
Reply StorageApi::GetBuckets(const ApiRequest& req, const PathParams& p) {
  std::vector<PageItem> items;
  for (auto [key, obj] : store_.Below(StackKey(p["stack_id"], {"buckets"}), 1)) {
    items.push_back({obj->order, obj->data});
  }
  return PageReply(req, "bucket", items);
}

Reply StorageApi::GetBucket(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = FindBucket(req, p, &error);
  if (obj == nullptr) return error;
  return JsonReply(200, {{"bucket", obj->data}});
}

Reply StorageApi::UpdateBucket(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = FindBucket(req, p, &error);
  if (obj == nullptr) return error;
  // Runs after the lookup, so a missing bucket gets 404 even when the body is bad too. Reading the
  // body does not touch the store, so `obj` is still valid afterwards.
  auto body = CheckedBody(req, kUpdateRequest, "bucket update", &error);
  if (!body) return error;
  const std::string visibility = Str(*body, "visibility");
  if (visibility.empty()) {
    return ErrorReply(req, 400, "invalid bucket update", {{"visibility", "is required"}});
  }
  // Edits the stored record in place, leaving its order number alone, so the bucket keeps its
  // place in lists and existing cursors still work.
  obj->data["visibility"] = visibility;
  obj->data["updatedAt"] = FormatTime(Clock::now());
  return JsonReply(200, {{"bucket", obj->data}});
}

Reply StorageApi::DeleteBucket(const ApiRequest& req, const PathParams& p) {
  // The parameter may be absent, but any other spelling, such as "1" or "TRUE", gets a 400 before
  // the bucket is looked up.
  if (auto force = req.Query("force_delete"); force && *force != "true" && *force != "false") {
    return ErrorReply(req, 400, "invalid delete", {{"force_delete", "must be true or false"}});
  }
  Reply error;
  if (FindBucket(req, p, &error) == nullptr) return error;
  store_.objects.erase(BucketKey(p["stack_id"], p["bucket_id"]));
  return NoContent();
}

Reply StorageApi::Metrics(const ApiRequest& req, const std::vector<std::string>& bucket_ids) {
  std::vector<FieldViolation> violations;
  std::optional<Clock::time_point> times[2];
  const char* keys[2] = {"start_time", "end_time"};
  for (int k = 0; k < 2; ++k) {
    if (auto v = req.Query(keys[k])) {
      times[k] = ParseTime(*v);
      if (!times[k]) violations.push_back({keys[k], "must be an RFC 3339 date-time"});
    }
  }
  // Compares only when both times were given and parsed. Equal times are allowed.
  if (times[0] && times[1] && *times[1] < *times[0]) {
    violations.push_back({"end_time", "must not be before start_time"});
  }
  if (!violations.empty()) return ErrorReply(req, 400, "invalid metrics query", violations);
  // Values depend only on series and sample index, so tests can predict them: series 1 at index 7
  // gives 4096 * 2 + 512 * 2 = 9216. Both numbers are sent as text.
  auto sample = [](Clock::time_point t, size_t series, size_t i) {
    auto unix = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    return json{{"unixTime", std::to_string(unix)},
                {"value", std::to_string(4096 * (series + 1) + 512 * (i % 5))}};
  };
  // Either bound alone makes this a range query. A missing end means now, and a missing start
  // means one hour before the end. A start in the future without an end gives series with no
  // samples.
  const bool range = times[0] || times[1];
  const auto end = times[1].value_or(Clock::now());
  const auto start = times[0].value_or(end - std::chrono::hours(1));
  json results = json::array();
  for (size_t s = 0; s < bucket_ids.size(); ++s) {
    json labels = {{"__name__", "storage_bucket_bytes"}, {"bucket_id", bucket_ids[s]}};
    if (!range) {
      results.push_back({{"metric", labels}, {"value", sample(end, s, 0)}});
      continue;
    }
    json values = json::array();
    // Twelve steps with both ends included give 13 samples, five minutes apart for one hour. The
    // one-second minimum gives each sample its own unixTime and keeps the step above zero when
    // start equals end, which then yields a single sample.
    auto step = std::max<Clock::duration>((end - start) / 12, std::chrono::seconds(1));
    size_t i = 0;
    for (auto t = start; t <= end && i < 100; t += step, ++i) values.push_back(sample(t, s, i));
    results.push_back({{"metric", labels}, {"values", values}});
  }
  json data =
      range ? json{{"matrix", {{"results", results}}}} : json{{"vector", {{"results", results}}}};
  return JsonReply(200, {{"data", data}, {"status", "SUCCESS"}});
}

Reply StorageApi::GetBucketMetrics(const ApiRequest& req, const PathParams& p) {
  Reply error;
  // Looked up only for the 404, since the metrics need nothing but the id.
  if (FindBucket(req, p, &error) == nullptr) return error;
  return Metrics(req, {p["bucket_id"]});
}

Reply StorageApi::GetStackMetrics(const ApiRequest& req, const PathParams& p) {
  std::vector<std::string> ids;
  for (auto [key, obj] : store_.Below(StackKey(p["stack_id"], {"buckets"}), 1)) {
    // The last key part is the bucket id, as BucketKey builds it. A bucket's values here follow
    // its position in the list, while GetBucketMetrics always reports it as the first series, so
    // the two can differ.
    ids.push_back(key->back());
  }
  return Metrics(req, ids);
}

Reply StorageApi::GenerateCredentials(const ApiRequest& req, const PathParams& p) {
  // Even {} is refused, unlike in the handlers that read JSON.
  if (!req.body.empty()) {
    return ErrorReply(req, 400, "generating credentials takes no body",
                      {{"body", "must be empty"}});
  }
  // Twenty characters in all. Capitals and digits need no escaping when the key comes back as a
  // path segment in a delete request.
  const std::string access = "AK" + RandomText(18, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  const std::string secret =
      RandomText(40, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/");
  json credential = {{"accessKey", access}, {"secretKey", secret}};
  store_.Insert(StackKey(p["stack_id"], {"users", p["user_id"], "credentials", access}),
                credential);
  return JsonReply(200, credential);
}

Reply StorageApi::GetCredentials(const ApiRequest& req, const PathParams& p) {
  (void)req;
  // Starts as an array so that a user without credentials gets [] and not null.
  json list = json::array();
  for (auto [key, obj] :
       store_.Below(StackKey(p["stack_id"], {"users", p["user_id"], "credentials"}), 1)) {
    // Copies just the access key; the stored record also holds the secret, which is sent only in
    // the reply that generates it.
    list.push_back({{"accessKey", Str(obj->data, "accessKey")}});
  }
  return JsonReply(200, {{"credentials", list}});
}

Reply StorageApi::DeleteCredential(const ApiRequest& req, const PathParams& p) {
  // The user is part of the key, so an access key belonging to another user is reported as not
  // found and stays in place.
  const ObjectKey key =
      StackKey(p["stack_id"], {"users", p["user_id"], "credentials", p["access_key"]});
  if (store_.Find(key) == nullptr) {
    return ErrorReply(
        req, 404,
        "access key \"" + p["access_key"] + "\" not found for user \"" + p["user_id"] + "\"");
  }
  store_.objects.erase(key);
  return NoContent();
}

}  // namespace veltorune::fake_api
