/*
 * Serves create, read, list, update and delete requests for networks, subnets, routes and network
 * policies out of a shared ObjectStore. Register ties each method and path to a handler. Handlers
 * that write let ReadRecord and the Check functions judge the body, then build the stored record
 * with Created or Replaced and answer with it. A lookup or read that fails returns null and fills
 * a Reply, which the handler passes on. No lock is taken here, although requests share the store
 * and the id counters, so the caller must let in one request at a time.
 */
#include "test/fake_api/network_api.h"

#include <arpa/inet.h>

#include <charconv>
#include <initializer_list>

#include "test/fake_api/api_objects.h"
#include "test/fake_api/record_schema.h"

namespace veltorune::fake_api {
namespace {

using nlohmann::json;

// The high part of the identifiers of each kind, so that ids of different kinds never meet.
constexpr uint64_t kNetworkIds = 1;
constexpr uint64_t kSubnetIds = 2;
constexpr uint64_t kRouteIds = 3;
constexpr uint64_t kPolicyIds = 4;

constexpr const char* kRegion = "us-east";

// Whether `text` is an IPv4 or IPv6 block in CIDR notation.
bool IsCidr(const std::string& text) {
  auto slash = text.find('/');
  if (slash == std::string::npos) return false;
  std::string address = text.substr(0, slash);
  std::string_view bits = std::string_view(text).substr(slash + 1);
  unsigned char buf[16];
  int max_bits = 0;
  if (inet_pton(AF_INET, address.c_str(), buf) == 1) {
    max_bits = 32;
  } else if (inet_pton(AF_INET6, address.c_str(), buf) == 1) {
    max_bits = 128;
  } else {
    return false;
  }
  int n = -1;
  auto [ptr, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), n);
  return !bits.empty() && ec == std::errc() && ptr == bits.data() + bits.size() && n >= 0 &&
         n <= max_bits;
}

// Names a member the way error details show it: Field("subnet", "prefix") is "subnet.prefix"; with
// a null envelope, as for networks, the name stays bare.
std::string Field(const char* envelope, const std::string& name) {
  return envelope == nullptr ? name : std::string(envelope) + "." + name;
}

// The members of `record` that requests may set: `members`, and the labels and annotations of
// the metadata.
json Writable(const json& record, std::initializer_list<const char*> members) {
  // Starting from an empty object means that members not listed, such as an id or a
  // metadata.version from the client, are not copied. A null member is treated like an absent one.
  json out = json::object();
  for (const char* key : members) {
    if (const json& v = Member(record, key); !v.is_null()) out[key] = v;
  }
  if (const json& meta = Member(record, "metadata"); meta.is_object()) {
    json m = json::object();
    for (const char* key : {"labels", "annotations"}) {
      if (const json& v = Member(meta, key); !v.is_null()) m[key] = v;
    }
    out["metadata"] = std::move(m);
  }
  return out;
}

// These lists decide what Writable copies from a request. A new member that clients may set has to
// be added to its list, or it is dropped before the record is stored.
constexpr std::initializer_list<const char*> kNetworkMembers = {"ipFamilies", "ipv6Subnet", "name",
                                                                "rootSubnet", "slug"};
constexpr std::initializer_list<const char*> kSubnetMembers = {"name", "prefix", "slug"};
constexpr std::initializer_list<const char*> kRouteMembers = {"destinationPrefixes",
                                                              "gatewaySelectors", "name", "slug"};
constexpr std::initializer_list<const char*> kPolicyMembers = {"description", "name", "slug",
                                                               "spec"};

// The violations of a record's required and CIDR members.
std::vector<FieldViolation> CheckRecord(const json& record, const char* envelope,
                                        std::initializer_list<const char*> required,
                                        std::initializer_list<const char*> cidrs) {
  std::vector<FieldViolation> bad;
  for (const char* key : required) {
    if (Text(record, key).empty()) bad.push_back({Field(envelope, key), "is required"});
  }
  for (const char* key : cidrs) {
    const std::string& text = Text(record, key);
    // Empty text is skipped: a missing required prefix is then reported once as required and not
    // again as malformed, and an absent optional one such as ipv6Subnet passes.
    if (!text.empty() && !IsCidr(text)) {
      bad.push_back({Field(envelope, key), "must be a block in CIDR notation"});
    }
  }
  return bad;
}

// A route needs a name, and its destinations are CIDR blocks.
std::vector<FieldViolation> CheckRoute(const json& route) {
  auto bad = CheckRecord(route, "route", {"name"}, {});
  const json& prefixes = Member(route, "destinationPrefixes");
  // The is_array() test comes before size(), so a route without destinations runs no round. A
  // malformed second entry is reported as route.destinationPrefixes[1].
  for (size_t i = 0; prefixes.is_array() && i < prefixes.size(); ++i) {
    if (prefixes[i].is_string() && !IsCidr(prefixes[i].get<std::string>())) {
      bad.push_back({"route.destinationPrefixes[" + std::to_string(i) + "]",
                     "must be a block in CIDR notation"});
    }
  }
  return bad;
}

}  // namespace

