/*
 * Answers the workload, instance, image, location, metrics and log requests of the fake API.
 * Register ties each route to a handler, which finds its object in the shared ObjectStore, checks
 * the request, changes the stored JSON in place and replies. Workloads and images are stored,
 * whereas instances are computed from their workload on each request, with only restart counts and
 * initial passwords kept between calls. Stored workloads hold the secrets they were sent, so what
 * leaves in an answer passes through Present first. Logs and metrics are made up on the spot from
 * the names and the clock.
 */
#include "test/fake_api/workload_api.h"

#include <charconv>
#include <cstdio>
#include <random>

#include "test/fake_api/api_objects.h"
#include "test/fake_api/record_schema.h"

namespace veltorune::fake_api {
namespace {

using nlohmann::json;

// Stands for "no time": it fills the end of running containers, the deletion time of live
// instances and deprecation dates that were not given. IsDeprecated recognises it by its exact
// text.
constexpr const char* kZeroTime = "0001-01-01T00:00:00.000Z";

ObjectKey Key(std::initializer_list<std::string> segments) { return ObjectKey(segments); }

// The members of a workload that requests may set; the API owns the others.
json WritableWorkload(const json& w) {
  // Works on a copy and needs an object, which ReadWorkloadBody guarantees. Metadata is cut down
  // to labels and annotations, so a client's version or timestamps never reach the store;
  // ReadWorkloadBody compares the version before this runs.
  json out = w;
  for (const char* owned : {"id", "stackId", "status"}) out.erase(owned);
  if (auto it = out.find("metadata"); it != out.end() && it->is_object()) {
    json meta = json::object();
    for (const char* key : {"labels", "annotations"}) {
      if (it->contains(key)) meta[key] = (*it)[key];
    }
    *it = std::move(meta);
  }
  return out;
}

// What the API shows of a stored workload: secrets and the container DNS configuration are
// accepted but never returned.
void StripSecretsFromContainers(json& containers) {
  if (!containers.is_object()) return;
  for (auto& [name, container] : containers.items()) {
    if (!container.is_object()) continue;
    auto env = container.find("env");
    if (env == container.end() || !env->is_object()) continue;
    for (auto& [key, var] : env->items()) {
      // Only the value goes; the variable stays listed under its name, so a client can still see
      // that it exists.
      if (var.is_object()) var.erase("secretValue");
    }
  }
}

// Strips a copy, so the store keeps what the client sent and a later PATCH merges into the full
// data. A new secret member has to be removed here, because the create, read, list, PUT and PATCH
// answers and the specs inside instances all rely on this function.
json Present(const json& workload) {
  json out = workload;
  if (!out.is_object()) return out;
  auto spec = out.find("spec");
  if (spec == out.end() || !spec->is_object()) return out;
  for (const char* key : {"containers", "initContainers"}) {
    if (spec->contains(key)) StripSecretsFromContainers((*spec)[key]);
  }
  if (auto creds = spec->find("imagePullCredentials"); creds != spec->end() && creds->is_array()) {
    for (auto& cred : *creds) {
      if (cred.is_object() && cred.contains("dockerRegistry") &&
          cred["dockerRegistry"].is_object()) {
        // The registry entry itself stays in the answer, without its password.
        cred["dockerRegistry"].erase("password");
      }
    }
  }
  if (auto runtime = spec->find("runtime"); runtime != spec->end() && runtime->is_object()) {
    if (auto c = runtime->find("containers"); c != runtime->end() && c->is_object()) {
      c->erase("dnsConfig");
    }
  }
  return out;
}

struct Location {
  const char* city;
  const char* city_code;
  const char* country;
  const char* country_code;
  const char* continent;
  const char* continent_code;
  const char* region;
  const char* region_code;
  double latitude;
  double longitude;
};

// City codes should stay unique, since LocationForTarget takes the first match. Adding a row also
// changes the modulus there, and with it the location of targets that match no code.
constexpr Location kLocations[] = {
    {"Los Angeles", "LAX", "United States", "US", "North America", "NA", "US West", "us-west",
     34.0522, -118.2437},
    {"New York", "NYC", "United States", "US", "North America", "NA", "US East", "us-east", 40.7128,
     -74.006},
    {"Frankfurt", "FRA", "Germany", "DE", "Europe", "EU", "EU Central", "eu-central", 50.1109,
     8.6821},
    {"Amsterdam", "AMS", "Netherlands", "NL", "Europe", "EU", "EU West", "eu-west", 52.3676,
     4.9041},
    {"Singapore", "SIN", "Singapore", "SG", "Asia", "AS", "Asia Pacific", "ap-southeast", 1.3521,
     103.8198},
    {"Tokyo", "NRT", "Japan", "JP", "Asia", "AS", "Asia Pacific", "ap-northeast", 35.6762,
     139.6503},
    {"Sao Paulo", "GRU", "Brazil", "BR", "South America", "SA", "South America", "sa-east",
     -23.5505, -46.6333},
};

// The name joins region code and city code, as in "us-west-LAX". Both the location list and each
// instance use this form.
json LocationJson(const Location& l) {
  return {{"city", l.city},
          {"cityCode", l.city_code},
          {"continent", l.continent},
          {"continentCode", l.continent_code},
          {"country", l.country},
          {"countryCode", l.country_code},
          {"latitude", l.latitude},
          {"longitude", l.longitude},
          {"name", std::string(l.region_code) + "-" + l.city_code},
          {"region", l.region},
          {"regionCode", l.region_code},
          {"status", "ACTIVE"}};
}

// A target named after a city code runs there; any other name gets a location of its own.
const Location& LocationForTarget(const std::string& target) {
  for (const auto& l : kLocations) {
    if (EqualsFold(target, l.city_code)) return l;
  }
  // The hash gives the same target the same row throughout a run, but the standard does not fix
  // its value between programs or libraries, so tests should not expect a certain city. With more
  // names than rows, some share one.
  size_t h = std::hash<std::string>{}(target);
  return kLocations[h % std::size(kLocations)];
}

std::string RandomHex(size_t bytes) {
  std::random_device rd;
  std::string out;
  for (size_t i = 0; i < bytes; ++i) out += Hex(rd() & 0xff, 2);
  return out;
}

// Accepts just these spellings. "yes", "tRUE" and the empty text give nullopt, which callers
// report as a violation.
std::optional<bool> ParseBool(const std::string& text) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == t) return true;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == f) return false;
  }
  return std::nullopt;
}

