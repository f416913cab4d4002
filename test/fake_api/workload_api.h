// The workload API of the fake: workloads with their versions, the instances of each workload
// (made up from its spec, paged), instance logs, initial passwords and restarts, virtual machine
// images, locations and metrics. Handlers run under the server's lock.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test/fake_api/object_store.h"
#include "test/fake_api/routing.h"

namespace veltorune::fake_api {

class WorkloadApi {
 public:
  WorkloadApi(ObjectStore& store, int default_instance_count);

  void Register(Router& router);

  // The key under which a workload is stored.
  static ObjectKey WorkloadKey(const std::string& stack, const std::string& id);

 private:
  Reply CreateWorkload(const ApiRequest& req, const PathParams& p);
  Reply GetWorkloads(const ApiRequest& req, const PathParams& p);
  Reply GetWorkload(const ApiRequest& req, const PathParams& p);
  Reply PutWorkload(const ApiRequest& req, const PathParams& p);
  Reply UpdateWorkload(const ApiRequest& req, const PathParams& p);
  Reply DeleteWorkload(const ApiRequest& req, const PathParams& p);

  Reply GetWorkloadInstances(const ApiRequest& req, const PathParams& p);
  Reply GetWorkloadInstance(const ApiRequest& req, const PathParams& p);
  Reply RestartInstance(const ApiRequest& req, const PathParams& p);
  Reply GetInitialPassword(const ApiRequest& req, const PathParams& p);
  Reply GetLogs(const ApiRequest& req, const PathParams& p);

  Reply GetLocations(const ApiRequest& req, const PathParams& p);
  Reply GetMetrics(const ApiRequest& req, const PathParams& p);

  Reply CreateImage(const ApiRequest& req, const PathParams& p);
  Reply GetImages(const ApiRequest& req, const PathParams& p);
  Reply GetImagesForFamily(const ApiRequest& req, const PathParams& p);
  Reply GetImage(const ApiRequest& req, const PathParams& p);
  Reply UpdateImage(const ApiRequest& req, const PathParams& p);
  Reply UpdateImageDeprecation(const ApiRequest& req, const PathParams& p);
  Reply DeleteImage(const ApiRequest& req, const PathParams& p);
  Reply DeleteImagesForFamily(const ApiRequest& req, const PathParams& p);

  // Reads and checks a {"workload": ...} body, and the version it may carry against `current`.
  // Returns the workload, or fills `error`.
  nlohmann::json ReadWorkloadBody(const ApiRequest& req, const StoredObject* current, Reply* error);
  StoredObject* FindWorkload(const ApiRequest& req, const PathParams& p, Reply* error);
  StoredObject* FindImage(const ApiRequest& req, const PathParams& p, Reply* error);
  // The instances of a workload as the API reports them.
  std::vector<nlohmann::json> Instances(const StoredObject& workload);
  // The workload and instance that the path names; `instance` is null (and `error` set) when
  // either is missing.
  struct InstanceLookup {
    StoredObject* workload = nullptr;
    std::vector<nlohmann::json> instances;
    const nlohmann::json* instance = nullptr;
    Reply error;
  };
  InstanceLookup LookUpInstance(const ApiRequest& req, const PathParams& p);
  std::string NewId();

  ObjectStore& store_;
  int default_instance_count_;
  int64_t next_id_ = 1;
};

}  // namespace veltorune::fake_api