NetworkApi::NetworkApi(ObjectStore& store) : store_(store) {}

// Networks live under v1 but their subnets and routes under v1alpha, as in the request paths. A
// network's key is therefore no prefix of its children's keys, which is why DeleteNetwork has to
// search for them separately.
ObjectKey NetworkApi::NetworkKey(const std::string& stack, const std::string& id) {
  return ObjectKey{"ipam", "v1", "stacks", stack, "networks", id};
}

// The network id is part of the key, so a subnet asked for under another network is not found.
ObjectKey NetworkApi::SubnetKey(const std::string& stack, const std::string& network,
                                const std::string& id) {
  return ObjectKey{"ipam", "v1alpha", "stacks", stack, "networks", network, "subnets", id};
}

ObjectKey NetworkApi::RouteKey(const std::string& stack, const std::string& network,
                               const std::string& id) {
  return ObjectKey{"ipam", "v1alpha", "stacks", stack, "networks", network, "routes", id};
}

ObjectKey NetworkApi::PolicyKey(const std::string& stack, const std::string& id) {
  return ObjectKey{"ipam", "v1", "stacks", stack, "network_policies", id};
}

void NetworkApi::Register(Router& router) {
  // Turns a member function into a handler for the router. The lambdas keep `this`, so the
  // NetworkApi must not move or be destroyed while the router can still call them.
  auto bind = [this](Reply (NetworkApi::*fn)(const ApiRequest&, const PathParams&)) {
    return [this, fn](const ApiRequest& req, const PathParams& p) { return (this->*fn)(req, p); };
  };
  const std::string networks = "/ipam/v1/stacks/{stack_id}/networks";
  const std::string network = networks + "/{network_id}";
  const std::string below = "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}";
  const std::string policies = "/ipam/v1/stacks/{stack_id}/network_policies";
  const std::string policy = policies + "/{network_policy_id}";
  router.Add("POST", networks, bind(&NetworkApi::CreateNetwork));
  router.Add("GET", networks, bind(&NetworkApi::GetNetworks));
  router.Add("GET", network, bind(&NetworkApi::GetNetwork));
  // Networks are changed with PATCH, which merges; subnets, routes and policies use PUT, which
  // replaces the writable members as a whole.
  router.Add("PATCH", network, bind(&NetworkApi::UpdateNetwork));
  router.Add("DELETE", network, bind(&NetworkApi::DeleteNetwork));
  router.Add("POST", below + "/subnets", bind(&NetworkApi::CreateSubnet));
  router.Add("GET", below + "/subnets", bind(&NetworkApi::GetSubnets));
  router.Add("GET", below + "/subnets/{subnet_id}", bind(&NetworkApi::GetSubnet));
  router.Add("PUT", below + "/subnets/{subnet_id}", bind(&NetworkApi::UpdateSubnet));
  router.Add("DELETE", below + "/subnets/{subnet_id}", bind(&NetworkApi::DeleteSubnet));
  router.Add("POST", below + "/routes", bind(&NetworkApi::CreateRoute));
  router.Add("GET", below + "/routes", bind(&NetworkApi::GetRoutes));
  router.Add("GET", below + "/routes/{route_id}", bind(&NetworkApi::GetRoute));
  router.Add("PUT", below + "/routes/{route_id}", bind(&NetworkApi::UpdateRoute));
  router.Add("DELETE", below + "/routes/{route_id}", bind(&NetworkApi::DeleteRoute));
  router.Add("POST", policies, bind(&NetworkApi::CreatePolicy));
  router.Add("GET", policies, bind(&NetworkApi::GetPolicies));
  router.Add("GET", policy, bind(&NetworkApi::GetPolicy));
  router.Add("PUT", policy, bind(&NetworkApi::UpdatePolicy));
  router.Add("DELETE", policy, bind(&NetworkApi::DeletePolicy));
}