// from_chars takes neither leading blanks nor a plus sign, and reports empty or overflowing text
// as an error. The pointer test refuses leftovers, so "12x" fails instead of counting as 12.
std::optional<int64_t> ParseCount(const std::string& text) {
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || ptr != text.data() + text.size() || n < 0) return std::nullopt;
  return n;
}

// A date that cannot be read, or the zero time, leaves the image not deprecated. A date in the
// future does not count yet, while one equal to now does.
bool IsDeprecated(const json& image, Clock::time_point now) {
  const std::string& date = Text(Member(image, "deprecation"), "deprecationDate");
  auto t = ParseTime(date);
  return t && date != kZeroTime && *t <= now;
}

// Family and tag are the last two segments. GetImages and DeleteImagesForFamily depend on that
// when they list by prefix and depth.
ObjectKey ImageKey(const std::string& stack, const std::string& family, const std::string& tag) {
  return Key({"workload", "v1", "stacks", stack, "images", family, tag});
}

}  // namespace

WorkloadApi::WorkloadApi(ObjectStore& store, int default_instance_count)
    : store_(store), default_instance_count_(default_instance_count) {}

// The id is the last segment, which GetMetrics reads back with key->back().
ObjectKey WorkloadApi::WorkloadKey(const std::string& stack, const std::string& id) {
  return Key({"workload", "v1", "stacks", stack, "workloads", id});
}

void WorkloadApi::Register(Router& router) {
  // Wraps a member function as a route handler. The handler captures this, so the object must
  // outlive the router's use of it and must not move after Register.
  auto bind = [this](Reply (WorkloadApi::*fn)(const ApiRequest&, const PathParams&)) {
    return [this, fn](const ApiRequest& req, const PathParams& p) { return (this->*fn)(req, p); };
  };
  // The names in braces are the ones handlers look up in PathParams, so renaming one here means
  // changing the p["..."] lookups as well.
  const std::string workloads = "/workload/v1/stacks/{stack_id}/workloads";
  const std::string workload = workloads + "/{workload_id}";
  const std::string instance = workload + "/instances/{instance_name}";
  const std::string images = "/workload/v1/stacks/{stack_id}/images";
  const std::string image = images + "/{image_family}/{image_tag}";
  router.Add("POST", workloads, bind(&WorkloadApi::CreateWorkload));
  router.Add("GET", workloads, bind(&WorkloadApi::GetWorkloads));
  router.Add("GET", workload, bind(&WorkloadApi::GetWorkload));
  router.Add("PUT", workload, bind(&WorkloadApi::PutWorkload));
  router.Add("PATCH", workload, bind(&WorkloadApi::UpdateWorkload));
  router.Add("DELETE", workload, bind(&WorkloadApi::DeleteWorkload));
  router.Add("GET", workload + "/instances", bind(&WorkloadApi::GetWorkloadInstances));
  router.Add("GET", instance, bind(&WorkloadApi::GetWorkloadInstance));
  router.Add("POST", instance + "/power/restart", bind(&WorkloadApi::RestartInstance));
  router.Add("GET", instance + "/passwords/initial", bind(&WorkloadApi::GetInitialPassword));
  router.Add("GET", instance + "/logs", bind(&WorkloadApi::GetLogs));
  router.Add("GET", "/workload/v1/locations", bind(&WorkloadApi::GetLocations));
  router.Add("GET", "/workload/v1/stacks/{stack_id}/metrics", bind(&WorkloadApi::GetMetrics));
  router.Add("GET", images, bind(&WorkloadApi::GetImages));
  router.Add("GET", images + "/{image_family}", bind(&WorkloadApi::GetImagesForFamily));
  router.Add("DELETE", images + "/{image_family}", bind(&WorkloadApi::DeleteImagesForFamily));
  router.Add("POST", image, bind(&WorkloadApi::CreateImage));
  router.Add("GET", image, bind(&WorkloadApi::GetImage));
  router.Add("PATCH", image, bind(&WorkloadApi::UpdateImage));
  router.Add("DELETE", image, bind(&WorkloadApi::DeleteImage));
  router.Add("PUT", image + "/deprecation", bind(&WorkloadApi::UpdateImageDeprecation));
}

