// The object storage API of the fake: buckets per stack (with an endpoint URL made up from the
// bucket and a visibility that starts private), bucket and stack metrics in the Prometheus
// shape, and the access keys of each user, whose secret only the answer to generating them
// shows. Handlers run under the server's lock.
#pragma once

#include <cstdint>
#include <string>

#include "test/fake_api/object_store.h"
#include "test/fake_api/routing.h"

namespace veltorune::fake_api {

class StorageApi {
 public:
  explicit StorageApi(ObjectStore& store);

  void Register(Router& router);

  // The key under which a bucket is stored.
  static ObjectKey BucketKey(const std::string& stack, const std::string& id);

 private:
  Reply CreateBucket(const ApiRequest& req, const PathParams& p);
  Reply GetBuckets(const ApiRequest& req, const PathParams& p);
  Reply GetBucket(const ApiRequest& req, const PathParams& p);
  Reply UpdateBucket(const ApiRequest& req, const PathParams& p);
  Reply DeleteBucket(const ApiRequest& req, const PathParams& p);
  Reply GetBucketMetrics(const ApiRequest& req, const PathParams& p);
  Reply GetStackMetrics(const ApiRequest& req, const PathParams& p);
  Reply GenerateCredentials(const ApiRequest& req, const PathParams& p);
  Reply GetCredentials(const ApiRequest& req, const PathParams& p);
  Reply DeleteCredential(const ApiRequest& req, const PathParams& p);

  StoredObject* FindBucket(const ApiRequest& req, const PathParams& p, Reply* error);
  // Metrics of the given buckets over the request's time window.
  Reply Metrics(const ApiRequest& req, const std::vector<std::string>& bucket_ids);

  ObjectStore& store_;
  int64_t next_id_ = 1;
};

}  // namespace veltorune::fake_api