// Returns a pointer into the store, valid only while the object stays there, or null after putting
// a 404 in *error. On success *error is left untouched.
StoredObject* NetworkApi::Find(const ApiRequest& req, const ObjectKey& key, const std::string& what,
                               Reply* error) {
  StoredObject* obj = store_.Find(key);
  if (obj == nullptr) *error = ErrorReply(req, 404, what + " not found");
  return obj;
}

// Subnet and route handlers call this before anything else, so a missing network gives a 404 that
// names the network, whatever the body holds.
StoredObject* NetworkApi::FindNetwork(const ApiRequest& req, const PathParams& p, Reply* error) {
  return Find(req, NetworkKey(p["stack_id"], p["network_id"]),
              "network \"" + p["network_id"] + "\" in stack \"" + p["stack_id"] + "\"", error);
}

// Gives the record from the request body, or a JSON null with *error set, so callers test
// is_null(). A null `envelope` means that the body itself is the record, as for networks;
// otherwise the record is the member of that name. `current` is the stored object on updates and
// null on creates.
json NetworkApi::ReadRecord(const ApiRequest& req, const Node& shape, const char* envelope,
                            const StoredObject* current, const PathParams& p, Reply* error) {
  json body;
  if (!ReadBody(req, shape, envelope == nullptr ? "network" : envelope, &body, error)) {
    return nullptr;
  }
  json record = envelope == nullptr ? body : Member(body, envelope);
  if (envelope != nullptr && !record.is_object()) {
    *error = ErrorReply(req, 400, std::string("invalid ") + envelope, {{envelope, "is required"}});
    return nullptr;
  }
  // Identifiers in the body, where the record has them, must be those of the path.
  std::vector<FieldViolation> bad;
  // Only identifiers that are present are compared: a body without stackId passes, one whose
  // stackId differs from the path is rejected with 400.
  for (const auto& [member, param] :
       {std::pair{"networkId", "network_id"}, std::pair{"stackId", "stack_id"}}) {
    const std::string& given = Text(record, member);
    if (!given.empty() && given != p[param]) {
      bad.push_back({Field(envelope, member), "is not the " + std::string(param) + " of the path"});
    }
  }
  // On creates an id in the body is not compared with anything, because Writable later drops it
  // and Created assigns a new one.
  if (current != nullptr) {
    const std::string& given = Text(record, "id");
    if (!given.empty() && given != Text(current->data, "id")) {
      bad.push_back({Field(envelope, "id"), "is not the identifier of the path"});
    }
  }
  if (!bad.empty()) {
    *error = ErrorReply(req, 400, std::string("invalid ") + (envelope ? envelope : "network"), bad);
    return nullptr;
  }
  // Optimistic locking: a version sent with an update must equal the stored one. With "3" stored,
  // sending "2" gives 409, while sending none overwrites whatever is there. Handlers change the
  // object only after this check.
  const std::string& version = Text(Member(record, "metadata"), "version");
  if (current != nullptr && !version.empty()) {
    const std::string& have = Text(Member(current->data, "metadata"), "version");
    if (version != have) {
      *error = ErrorReplyWithCode(
          req, 409, 10,  // ABORTED
          "version \"" + version + "\" is not the current version \"" + have + "\"");
      return nullptr;
    }
  }
  return record;
}