// Workloads and images draw on the same counter, so their ids count up together in the order of
// creation and do not depend on chance.
std::string WorkloadApi::NewId() { return UuidFrom(0, static_cast<uint64_t>(next_id_++)); }

// Returns the inner workload object, or null with `error` filled in. Callers test for null before
// anything else. `current` is the stored workload for PUT and PATCH, and nullptr on creation, when
// there is no version to compare.
json WorkloadApi::ReadWorkloadBody(const ApiRequest& req, const StoredObject* current,
                                   Reply* error) {
  json body;
  if (!ReadBody(req, *GetSchemas().workload_envelope, "workload", &body, error)) return nullptr;
  const json& w = Member(body, "workload");
  if (!w.is_object()) {
    *error = ErrorReply(req, 400, "invalid workload", {{"workload", "is required"}});
    return nullptr;
  }
  const std::string& version = Text(Member(w, "metadata"), "version");
  // A client that sends a version asks for the change only if nobody else has made one since: with
  // "3" stored, a body saying "2" gets 409. The explicit code 10 replaces the 6 that
  // GrpcCodeForStatus gives for 409. Without a version the change goes through unconditionally.
  if (current != nullptr && !version.empty()) {
    const std::string& have = Text(Member(current->data, "metadata"), "version");
    if (version != have) {
      *error = ErrorReplyWithCode(
          req, 409, 10,  // ABORTED
          "workload version \"" + version + "\" is not the current version \"" + have + "\"");
      return nullptr;
    }
  }
  return w;
}

// Hands out a pointer to the stored object itself, so handlers that write through it change the
// store with no further call. `error` is set only when the result is nullptr.
StoredObject* WorkloadApi::FindWorkload(const ApiRequest& req, const PathParams& p, Reply* error) {
  StoredObject* obj = store_.Find(WorkloadKey(p["stack_id"], p["workload_id"]));
  if (obj == nullptr) {
    *error = ErrorReply(
        req, 404,
        "workload \"" + p["workload_id"] + "\" not found in stack \"" + p["stack_id"] + "\"");
  }
  return obj;
}

// Checks the body, then fills in what the API owns. The stored copy keeps the secrets; only the
// answer is stripped.
Reply WorkloadApi::CreateWorkload(const ApiRequest& req, const PathParams& p) {
  Reply error;
  json w = ReadWorkloadBody(req, nullptr, &error);
  if (w.is_null()) return error;
  if (Text(w, "name").empty()) {
    return ErrorReply(req, 400, "invalid workload", {{"workload.name", "is required"}});
  }
  // Filtering comes before the API's own members are set, so an id, status or version from the
  // client cannot survive.
  json stored = WritableWorkload(w);
  std::string id = NewId();
  std::string now = Now();
  stored["id"] = id;
  stored["stackId"] = p["stack_id"];
  stored["status"] = "ACTIVE";
  // Instances builds instance names from the slug, so it is settled once here; later changes of
  // the name leave it alone.
  if (Text(stored, "slug").empty()) stored["slug"] = Slugify(Text(stored, "name"));
  // operator[] creates a null member if the client sent no metadata, and the check turns that into
  // an object before members are added.
  json& meta = stored["metadata"];
  if (!meta.is_object()) meta = json::object();
  meta["version"] = "1";
  meta["createdAt"] = now;
  meta["updatedAt"] = now;
  store_.Insert(WorkloadKey(p["stack_id"], id), stored);
  return JsonReply(200, {{"workload", Present(stored)}});
}

// Lists the entries one level below the stack's workloads. A stack without any gets a page of no
// items, not a 404.
Reply WorkloadApi::GetWorkloads(const ApiRequest& req, const PathParams& p) {
  std::vector<PageItem> items;
  for (auto [key, obj] :
       store_.Below(Key({"workload", "v1", "stacks", p["stack_id"], "workloads"}), 1)) {
    items.push_back({obj->order, Present(obj->data)});
  }
  return PageReply(req, "workload", items);
}

Reply WorkloadApi::GetWorkload(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = FindWorkload(req, p, &error);
  if (obj == nullptr) return error;
  return JsonReply(200, {{"workload", Present(obj->data)}});
}

// Replaces the whole workload: members missing from the body are dropped, apart from the ones the
// API owns, the creation time and the slug. All checks run before the stored data changes, so a
// refused request leaves it as it was.
Reply WorkloadApi::PutWorkload(const ApiRequest& req, const PathParams& p) {
  Reply error;
  // The lookup precedes reading the body because the version check needs the stored workload; an
  // unknown id therefore gives 404 even if the body is broken.
  StoredObject* obj = FindWorkload(req, p, &error);
  if (obj == nullptr) return error;
  json w = ReadWorkloadBody(req, obj, &error);
  if (w.is_null()) return error;
  if (Text(w, "name").empty()) {
    return ErrorReply(req, 400, "invalid workload", {{"workload.name", "is required"}});
  }
  json& old = obj->data;
  json next = WritableWorkload(w);
  // WritableWorkload removed these from the request, so they have to be carried over or the
  // workload would lose its id.
  for (const char* owned : {"id", "stackId", "status"}) next[owned] = Member(old, owned);
  // An omitted slug keeps the old one even when the name changes. Otherwise instance names would
  // change, and the restart counts and passwords filed under them would no longer be found.
  if (Text(next, "slug").empty()) next["slug"] = Member(old, "slug");
  json& meta = next["metadata"];
  if (!meta.is_object()) meta = json::object();
  const json& old_meta = Member(old, "metadata");
  meta["createdAt"] = Member(old_meta, "createdAt");
  // Counts on from the stored version, not from the one in the request, which may be absent.
  meta["version"] = NextVersion(Text(old_meta, "version"));
  meta["updatedAt"] = Now();
  // Must come last: `old` is the stored JSON and `old_meta` is read from it, so replacing it
  // earlier would spoil the values copied above.
  old = std::move(next);
  return JsonReply(200, {{"workload", Present(old)}});
}

