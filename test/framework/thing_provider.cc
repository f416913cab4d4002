// terraform-provider-veltorune-thing: a test-only provider served by the framework, with one
// resource, veltorune_thing, whose objects live in memory or, when VELTORUNE_THING_STORE names
// a file, in that JSON file (so that the separate processes of one Terraform run share them).
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "json/json.h"
#include "sdk/resource_data.h"
#include "sdk/schema.h"
#include "sdk/serve/serve.h"

namespace veltorune::thing {
namespace {

using sdk::Any;
using sdk::AnyList;
using sdk::AnyMap;
using sdk::ResourceData;
namespace diag = sdk::diag;

// The objects, keyed by id, and the next id number.
class Store {
 public:
  // Returns a copy of the whole document. A file that is missing, empty, unparsable or not a JSON
  // object counts as an empty store, so a first run needs no file set up.
  json::Value Load() {
    if (const char* path = std::getenv("VELTORUNE_THING_STORE"); path && *path) {
      std::ifstream in(path);
      std::stringstream ss;
      ss << in.rdbuf();
      auto v = json::Parse(ss.str());
      if (v.ok() && v->is_object()) return *v;
      return json::Value::MakeObject();
    }
    return memory_;
  }
  // Replaces the whole document, so pass what Load returned with the changes made in it; a key
  // left out, such as "next", is lost.
  void Save(const json::Value& v) {
    if (const char* path = std::getenv("VELTORUNE_THING_STORE"); path && *path) {
      std::ofstream(path) << json::Serialize(v, false);
      return;
    }
    memory_ = v;
  }
  // Load and Save do not lock it. Callers hold it from Load through Save, so that two concurrent
  // creates cannot draw the same number.
  std::mutex mu;