// Adds the members that the server owns to a new record. One counter serves all kinds of object,
// and `kind` keeps their ids apart. The clock is read once, so createdAt and updatedAt start out
// equal.
json NetworkApi::Created(json record, const std::string& stack, uint64_t kind) {
  std::string now = Now();
  record["id"] = UuidFrom(kind, static_cast<uint64_t>(next_id_++));
  record["stackId"] = stack;
  if (Text(record, "slug").empty()) record["slug"] = Slugify(Text(record, "name"), "object");
  json& meta = record["metadata"];
  if (!meta.is_object()) meta = json::object();
  meta["version"] = "1";
  meta["createdAt"] = now;
  meta["updatedAt"] = now;
  return record;
}

// Builds the next state from `record`, taking over from `old` only what the server owns; any other
// member missing from `record` is gone. `old` is only read, so callers may pass the very object to
// which they then assign the result.
json NetworkApi::Replaced(const json& old, json record) {
  for (const char* owned : {"id", "stackId", "networkId", "virtualNetworkIdentifier"}) {
    // networkId is set only on subnets and routes, virtualNetworkIdentifier only on networks, so
    // absent ones are skipped instead of being stored as null.
    if (const json& v = Member(old, owned); !v.is_null()) record[owned] = v;
  }
  // Without a slug in the request the old one stays, even if the name changes; it is not derived
  // anew.
  if (Text(record, "slug").empty()) record["slug"] = Member(old, "slug");
  json& meta = record["metadata"];
  if (!meta.is_object()) meta = json::object();
  const json& old_meta = Member(old, "metadata");
  meta["createdAt"] = Member(old_meta, "createdAt");
  meta["version"] = NextVersion(Text(old_meta, "version"));
  meta["updatedAt"] = Now();
  return record;
}

// Sets the parts of a route that the server works out. It has to run after Created or Replaced,
// which make sure that metadata is an object, and on each write, since Writable drops statuses and
// the client's annotations may lack the network's slug.
void NetworkApi::FillRoute(json& route, const json& network) {
  const json& selectors = Member(route, "gatewaySelectors");
  bool has_gateway = selectors.is_array() && !selectors.empty();
  json status = {{"region", kRegion}, {"state", has_gateway ? "RUNNING" : "NO_GATEWAY"}};
  if (has_gateway) {
    // The two low bytes of the network's number become the middle of the gateway address: 258 is 1
    // * 256 + 2 and gives 10.1.2.1. A network without an integer there counts as 0 and gives
    // 10.0.0.1.
    int32_t vni = Member(network, "virtualNetworkIdentifier").is_number_integer()
                      ? Member(network, "virtualNetworkIdentifier").get<int32_t>()
                      : 0;
    status["gatewayIps"] = {"10." + std::to_string((vni >> 8) & 0xff) + "." +
                            std::to_string(vni & 0xff) + ".1"};
  }
  route["statuses"] = json::array({status});
  route["metadata"]["annotations"][kNetworkSlugAnnotation] = Text(network, "slug");
}

Reply NetworkApi::List(const ApiRequest& req, const ObjectKey& prefix, const char* kind) {
  std::vector<PageItem> items;
  // The keys wanted are one part longer than the prefix, namely by the id, hence the depth of 1.
  for (auto [key, obj] : store_.Below(prefix, 1)) items.push_back({obj->order, obj->data});
  return PageReply(req, kind, items);
}

// ---- networks