// Merges the request into a copy and stores that copy only after the checks, so a failed PATCH
// changes nothing.
Reply WorkloadApi::UpdateWorkload(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = FindWorkload(req, p, &error);
  if (obj == nullptr) return error;
  json w = ReadWorkloadBody(req, obj, &error);
  if (w.is_null()) return error;
  json next = obj->data;
  // The patch is filtered first, so the merge cannot touch the id, status, version or creation
  // time that the copy already holds.
  MergeByShape(next, WritableWorkload(w), *GetSchemas().workload);
  // Tested after the merge, unlike in PUT: a patch may leave the name out, but may not blank it.
  if (Text(next, "name").empty()) {
    return ErrorReply(req, 400, "invalid workload", {{"workload.name", "is required"}});
  }
  json& meta = next["metadata"];
  if (!meta.is_object()) meta = json::object();
  meta["version"] = NextVersion(Text(Member(obj->data, "metadata"), "version"));
  meta["updatedAt"] = Now();
  obj->data = std::move(next);
  return JsonReply(200, {{"workload", Present(obj->data)}});
}

Reply WorkloadApi::DeleteWorkload(const ApiRequest& req, const PathParams& p) {
  Reply error;
  if (FindWorkload(req, p, &error) == nullptr) return error;
  // Restart counts and passwords live in the stored object and go with it. Images are kept under
  // keys of their own and stay.
  store_.objects.erase(WorkloadKey(p["stack_id"], p["workload_id"]));
  return NoContent();
}

