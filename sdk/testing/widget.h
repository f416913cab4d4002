// Test support: the widget resource the planning and apply tables run against, a provider
// server for it, and short builders for its values.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "sdk/codec.h"
#include "sdk/resource_data.h"
#include "sdk/rpc.h"
#include "sdk/schema.h"
#include "sdk/testing/oracle.h"

namespace veltorune::sdk::widget {

inline Value S(std::string s) { return Value::String(std::move(s)); }
inline Value I(int64_t i) { return Value::Int(i); }
inline Value B(bool b) { return Value::Bool(b); }
// The type matters even without a value: U() is an unknown string, and an unknown number or block
// needs its type passed in.
inline Value U(Type t = Type::String()) { return Value::Unknown(std::move(t)); }

// What the apply tests make the callbacks do.
struct Behaviour {
  // An empty function here counts as success: the callback then returns no diagnostics and leaves
  // the data alone.
  std::function<diag::Diagnostics(ResourceData&)> create;
  std::function<diag::Diagnostics(ResourceData&)> update;
  std::function<diag::Diagnostics(ResourceData&)> read;
  std::function<diag::Diagnostics(ResourceData&)> del;
};

// Returns a reference to the one pointer all widget callbacks go through, so a test assigns a new
// Behaviour to it to change what they do. The setting lasts until the next assignment, across
// servers and tests, and the pointer must not be null when a callback runs.
inline std::shared_ptr<Behaviour>& CurrentBehaviour() {
  // Allocated and never deleted, so the reference stays valid even while other statics are being
  // destroyed.
  static auto* b = new std::shared_ptr<Behaviour>(std::make_shared<Behaviour>());
  return *b;
}

// Each attribute stands for a planning case: size falls back to 10, zone may be configured or
// computed, name, label and cidrs force replacement, and a label that differs only in letter case
// shows no difference. The rule set's hash is the port alone, so two rules on port 80 with
// different proto get the same code.
inline Resource WidgetResource() {
  const auto lower = [](const Any& v) {
    std::string s = v.String();
    // std::tolower is undefined for negative values other than EOF, so a char that may be signed
    // goes through unsigned char first.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // Wraps a member selector as a resource callback. The Behaviour is looked up when the callback
  // runs, not when the resource is built, so a test can swap it after the server exists.
  const auto call = [](auto pick) {
    return [pick](const base::ContextPtr&, ResourceData& d, const Meta&) -> diag::Diagnostics {
      // The reference points into the current Behaviour, so a running function must not drop the
      // last pointer to it.
      const auto& fn = pick(*CurrentBehaviour());
      return fn ? fn(d) : diag::Diagnostics{};
    };
  };
  Resource r;
  r.Schema = {
      {"name", {.Type = TypeString, .Required = true, .ForceNew = true}},
      {"size", {.Type = TypeInt, .Optional = true, .Default = 10}},
      {"note", {.Type = TypeString, .Optional = true}},
      {"zone", {.Type = TypeString, .Optional = true, .Computed = true}},
      {"arn", {.Type = TypeString, .Computed = true}},
      {"enabled", {.Type = TypeBool, .Optional = true}},
      {"port", {.Type = TypeInt, .Optional = true}},
      {"label",
       {.Type = TypeString,
        .Optional = true,
        .ForceNew = true,
        .DiffSuppressFunc = [lower](const std::string&, const std::string& o, const std::string& n,
                                    const ResourceData&) { return lower(o) == lower(n); }}},
      {"code", {.Type = TypeString, .Optional = true, .StateFunc = lower}},
      {"tags", {.Type = TypeMap, .Optional = true, .Elem = TypeString}},
      {"aliases", {.Type = TypeList, .Optional = true, .Elem = TypeString}},
      {"cidrs", {.Type = TypeSet, .Optional = true, .ForceNew = true, .Elem = TypeString}},
      {"disk",
       {.Type = TypeList,
        .Optional = true,
        .Elem =
            Resource{.Schema = {{"size", {.Type = TypeInt, .Required = true, .ForceNew = true}},
                                {"mode", {.Type = TypeString, .Optional = true, .Computed = true}},
                                {"uid", {.Type = TypeString, .Computed = true}},
                                {"desc", {.Type = TypeString, .Optional = true}}}},
        .MaxItems = 1}},
      {"rule",
       {.Type = TypeSet,
        .Optional = true,
        .Elem = Resource{.Schema = {{"port", {.Type = TypeInt, .Required = true}},
                                    {"proto", {.Type = TypeString, .Optional = true}},
                                    {"rule_id", {.Type = TypeString, .Computed = true}}}},
        .Set = [](const Any& v) { return v.Map().at("port").Int(); }}},
      {"endpoint",
       {.Type = TypeList,
        .Optional = true,
        .Computed = true,
        .Elem = Resource{.Schema = {{"url", {.Type = TypeString, .Optional = true}}}}}},
      {"volume",
       {.Type = TypeList,
        .Optional = true,
        .Elem = Resource{.Schema = {{"name", {.Type = TypeString, .Required = true}},
                                    {"vid", {.Type = TypeString, .Computed = true}}}}}},
  };
  // Returning auto& hands back the member itself; plain auto would copy the std::function on each
  // call.
  r.CreateContext = call([](Behaviour & b) -> auto& { return b.create; });
  r.ReadContext = call([](Behaviour & b) -> auto& { return b.read; });
  r.UpdateContext = call([](Behaviour & b) -> auto& { return b.update; });
  r.DeleteContext = call([](Behaviour & b) -> auto& { return b.del; });
  r.Importer = std::make_shared<ResourceImporter>(ResourceImporter{ImportStatePassthroughContext});
  r.Timeouts = ResourceTimeout{.Create = DefaultTimeout(std::chrono::minutes(20))};
  return r;
}

inline std::shared_ptr<const Provider> WidgetProvider() {
  auto p = std::make_shared<Provider>();
  p->ResourcesMap["veltorune_widget"] = std::make_shared<Resource>(WidgetResource());
  return p;
}

// A server for the widget resource as `edit` changes it, and the widget's object type.
struct WidgetServer {
  std::unique_ptr<rpc::ProviderServer> server;
  Type type;
};
inline WidgetServer ServeWidget(const std::function<void(Resource&)>& edit = {}) {
  // The provider comes as const, so it is copied. The copied map still shares its Resource
  // pointers with the original, which is why the edited resource replaces the entry instead of
  // being changed in place.
  auto p = std::make_shared<Provider>(*WidgetProvider());
  Resource r = WidgetResource();
  if (edit) edit(r);
  p->ResourcesMap["veltorune_widget"] = std::make_shared<Resource>(r);
  WidgetServer out{rpc::NewProviderServer(p), Type()};
  // The type is read from the schema the server reports, after the edit, so attributes that the
  // edit adds or removes are reflected in it.
  out.type = testing::ImpliedType(
      out.server->GetProviderSchema().resource_schemas.at("veltorune_widget").block);
  return out;
}

// A widget object: attributes not given are null, blocks not given empty.
inline Value WidgetObj(const Type& type, std::vector<std::pair<std::string, Value>> attrs) {
  // Given just a name, this appends four empty blocks and leaves the remaining attributes to
  // Object. A block missing from attrs must exist in the type: AttrIndex gives -1 for an unknown
  // name, and the result is used as an index unchecked.
  for (const char* b : {"disk", "rule", "endpoint", "volume"}) {
    if (std::none_of(attrs.begin(), attrs.end(), [&](const auto& kv) { return kv.first == b; })) {
      attrs.emplace_back(b, Value::Empty(type.attrs()[type.AttrIndex(b)].second));
    }
  }
  return Value::Object(type, std::move(attrs));
}

}  // namespace veltorune::sdk::widget