Reply NetworkApi::CreateNetwork(const ApiRequest& req, const PathParams& p) {
  Reply error;
  json n =
      ReadRecord(req, *GetNetworkSchemas().create_network_request, nullptr, nullptr, p, &error);
  if (n.is_null()) return error;
  if (auto bad = CheckRecord(n, nullptr, {"name", "rootSubnet"}, {"rootSubnet", "ipv6Subnet"});
      !bad.empty()) {
    return ErrorReply(req, 400, "invalid network", bad);
  }
  json stored = Created(Writable(n, kNetworkMembers), p["stack_id"], kNetworkIds);
  // An absent or empty list becomes IPv4 alone. The choice is final, as UpdateNetwork does not
  // read ipFamilies.
  if (!Member(stored, "ipFamilies").is_array() || stored["ipFamilies"].empty()) {
    stored["ipFamilies"] = json::array({"IPv4"});
  }
  // Each network takes the next number, from which FillRoute later derives the gateway address of
  // its routes.
  stored["virtualNetworkIdentifier"] = next_vni_++;
  store_.Insert(NetworkKey(p["stack_id"], stored["id"]), stored);
  return JsonReply(200, {{"network", stored}});
}

Reply NetworkApi::GetNetworks(const ApiRequest& req, const PathParams& p) {
  // Stacks are not looked up anywhere in these handlers, so an unknown one yields a list without
  // items, not a 404.
  return List(req, {"ipam", "v1", "stacks", p["stack_id"], "networks"}, "network");
}

Reply NetworkApi::GetNetwork(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = FindNetwork(req, p, &error);
  if (obj == nullptr) return error;
  return JsonReply(200, {{"network", obj->data}});
}

// A partial update: a name given replaces the name, metadata given replaces the labels and
// annotations; the root subnet, the IP families and the IPv6 subnet never change.
Reply NetworkApi::UpdateNetwork(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = FindNetwork(req, p, &error);
  if (obj == nullptr) return error;
  json n = ReadRecord(req, *GetNetworkSchemas().update_network_request, nullptr, obj, p, &error);
  if (n.is_null()) return error;
  json next = obj->data;
  if (!Text(n, "name").empty()) next["name"] = n["name"];
  if (Member(n, "metadata").is_object()) {
    // Metadata given with labels but no annotations sets the labels and erases the annotations; a
    // request with no metadata at all leaves both as they were.
    json given = Writable(n, {})["metadata"];
    for (const char* key : {"labels", "annotations"}) {
      if (given.contains(key)) {
        next["metadata"][key] = given[key];
      } else {
        next["metadata"].erase(key);
      }
    }
  }
  obj->data = Replaced(obj->data, std::move(next));
  return JsonReply(200, {{"network", obj->data}});
}

// Deleting a network takes its subnets and routes with it.
Reply NetworkApi::DeleteNetwork(const ApiRequest& req, const PathParams& p) {
  Reply error;
  if (FindNetwork(req, p, &error) == nullptr) return error;
  store_.objects.erase(NetworkKey(p["stack_id"], p["network_id"]));
  // The keys are copied first and erased in a second pass, because the search hands out pointers
  // to entries that are about to go. The depth is 2, as each key adds "subnets" or "routes" and an
  // id.
  std::vector<ObjectKey> below;
  for (auto [key, obj] :
       store_.Below({"ipam", "v1alpha", "stacks", p["stack_id"], "networks", p["network_id"]}, 2)) {
    below.push_back(*key);
  }
  for (const auto& key : below) store_.objects.erase(key);
  return NoContent();
}

// ---- subnets

Reply NetworkApi::CreateSubnet(const ApiRequest& req, const PathParams& p) {
  Reply error;
  if (FindNetwork(req, p, &error) == nullptr) return error;
  json s = ReadRecord(req, *GetNetworkSchemas().subnet_envelope, "subnet", nullptr, p, &error);
  if (s.is_null()) return error;
  if (auto bad = CheckRecord(s, "subnet", {"name", "prefix"}, {"prefix"}); !bad.empty()) {
    return ErrorReply(req, 400, "invalid subnet", bad);
  }
  json stored = Created(Writable(s, kSubnetMembers), p["stack_id"], kSubnetIds);
  // Writable has dropped any networkId from the body, so it is set from the path. Replaced carries
  // it through later updates.
  stored["networkId"] = p["network_id"];
  store_.Insert(SubnetKey(p["stack_id"], p["network_id"], stored["id"]), stored);
  return JsonReply(200, {{"subnet", stored}});
}