// Builds the instances anew from the stored workload. Names, ids and addresses depend only on the
// stored data, the target and the index, so repeated calls agree and a name from one answer can be
// looked up in the next. Changing how names are formed cuts the link to stored restart counts and
// passwords.
std::vector<json> WorkloadApi::Instances(const StoredObject& workload) {
  const json& w = workload.data;
  const json& spec = Member(w, "spec");
  // Specs copied into the answer come from this stripped version; the raw spec above supplies only
  // names and networks.
  json presented_spec = Member(Present(w), "spec");
  std::vector<std::string> targets;
  // The keys of a JSON object come in sorted order, not in the order sent, so the order of targets
  // is stable between calls.
  if (const json& t = Member(w, "targets"); t.is_object()) {
    for (const auto& [name, value] : t.items()) targets.push_back(name);
  }
  // Keeps the list from being empty, which the modulus in the loop below requires.
  if (targets.empty()) targets.push_back("default");
  std::string base = Text(w, "slug").empty() ? Slugify(Text(w, "name")) : Text(w, "slug");
  const json& meta = Member(w, "metadata");
  std::string created = Text(meta, "createdAt").empty() ? Now() : Text(meta, "createdAt");

  // A count set on the stored object overrides the server's default. Zero gives no instances, and
  // an empty list is a valid result.
  int count = workload.instance_count.value_or(default_instance_count_);
  std::vector<json> out;
  for (int i = 0; i < count; ++i) {
    // Targets take turns and the index runs across all of them: targets "a" and "b" with a count
    // of 3 and the slug "web" give web-a-0, web-b-1 and web-a-2. The index also keeps names apart
    // when two targets have the same slug.
    const std::string& target = targets[size_t(i) % targets.size()];
    std::string name = base + "-" + Slugify(target) + "-" + std::to_string(i);
    int restarts = 0;
    if (auto it = workload.restarts.find(name); it != workload.restarts.end()) {
      restarts = it->second;
    }
    // The middle octets come from the workload's order number: 258 gives 1 and 2. The last runs
    // from 2 to 251 and starts over at the 251st instance.
    std::string ip = "10." + std::to_string((workload.order >> 8) & 0xff) + "." +
                     std::to_string(workload.order & 0xff) + "." + std::to_string(2 + i % 250);
    json statuses = json::array();
    if (const json& containers = Member(spec, "containers"); containers.is_object()) {
      for (const auto& [cname, c] : containers.items()) {
        json status = {{"containerId", Hex(uint64_t(workload.order) * 1000 + i, 16)},
                       {"finishedAt", kZeroTime},
                       {"name", cname},
                       {"phase", "RUNNING"},
                       {"ready", true},
                       {"running", {{"startedAt", created}}},
                       {"startedAt", created}};
        // The member is left out until RestartInstance has counted a first restart.
        if (restarts > 0) status["restartCount"] = restarts;
        statuses.push_back(std::move(status));
      }
    }
    // Init containers appear as already completed, starting and ending at the creation time, in
    // contrast to the containers above, which are always running.
    json init_statuses = json::array();
    if (const json& inits = Member(spec, "initContainers"); inits.is_object()) {
      for (const auto& [cname, c] : inits.items()) {
        init_statuses.push_back(
            {{"finishedAt", created},
             {"name", cname},
             {"phase", "STOPPED"},
             {"startedAt", created},
             {"terminated",
              {{"finishedAt", created}, {"reason", "Completed"}, {"startedAt", created}}}});
      }
    }
    json vm_statuses = json::array();
    if (const json& vms = Member(spec, "virtualMachines"); vms.is_object()) {
      for (const auto& [vname, vm] : vms.items()) {
        vm_statuses.push_back({{"name", vname}, {"phase", "RUNNING"}});
      }
    }
    json interfaces = json::array();
    const json& nics = Member(spec, "networkInterfaces");
    // A workload that declares no interface still gets one, on the network "default".
    size_t nic_count = nics.is_array() && !nics.empty() ? nics.size() : 1;
    for (size_t n = 0; n < nic_count; ++n) {
      // The index test matters when the list is empty: the loop then runs once for the made-up
      // interface, and nics[0] would not exist. Interfaces of one instance share its address.
      std::string network = nics.is_array() && n < nics.size() ? Text(nics[n], "network") : "";
      interfaces.push_back({{"gateway", "10.0.0.1"},
                            {"ipAddress", ip},
                            {"ipAddressAliases", nullptr},
                            {"ipv6AddressAliases", nullptr},
                            {"network", network.empty() ? "default" : network}});
    }
    // The last octet of the external address runs from 1 to 254 and then repeats; its block is
    // reserved for documentation. The id combines the workload's order number with the index plus
    // one.
    json instance = {{"containerStatuses", statuses},
                     {"createdAt", created},
                     {"deletedAt", kZeroTime},
                     {"externalIpAddress", "203.0.113." + std::to_string(1 + i % 254)},
                     {"id", UuidFrom(uint64_t(workload.order), uint64_t(i) + 1)},
                     {"initContainerStatuses", init_statuses},
                     {"ipAddress", ip},
                     {"location", LocationJson(LocationForTarget(target))},
                     {"metadata", {{"createdAt", created}, {"updatedAt", created}}},
                     {"name", name},
                     {"networkInterfaces", interfaces},
                     {"phase", "RUNNING"},
                     {"scheduledAt", created},
                     {"stackId", Text(w, "stackId")},
                     {"startedAt", created},
                     {"virtualMachineStatuses", vm_statuses},
                     {"workloadId", Text(w, "id")}};
    // Taken from the stripped spec, so instances show no more than the workload itself does. Empty
    // groups are omitted.
    for (const char* key : {"containers", "initContainers", "virtualMachines"}) {
      if (const json& v = Member(presented_spec, key); v.is_object() && !v.empty()) {
        instance[key] = v;
      }
    }
    if (const json& runtime = Member(presented_spec, "runtime"); runtime.is_object()) {
      instance["runtime"] = runtime;
    }
    if (const json& labels = Member(meta, "labels"); labels.is_object() && !labels.empty()) {
      instance["metadata"]["labels"] = labels;
    }
    out.push_back(std::move(instance));
  }
  return out;
}

// Instances have no order number in the store, so their position, counted from 1, serves for
// paging.
Reply WorkloadApi::GetWorkloadInstances(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = FindWorkload(req, p, &error);
  if (obj == nullptr) return error;
  std::vector<PageItem> items;
  int64_t order = 0;
  for (auto& instance : Instances(*obj)) items.push_back({++order, std::move(instance)});
  return PageReply(req, "instance", items);
}

// Finds the workload, computes its instances and picks one by name. Callers test `instance`: it is
// null, with `error` set, both when the workload is unknown and when only the name is, and in the
// second case `workload` is set all the same.
WorkloadApi::InstanceLookup WorkloadApi::LookUpInstance(const ApiRequest& req,
                                                        const PathParams& p) {
  InstanceLookup found;
  found.workload = FindWorkload(req, p, &found.error);
  if (found.workload == nullptr) return found;
  found.instances = Instances(*found.workload);
  for (const auto& i : found.instances) {
    if (Text(i, "name") == p["instance_name"]) {
      // This points into the vector held by the same result. The caller must keep the result while
      // using it, and a copied result would still point into the vector of the original.
      found.instance = &i;
      return found;
    }
  }
  found.error = ErrorReply(
      req, 404,
      "instance \"" + p["instance_name"] + "\" not found in workload \"" + p["workload_id"] + "\"");
  return found;
}

Reply WorkloadApi::GetWorkloadInstance(const ApiRequest& req, const PathParams& p) {
  auto found = LookUpInstance(req, p);
  if (found.instance == nullptr) return found.error;
  return JsonReply(200, {{"instance", *found.instance}});
}

// Nothing is really restarted: the counter goes up, and later answers show it as restartCount.
// Start times and phase stay the same. The lookup comes first so that only names of existing
// instances get a counter.
Reply WorkloadApi::RestartInstance(const ApiRequest& req, const PathParams& p) {
  auto found = LookUpInstance(req, p);
  if (found.instance == nullptr) return found.error;
  ++found.workload->restarts[p["instance_name"]];
  return NoContent();
}