 private:
  json::Value memory_ = json::Value::MakeObject();
};

// Built on first use and never deleted, so no destructor runs on it at exit.
Store& TheStore() {
  static auto* s = new Store();
  return *s;
}

// Builds the stored form of an object. `old` is the stored object it replaces, null on create, and
// serves only to carry the zone over.
json::Value ToJson(const ResourceData& d, const std::string& id, const json::Value* old) {
  json::Value o = json::Value::MakeObject();
  o.Set("name", json::Value::String(d.Get("name").String()));
  o.Set("size", json::Value::Int(d.Get("size").Int()));
  // The zone in `d` wins, then the stored one, then "z1".
  auto [zone, has_zone] = d.GetOk("zone");
  const json::Value* old_zone = old ? old->Find("zone") : nullptr;
  o.Set("zone", json::Value::String(has_zone   ? zone.String()
                                    : old_zone ? old_zone->string_value()
                                               : "z1"));
  json::Value tags = json::Value::MakeObject();
  for (const auto& [k, v] : d.Get("tags").Map()) tags.Set(k, json::Value::String(v.String()));
  o.Set("tags", std::move(tags));
  json::Value disks = json::Value::MakeArray();
  const auto& list = d.Get("disk").List();
  for (size_t i = 0; i < list.size(); ++i) {
    json::Value disk = json::Value::MakeObject();
    disk.Set("size", json::Value::Int(list[i].Map().at("size").Int()));
    // The uid follows the position: object t3 with two disks gets t3-d0 and t3-d1, and dropping
    // the first disk makes the other one t3-d0.
    disk.Set("uid", json::Value::String(id + "-d" + std::to_string(i)));
    disks.items().push_back(std::move(disk));
  }
  o.Set("disk", std::move(disks));
  return o;
}

// Fills `d` from the store. It takes the mutex itself, so a caller must not hold it.
diag::Diagnostics Read(const base::ContextPtr&, ResourceData& d, const sdk::Meta&) {
  std::lock_guard lock(TheStore().mu);
  const json::Value all = TheStore().Load();
  const json::Value* objects = all.Find("objects");
  const json::Value* o = objects ? objects->Find(d.Id()) : nullptr;
  // An empty id without a diagnostic means the object is gone, so Terraform plans a create instead
  // of failing.
  if (o == nullptr) {
    d.SetId("");
    return {};
  }
  AnyMap tags;
  // ToJson writes "tags" and "disk" even when they are empty, which is why the results of Find are
  // used without a null check.
  for (const auto& [k, v] : o->Find("tags")->members()) tags[k] = v.string_value();
  AnyList disks;
  for (const auto& disk : o->Find("disk")->items()) {
    disks.push_back(AnyMap{{"size", *json::ParseInt64(disk.Find("size")->number_text())},
                           {"uid", disk.Find("uid")->string_value()}});
  }
  // The arn is not stored but derived from the id: t1 gives arn:thing:t1.
  for (const auto& [k, v] : std::vector<std::pair<std::string, Any>>{
           {"name", o->Find("name")->string_value()},
           {"size", *json::ParseInt64(o->Find("size")->number_text())},
           {"zone", o->Find("zone")->string_value()},
           {"arn", "arn:thing:" + d.Id()},
           {"tags", tags},
           {"disk", disks}}) {
    if (auto st = d.Set(k, v)) return diag::Errorf("error setting %s: %v", k, st);
  }
  return {};
}

// Create and update in one: stores the object, then lets Read set the state from what was stored,
// computed values included.
diag::Diagnostics Write(const base::ContextPtr& ctx, ResourceData& d, const sdk::Meta& meta,
                        bool create) {
  {
    // The inner block releases the mutex before Read locks it again; std::mutex is not recursive,
    // so holding it longer would deadlock.
    std::lock_guard lock(TheStore().mu);
    json::Value all = TheStore().Load();
    if (!all.Find("objects")) all.Set("objects", json::Value::MakeObject());
    std::string id = d.Id();
    if (create) {
      // The first object is t1 and leaves "next" at 2. Delete keeps the counter, so the id of a
      // deleted object is not given out again.
      const json::Value* next = all.Find("next");
      const int64_t n = next ? *json::ParseInt64(next->number_text()) : 1;
      all.Set("next", json::Value::Int(n + 1));
      id = "t" + std::to_string(n);
    }
    // A copy, which has to be set back into `all`. `old` points into it and is used by ToJson
    // before Set changes the entry.
    json::Value objects = *all.Find("objects");
    const json::Value* old = objects.Find(id);
    if (!create && old == nullptr) {  // gone: forget it
      d.SetId("");
      return {};
    }
    objects.Set(id, ToJson(d, id, old));
    all.Set("objects", std::move(objects));
    TheStore().Save(all);
    // Must come before Read, which looks the object up by this id.
    d.SetId(id);
  }
  return Read(ctx, d, meta);
}

// Copies every object but this one into a new map. An id that is not in the store is no error.
diag::Diagnostics Delete(const base::ContextPtr&, ResourceData& d, const sdk::Meta&) {
  std::lock_guard lock(TheStore().mu);
  json::Value all = TheStore().Load();
  const json::Value* objects = all.Find("objects");
  if (objects == nullptr) return {};
  json::Value kept = json::Value::MakeObject();
  for (const auto& [k, v] : objects->members()) {
    if (k != d.Id()) kept.Set(k, v);
  }
  all.Set("objects", std::move(kept));
  TheStore().Save(all);
  return {};
}

std::shared_ptr<const sdk::Provider> ThingProvider() {
  auto r = std::make_shared<sdk::Resource>();
  // A changed name replaces the object. The zone is computed as well as optional because ToJson
  // fills it in when none is configured.
  r->Schema = {
      {"name", {.Type = sdk::TypeString, .Required = true, .ForceNew = true}},
      {"size", {.Type = sdk::TypeInt, .Optional = true, .Default = 10}},
      {"zone", {.Type = sdk::TypeString, .Optional = true, .Computed = true}},
      {"arn", {.Type = sdk::TypeString, .Computed = true}},
      {"tags", {.Type = sdk::TypeMap, .Optional = true, .Elem = sdk::TypeString}},
      {"disk",
       {.Type = sdk::TypeList,
        .Optional = true,
        .Elem = sdk::Resource{.Schema = {{"size", {.Type = sdk::TypeInt, .Required = true}},
                                         {"uid", {.Type = sdk::TypeString, .Computed = true}}}}}},
  };
  // The last argument tells Write whether to draw a new id or to require a stored object.
  r->CreateContext = [](auto& ctx, ResourceData& d, auto& m) { return Write(ctx, d, m, true); };
  r->UpdateContext = [](auto& ctx, ResourceData& d, auto& m) { return Write(ctx, d, m, false); };
  r->ReadContext = Read;
  r->DeleteContext = Delete;
  // Import only takes over the given id; ReadContext then fills in the attributes.
  r->Importer = std::make_shared<sdk::ResourceImporter>(
      sdk::ResourceImporter{sdk::ImportStatePassthroughContext});
  auto p = std::make_shared<sdk::Provider>();
  p->Schema = {{"label", {.Type = sdk::TypeString, .Optional = true}}};
  p->ResourcesMap["veltorune_thing"] = r;
  p->ConfigureContextFunc = [](const base::ContextPtr&, ResourceData& d) {
    return std::pair{sdk::Meta::Of(std::make_shared<std::string>(d.Get("label").String())),
                     diag::Diagnostics{}};
  };
  return p;
}

}  // namespace
}  // namespace veltorune::thing

int main() { return veltorune::sdk::Serve(veltorune::thing::ThingProvider()); }