Reply NetworkApi::GetSubnets(const ApiRequest& req, const PathParams& p) {
  Reply error;
  // Without this check a missing network would look like one that has no subnets.
  if (FindNetwork(req, p, &error) == nullptr) return error;
  return List(req,
              {"ipam", "v1alpha", "stacks", p["stack_id"], "networks", p["network_id"], "subnets"},
              "subnet");
}

Reply NetworkApi::GetSubnet(const ApiRequest& req, const PathParams& p) {
  Reply error;
  if (FindNetwork(req, p, &error) == nullptr) return error;
  StoredObject* obj = Find(req, SubnetKey(p["stack_id"], p["network_id"], p["subnet_id"]),
                           "subnet \"" + p["subnet_id"] + "\"", &error);
  if (obj == nullptr) return error;
  return JsonReply(200, {{"subnet", obj->data}});
}

Reply NetworkApi::UpdateSubnet(const ApiRequest& req, const PathParams& p) {
  Reply error;
  if (FindNetwork(req, p, &error) == nullptr) return error;
  StoredObject* obj = Find(req, SubnetKey(p["stack_id"], p["network_id"], p["subnet_id"]),
                           "subnet \"" + p["subnet_id"] + "\"", &error);
  if (obj == nullptr) return error;
  json s = ReadRecord(req, *GetNetworkSchemas().subnet_envelope, "subnet", obj, p, &error);
  if (s.is_null()) return error;
  if (auto bad = CheckRecord(s, "subnet", {"name", "prefix"}, {"prefix"}); !bad.empty()) {
    return ErrorReply(req, 400, "invalid subnet", bad);
  }
  // A full replacement: labels and annotations left out of the request disappear, while an omitted
  // slug survives through Replaced.
  obj->data = Replaced(obj->data, Writable(s, kSubnetMembers));
  return JsonReply(200, {{"subnet", obj->data}});
}

Reply NetworkApi::DeleteSubnet(const ApiRequest& req, const PathParams& p) {
  Reply error;
  if (FindNetwork(req, p, &error) == nullptr) return error;
  ObjectKey key = SubnetKey(p["stack_id"], p["network_id"], p["subnet_id"]);
  // Looked up first so that a second delete of the same subnet answers 404 rather than success.
  if (Find(req, key, "subnet \"" + p["subnet_id"] + "\"", &error) == nullptr) return error;
  store_.objects.erase(key);
  return NoContent();
}

// ---- routes

Reply NetworkApi::CreateRoute(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* network = FindNetwork(req, p, &error);
  if (network == nullptr) return error;
  json r = ReadRecord(req, *GetNetworkSchemas().route_envelope, "route", nullptr, p, &error);
  if (r.is_null()) return error;
  if (auto bad = CheckRoute(r); !bad.empty()) return ErrorReply(req, 400, "invalid route", bad);
  json stored = Created(Writable(r, kRouteMembers), p["stack_id"], kRouteIds);
  stored["networkId"] = p["network_id"];
  // Runs before Insert so that the status is stored with the route; GetRoute and GetRoutes return
  // it as stored and compute nothing.
  FillRoute(stored, network->data);
  store_.Insert(RouteKey(p["stack_id"], p["network_id"], stored["id"]), stored);
  return JsonReply(200, {{"route", stored}});
}

Reply NetworkApi::GetRoutes(const ApiRequest& req, const PathParams& p) {
  Reply error;
  if (FindNetwork(req, p, &error) == nullptr) return error;
  return List(req,
              {"ipam", "v1alpha", "stacks", p["stack_id"], "networks", p["network_id"], "routes"},
              "route");
}

Reply NetworkApi::GetRoute(const ApiRequest& req, const PathParams& p) {
  Reply error;
  if (FindNetwork(req, p, &error) == nullptr) return error;
  StoredObject* obj = Find(req, RouteKey(p["stack_id"], p["network_id"], p["route_id"]),
                           "route \"" + p["route_id"] + "\"", &error);
  if (obj == nullptr) return error;
  return JsonReply(200, {{"route", obj->data}});
}