Reply WorkloadApi::GetInitialPassword(const ApiRequest& req, const PathParams& p) {
  auto found = LookUpInstance(req, p);
  if (found.instance == nullptr) return found.error;
  // operator[] adds an empty entry on first use, and empty means not made yet. The password is
  // then stored, so each later request for the same instance returns the same one.
  std::string& password = found.workload->passwords[p["instance_name"]];
  if (password.empty()) password = RandomHex(12);
  return JsonReply(200, {{"password", password}});
}

// Collects every violation before replying, so one answer names all bad parameters, then invents
// lines and narrows them by time, by line count and finally by bytes. "follow" and "previous" are
// checked but do not change the result.
Reply WorkloadApi::GetLogs(const ApiRequest& req, const PathParams& p) {
  auto found = LookUpInstance(req, p);
  if (found.instance == nullptr) return found.error;
  const json& instance = *found.instance;
  std::vector<FieldViolation> violations;
  for (const char* key : {"follow", "previous", "timestamps"}) {
    if (auto v = req.Query(key); v && !ParseBool(*v))
      violations.push_back({key, "must be a boolean"});
  }
  // Positions match count_keys: 0 is the byte limit, 1 the age in seconds and 2 the number of last
  // lines. An unset entry means no limit, which differs from 0. An empty parameter counts as
  // absent.
  std::optional<int64_t> counts[3];
  const char* count_keys[3] = {"limit_bytes", "since_seconds", "tail_lines"};
  for (int k = 0; k < 3; ++k) {
    if (auto v = req.Query(count_keys[k]); v && !v->empty()) {
      counts[k] = ParseCount(*v);
      if (!counts[k]) violations.push_back({count_keys[k], "must be a non-negative integer"});
    }
  }
  std::optional<Clock::time_point> since_time;
  if (auto v = req.Query("since_time"); v && !v->empty()) {
    since_time = ParseTime(*v);
    if (!since_time) violations.push_back({"since_time", "must be an RFC 3339 date-time"});
  }
  std::vector<std::string> containers;
  // Init containers are not offered, so asking for one by name is a violation.
  for (const char* key : {"containers", "virtualMachines"}) {
    if (const json& m = Member(instance, key); m.is_object()) {
      for (const auto& [name, v] : m.items()) containers.push_back(name);
    }
  }
  if (auto c = req.Query("container_name"); c && !c->empty()) {
    if (std::find(containers.begin(), containers.end(), *c) == containers.end()) {
      violations.push_back({"container_name", "names no container of the instance"});
    }
    // Runs for an unknown name too, but the request is refused just below before the list is used.
    containers = {*c};
  }
  if (!violations.empty()) return ErrorReply(req, 400, "invalid log request", violations);

  bool timestamps = ParseBool(req.Query("timestamps").value_or("false")).value_or(false);
  auto now = Clock::now();
  constexpr int kLines = 20;
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) {
    // One time step per second, the oldest 20 seconds back and the newest 1 second back. With
    // since_seconds=5 the steps 15 to 19 remain, and their lines keep the numbers 16 to 20.
    auto when = now - std::chrono::seconds(kLines - i);
    if (counts[1] && when < now - std::chrono::seconds(*counts[1])) continue;
    if (since_time && when < *since_time) continue;
    // The containers take turns within each second, so the merged log stays in order of time.
    for (const auto& c : containers) {
      std::string line = (timestamps ? FormatTime(when) + " " : "") + p["instance_name"] + "/" + c +
                         ": log line " + std::to_string(i + 1) + "\n";
      lines.push_back(std::move(line));
    }
  }
  // Counts lines of all containers together: with two containers, tail_lines=3 keeps the last 3 of
  // 40. Zero removes them all.
  if (counts[2] && lines.size() > size_t(*counts[2])) {
    lines.erase(lines.begin(), lines.end() - *counts[2]);
  }
  std::string text;
  for (const auto& l : lines) text += l;
  // Applied last and to the front of the text, so it keeps the oldest of the remaining lines and
  // may cut one in the middle.
  if (counts[0] && text.size() > size_t(*counts[0])) text.resize(size_t(*counts[0]));
  json chunk = json::object();
  // Without any text the answer is an empty object; the "bytes" member is absent, not blank.
  if (!text.empty()) chunk["bytes"] = Base64Encode(text);
  return JsonReply(200, chunk);
}

Reply WorkloadApi::GetLocations(const ApiRequest& req, const PathParams&) {
  std::vector<PageItem> items;
  int64_t order = 0;
  for (const auto& l : kLocations) items.push_back({++order, LocationJson(l)});
  return PageReply(req, "location", items);
}

