// The fake API's in-memory objects, keyed by the decoded segments of each object's API path
// ("workload", "v1", "stacks", <stack>, "workloads", <id>), so that the control interface can
// reach any object through the path the API serves it at. Guarded by the server's one lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace veltorune::fake_api {

using ObjectKey = std::vector<std::string>;

struct StoredObject {
  int64_t order = 0;  // creation order; lists are sorted by it
  nlohmann::json data;
  // Workloads only: the instance count set through the control interface, restarts and initial
  // passwords per instance name.
  std::optional<int> instance_count;
  std::map<std::string, int> restarts;
  std::map<std::string, std::string> passwords;
};

struct ObjectStore {
  std::map<ObjectKey, StoredObject> objects;
  int64_t next_order = 1;

  StoredObject* Find(const ObjectKey& key) {
    auto it = objects.find(key);
    return it == objects.end() ? nullptr : &it->second;
  }

  StoredObject& Insert(const ObjectKey& key, nlohmann::json data) {
    StoredObject& obj = objects[key];
    obj = StoredObject{};
    obj.order = next_order++;
    obj.data = std::move(data);
    return obj;
  }

  // Objects whose key is `prefix` followed by exactly `depth` more segments, in creation order.
  std::vector<std::pair<const ObjectKey*, StoredObject*>> Below(const ObjectKey& prefix,
                                                                size_t depth) {
    std::vector<std::pair<const ObjectKey*, StoredObject*>> found;
    for (auto it = objects.lower_bound(prefix); it != objects.end(); ++it) {
      const ObjectKey& key = it->first;
      if (key.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), key.begin())) {
        break;
      }
      if (key.size() == prefix.size() + depth) found.emplace_back(&key, &it->second);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
    return found;
  }
};

}  // namespace veltorune::fake_api