Reply NetworkApi::UpdateRoute(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* network = FindNetwork(req, p, &error);
  if (network == nullptr) return error;
  StoredObject* obj = Find(req, RouteKey(p["stack_id"], p["network_id"], p["route_id"]),
                           "route \"" + p["route_id"] + "\"", &error);
  if (obj == nullptr) return error;
  json r = ReadRecord(req, *GetNetworkSchemas().route_envelope, "route", obj, p, &error);
  if (r.is_null()) return error;
  if (auto bad = CheckRoute(r); !bad.empty()) return ErrorReply(req, 400, "invalid route", bad);
  // Built aside and assigned once complete. Writable has dropped the old statuses, so FillRoute
  // judges the new selectors: taking away the last one turns RUNNING into NO_GATEWAY.
  json next = Replaced(obj->data, Writable(r, kRouteMembers));
  FillRoute(next, network->data);
  obj->data = std::move(next);
  return JsonReply(200, {{"route", obj->data}});
}

Reply NetworkApi::DeleteRoute(const ApiRequest& req, const PathParams& p) {
  Reply error;
  if (FindNetwork(req, p, &error) == nullptr) return error;
  ObjectKey key = RouteKey(p["stack_id"], p["network_id"], p["route_id"]);
  if (Find(req, key, "route \"" + p["route_id"] + "\"", &error) == nullptr) return error;
  store_.objects.erase(key);
  return NoContent();
}

// ---- network policies

Reply NetworkApi::CreatePolicy(const ApiRequest& req, const PathParams& p) {
  // Policies belong to the stack directly, so no network is looked up here, and deleting a network
  // leaves them alone.
  Reply error;
  json np =
      ReadRecord(req, *GetNetworkSchemas().policy_envelope, "networkPolicy", nullptr, p, &error);
  if (np.is_null()) return error;
  if (auto bad = CheckRecord(np, "networkPolicy", {"name"}, {}); !bad.empty()) {
    return ErrorReply(req, 400, "invalid networkPolicy", bad);
  }
  json stored = Created(Writable(np, kPolicyMembers), p["stack_id"], kPolicyIds);
  store_.Insert(PolicyKey(p["stack_id"], stored["id"]), stored);
  return JsonReply(200, {{"networkPolicy", stored}});
}

Reply NetworkApi::GetPolicies(const ApiRequest& req, const PathParams& p) {
  // The list names its kind in snake case, while single policies are wrapped as networkPolicy.
  return List(req, {"ipam", "v1", "stacks", p["stack_id"], "network_policies"}, "network_policy");
}

Reply NetworkApi::GetPolicy(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = Find(req, PolicyKey(p["stack_id"], p["network_policy_id"]),
                           "network policy \"" + p["network_policy_id"] + "\"", &error);
  if (obj == nullptr) return error;
  return JsonReply(200, {{"networkPolicy", obj->data}});
}

Reply NetworkApi::UpdatePolicy(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = Find(req, PolicyKey(p["stack_id"], p["network_policy_id"]),
                           "network policy \"" + p["network_policy_id"] + "\"", &error);
  if (obj == nullptr) return error;
  json np = ReadRecord(req, *GetNetworkSchemas().policy_envelope, "networkPolicy", obj, p, &error);
  if (np.is_null()) return error;
  if (auto bad = CheckRecord(np, "networkPolicy", {"name"}, {}); !bad.empty()) {
    return ErrorReply(req, 400, "invalid networkPolicy", bad);
  }
  // description and spec are replaced too: one that the request omits is removed from the policy.
  obj->data = Replaced(obj->data, Writable(np, kPolicyMembers));
  return JsonReply(200, {{"networkPolicy", obj->data}});
}

Reply NetworkApi::DeletePolicy(const ApiRequest& req, const PathParams& p) {
  Reply error;
  ObjectKey key = PolicyKey(p["stack_id"], p["network_policy_id"]);
  // The lookup only serves the 404; the erase goes by key.
  if (Find(req, key, "network policy \"" + p["network_policy_id"] + "\"", &error) == nullptr) {
    return error;
  }
  store_.objects.erase(key);
  return NoContent();
}

}  // namespace veltorune::fake_api