// Returns one made-up series per workload. With neither date given each has a single current
// value, a "vector"; one date is enough to ask for a "matrix" of values over time.
Reply WorkloadApi::GetMetrics(const ApiRequest& req, const PathParams& p) {
  std::vector<FieldViolation> violations;
  std::optional<Clock::time_point> dates[2];
  const char* date_keys[2] = {"start_date", "end_date"};
  for (int k = 0; k < 2; ++k) {
    if (auto v = req.Query(date_keys[k]); v && !v->empty()) {
      dates[k] = ParseTime(*v);
      if (!dates[k]) violations.push_back({date_keys[k], "must be an RFC 3339 date-time"});
    }
  }
  // Needs both dates to have parsed. Equal dates pass and give one point per series.
  if (dates[0] && dates[1] && *dates[1] < *dates[0]) {
    violations.push_back({"end_date", "must not be before start_date"});
  }
  if (!violations.empty()) return ErrorReply(req, 400, "invalid metrics query", violations);

  // The type is not checked; it only comes back as a label.
  std::string type = req.Query("type").value_or("");
  if (type.empty()) type = "BANDWIDTH";
  std::vector<std::string> workload_ids;
  auto only = req.Query("workload_id").value_or("");
  for (auto [key, obj] :
       store_.Below(Key({"workload", "v1", "stacks", p["stack_id"], "workloads"}), 1)) {
    // An id that matches no workload leaves the list empty, so the answer is a success without
    // results, not a 404.
    if (only.empty() || key->back() == only) workload_ids.push_back(key->back());
  }
  // Values follow from the position alone, which makes them predictable: series 2 at point 8 gives
  // 100 + 20 + 8 % 7, written as "121.5". Time and value are both strings.
  auto sample = [](Clock::time_point t, size_t series, size_t i) {
    auto unix = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    return json{{"unixTime", std::to_string(unix)},
                {"value", std::to_string(100 + series * 10 + i % 7) + ".5"}};
  };
  json results = json::array();
  bool range = dates[0] || dates[1];
  auto end = dates[1].value_or(Clock::now());
  // Reaches back one hour from the end, whether that was given or is now. A start in the future
  // without an end lies after now, and its series come out empty.
  auto start = dates[0].value_or(end - std::chrono::hours(1));
  for (size_t s = 0; s < workload_ids.size(); ++s) {
    json labels = {{"type", type}, {"workload_id", workload_ids[s]}};
    if (!range) {
      results.push_back({{"metric", labels}, {"value", sample(end, s, 0)}});
      continue;
    }
    json values = json::array();
    // Twelve steps with both ends included: an hour gives 5-minute steps and 13 points. The
    // minimum of one second keeps the step above zero when start and end are equal, as the loop
    // would otherwise repeat the same time.
    auto step = std::max<Clock::duration>((end - start) / 12, std::chrono::seconds(1));
    size_t i = 0;
    for (auto t = start; t <= end && i < 100; t += step, ++i) values.push_back(sample(t, s, i));
    results.push_back({{"metric", labels}, {"values", values}});
  }
  json data =
      range ? json{{"matrix", {{"results", results}}}} : json{{"vector", {{"results", results}}}};
  return JsonReply(200, {{"data", data}, {"status", "SUCCESS"}});
}

// The path decides which image is made. The body may repeat family and tag, but a different value
// is a violation.
Reply WorkloadApi::CreateImage(const ApiRequest& req, const PathParams& p) {
  json body;
  Reply error;
  if (!ReadBody(req, *GetSchemas().create_image_request, "image", &body, &error)) return error;
  std::vector<FieldViolation> violations;
  const json& image = Member(body, "image");
  for (const char* key : {"family", "tag"}) {
    const std::string& given = Text(image, key);
    const std::string& path = p[std::string("image_") + key];
    if (!given.empty() && given != path) {
      violations.push_back({std::string("image.") + key, "differs from the path"});
    }
  }
  // The source workload only has to exist in the same stack; nothing of it is copied into the
  // image.
  const std::string& source_workload = Text(Member(body, "instanceVolumeSource"), "workloadId");
  if (!source_workload.empty() &&
      store_.Find(WorkloadKey(p["stack_id"], source_workload)) == nullptr) {
    violations.push_back({"instanceVolumeSource.workloadId", "names no workload of the stack"});
  }
  if (!violations.empty()) return ErrorReply(req, 400, "invalid image", violations);
  ObjectKey key = ImageKey(p["stack_id"], p["image_family"], p["image_tag"]);
  // Checked after the violations, so a bad body gives 400 even for an image that exists. An
  // existing image is left unchanged.
  if (store_.Find(key) != nullptr) {
    return ErrorReply(req, 409,
                      "image \"" + p["image_family"] + "/" + p["image_tag"] + "\" already exists");
  }
  std::string now = Now();
  json stored = json::object();
  // Picks the permitted members one by one, so anything else the client sends is dropped without
  // an error.
  for (const char* key : {"capabilities", "deprecation", "description", "licenses"}) {
    if (image.is_object() && image.contains(key)) stored[key] = image[key];
  }
  json meta = json::object();
  for (const char* key : {"labels", "annotations"}) {
    if (const json& v = Member(Member(image, "metadata"), key); !v.is_null()) meta[key] = v;
  }
  meta["createdAt"] = now;
  meta["updatedAt"] = now;
  stored["metadata"] = meta;
  // The image is ready at once; there is no building phase for a client to wait through.
  stored["conditions"] = json::array({{{"checkedAt", now},
                                       {"message", "image is ready"},
                                       {"reason", "Ready"},
                                       {"status", "TRUE"},
                                       {"transitionedAt", now},
                                       {"type", "Ready"}}});
  stored["family"] = p["image_family"];
  stored["tag"] = p["image_tag"];
  stored["id"] = NewId();
  stored["stackId"] = p["stack_id"];
  stored["status"] = "READY";
  // Both sizes are fixed figures, written as strings, and do not depend on the source.
  stored["imageSize"] = "2147483648";
  stored["volumeSize"] = "10737418240";
  store_.Insert(key, stored);
  return JsonReply(200, {{"image", stored}});
}

