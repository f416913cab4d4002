// The networking API of the fake: VPC networks, their subnets and routes, and network policies,
// per stack. Subnets and routes exist only under a network of their stack and go with it. Every
// route carries the network-slug annotation (kNetworkSlugAnnotation) with its network's slug, as
// the platform adds it. Handlers run under the server's lock.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "test/fake_api/object_store.h"
#include "test/fake_api/record_schema.h"
#include "test/fake_api/routing.h"

namespace veltorune::fake_api {

inline constexpr const char* kNetworkSlugAnnotation = "veltorune.com/network-slug";

class NetworkApi {
 public:
  explicit NetworkApi(ObjectStore& store);

  void Register(Router& router);

  // The keys under which the objects are stored (the segments of their API paths).
  static ObjectKey NetworkKey(const std::string& stack, const std::string& id);
  static ObjectKey SubnetKey(const std::string& stack, const std::string& network,
                             const std::string& id);
  static ObjectKey RouteKey(const std::string& stack, const std::string& network,
                            const std::string& id);
  static ObjectKey PolicyKey(const std::string& stack, const std::string& id);

 private:
  Reply CreateNetwork(const ApiRequest& req, const PathParams& p);
  Reply GetNetworks(const ApiRequest& req, const PathParams& p);
  Reply GetNetwork(const ApiRequest& req, const PathParams& p);
  Reply UpdateNetwork(const ApiRequest& req, const PathParams& p);
  Reply DeleteNetwork(const ApiRequest& req, const PathParams& p);

  Reply CreateSubnet(const ApiRequest& req, const PathParams& p);
  Reply GetSubnets(const ApiRequest& req, const PathParams& p);
  Reply GetSubnet(const ApiRequest& req, const PathParams& p);
  Reply UpdateSubnet(const ApiRequest& req, const PathParams& p);
  Reply DeleteSubnet(const ApiRequest& req, const PathParams& p);

  Reply CreateRoute(const ApiRequest& req, const PathParams& p);
  Reply GetRoutes(const ApiRequest& req, const PathParams& p);
  Reply GetRoute(const ApiRequest& req, const PathParams& p);
  Reply UpdateRoute(const ApiRequest& req, const PathParams& p);
  Reply DeleteRoute(const ApiRequest& req, const PathParams& p);

  Reply CreatePolicy(const ApiRequest& req, const PathParams& p);
  Reply GetPolicies(const ApiRequest& req, const PathParams& p);
  Reply GetPolicy(const ApiRequest& req, const PathParams& p);
  Reply UpdatePolicy(const ApiRequest& req, const PathParams& p);
  Reply DeletePolicy(const ApiRequest& req, const PathParams& p);

  // The object at `key`, or null with a 404 naming `what` in `error`.
  StoredObject* Find(const ApiRequest& req, const ObjectKey& key, const std::string& what,
                     Reply* error);
  StoredObject* FindNetwork(const ApiRequest& req, const PathParams& p, Reply* error);
  // The record under `envelope` of a checked body, with its version checked against `current`
  // and its identifiers against the path; null with `error` set when it fails.
  nlohmann::json ReadRecord(const ApiRequest& req, const Node& shape, const char* envelope,
                            const StoredObject* current, const PathParams& p, Reply* error);
  // Fills what the platform owns on a create: id, stackId, the metadata's version and dates.
  nlohmann::json Created(nlohmann::json record, const std::string& stack, uint64_t kind);
  // The replacement of `old` by `record`: what the platform owns is kept, the version moves on.
  static nlohmann::json Replaced(const nlohmann::json& old, nlohmann::json record);
  // The route as the platform keeps it: statuses and the network-slug annotation filled.
  static void FillRoute(nlohmann::json& route, const nlohmann::json& network);
  Reply List(const ApiRequest& req, const ObjectKey& prefix, const char* kind);

  ObjectStore& store_;
  int64_t next_id_ = 1;
  int32_t next_vni_ = 4096;
};

}  // namespace veltorune::fake_api