Reply WorkloadApi::GetImages(const ApiRequest& req, const PathParams& p) {
  // Three states: unset lists every image, true only the deprecated ones and false only the
  // others.
  std::optional<bool> deprecated;
  if (auto v = req.Query("deprecated")) {
    deprecated = ParseBool(*v);
    if (!deprecated) {
      return ErrorReply(req, 400, "invalid image query", {{"deprecated", "must be a boolean"}});
    }
  }
  ObjectKey prefix = Key({"workload", "v1", "stacks", p["stack_id"], "images"});
  // Without a family, images lie two levels below the prefix, family and tag. With one, the prefix
  // already includes it and a single level is left.
  size_t depth = 2;
  if (!p["image_family"].empty()) {
    prefix.push_back(p["image_family"]);
    depth = 1;
  }
  // Read once, so that all images are judged against the same moment.
  auto now = Clock::now();
  std::vector<PageItem> items;
  for (auto [key, obj] : store_.Below(prefix, depth)) {
    if (!deprecated || *deprecated == IsDeprecated(obj->data, now)) {
      items.push_back({obj->order, obj->data});
    }
  }
  return PageReply(req, "image", items);
}

// GetImages sees the family in the path parameters and narrows the list itself. An unknown family
// gives an empty page, whereas deleting one gives 404.
Reply WorkloadApi::GetImagesForFamily(const ApiRequest& req, const PathParams& p) {
  return GetImages(req, p);
}

StoredObject* WorkloadApi::FindImage(const ApiRequest& req, const PathParams& p, Reply* error) {
  StoredObject* obj = store_.Find(ImageKey(p["stack_id"], p["image_family"], p["image_tag"]));
  if (obj == nullptr) {
    *error = ErrorReply(req, 404,
                        "image \"" + p["image_family"] + "/" + p["image_tag"] +
                            "\" not found in stack \"" + p["stack_id"] + "\"");
  }
  return obj;
}

Reply WorkloadApi::GetImage(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = FindImage(req, p, &error);
  if (obj == nullptr) return error;
  return JsonReply(200, {{"image", obj->data}});
}

// Merges straight into the stored image, which is why the body is read and filtered first. Images
// carry no version, so the last writer wins.
Reply WorkloadApi::UpdateImage(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = FindImage(req, p, &error);
  if (obj == nullptr) return error;
  json body;
  if (!ReadBody(req, *GetSchemas().update_image_request, "image", &body, &error)) return error;
  // A body without an image object becomes an empty patch: nothing is merged, yet updatedAt still
  // moves on.
  json patch = Member(body, "image").is_object() ? body["image"] : json::object();
  for (const char* owned :
       {"conditions", "family", "id", "imageSize", "stackId", "status", "tag", "volumeSize"}) {
    patch.erase(owned);
  }
  if (auto it = patch.find("metadata"); it != patch.end() && it->is_object()) {
    it->erase("createdAt");
    it->erase("updatedAt");
  }
  // The owned members are gone from the patch by now, so the merge cannot rename the image away
  // from its key.
  MergeByShape(obj->data, patch, *GetSchemas().image);
  obj->data["metadata"]["updatedAt"] = Now();
  return JsonReply(200, {{"image", obj->data}});
}

// Sets all three dates anew instead of merging them: sending only deprecationDate resets an
// earlier deletionDate to the zero time. That is also how a deprecation is withdrawn.
Reply WorkloadApi::UpdateImageDeprecation(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = FindImage(req, p, &error);
  if (obj == nullptr) return error;
  json body;
  if (!ReadBody(req, *GetSchemas().image_deprecation, "deprecation", &body, &error)) return error;
  json deprecation = json::object();
  for (const char* key : {"deletionDate", "deprecationDate", "obsoletionDate"}) {
    deprecation[key] = Text(body, key).empty() ? std::string(kZeroTime) : Text(body, key);
  }
  obj->data["deprecation"] = deprecation;
  obj->data["metadata"]["updatedAt"] = Now();
  return JsonReply(200, {{"image", obj->data}});
}

Reply WorkloadApi::DeleteImage(const ApiRequest& req, const PathParams& p) {
  Reply error;
  StoredObject* obj = FindImage(req, p, &error);
  if (obj == nullptr) return error;
  store_.objects.erase(ImageKey(p["stack_id"], p["image_family"], p["image_tag"]));
  return NoContent();
}

// Removes every tag of the family, deprecated or not. The matches are collected before the loop,
// so erasing does not disturb the search.
Reply WorkloadApi::DeleteImagesForFamily(const ApiRequest& req, const PathParams& p) {
  auto found = store_.Below(
      Key({"workload", "v1", "stacks", p["stack_id"], "images", p["image_family"]}), 1);
  if (found.empty()) {
    return ErrorReply(
        req, 404,
        "image family \"" + p["image_family"] + "\" not found in stack \"" + p["stack_id"] + "\"");
  }
  for (auto [key, obj] : found) {
    // `key` refers to the key inside the store, which erase destroys, so the entry is erased by a
    // copy.
    ObjectKey copy = *key;
    store_.objects.erase(copy);
  }
  return NoContent();
}

}  // namespace veltorune::fake_api
