// The framework's provider server: one method per RPC, over decoded typed values. Every create,
// read, update and delete runs under a context with its deadline, derived from a root that Stop
// cancels (and then replaces, so that later calls run normally).
#include <mutex>

#include "sdk/codec.h"
#include "sdk/internal.h"
#include "sdk/rpc.h"
#include "sdk/schema.h"

namespace veltorune::sdk {
namespace {

using internal::Block;
using internal::DataAccess;
using internal::StateMode;

constexpr std::string_view kEmptySummary =
    "Empty Summary: This is always a bug in the provider and should be reported to the provider "
    "developers.";

// Attribute steps and map keys both carry their text in the name field, so the kind is what tells
// them apart on the other side.
rpc::AttributePath ToRpcPath(const Path& p) {
  rpc::AttributePath out;
  for (const auto& s : p.steps()) {
    rpc::PathStep st;
    switch (s.kind) {
      case PathStep::Kind::kAttr:
        st.kind = rpc::PathStep::Kind::kAttributeName;
        st.name = s.name;
        break;
      case PathStep::Kind::kIndex:
        st.kind = rpc::PathStep::Kind::kElementKeyInt;
        st.index = s.index;
        break;
      case PathStep::Kind::kKey:
        st.kind = rpc::PathStep::Kind::kElementKeyString;
        st.name = s.name;
        break;
    }
    out.push_back(std::move(st));
  }
  return out;
}

// Adds to what is already in the response, while assigning an ErrorDiag result replaces it. A
// severity other than Error is sent as a warning, and an empty summary is replaced by fixed text.
void AppendDiags(rpc::Diagnostics& out, const diag::Diagnostics& in) {
  for (const auto& d : in) {
    rpc::Diagnostic r;
    r.severity = d.Severity == diag::Error ? rpc::Diagnostic::Severity::kError
                                           : rpc::Diagnostic::Severity::kWarning;
    r.summary = d.Summary.empty() ? std::string(kEmptySummary) : d.Summary;
    r.detail = d.Detail;
    if (!d.AttributePath.empty()) r.attribute = ToRpcPath(d.AttributePath);
    out.push_back(std::move(r));
  }
}

rpc::Diagnostics ErrorDiag(std::string summary, std::string detail = "") {
  return {rpc::Diagnostic{rpc::Diagnostic::Severity::kError, std::move(summary), std::move(detail),
                          std::nullopt}};
}

// MessagePack wins when both encodings are present. When both are empty the result is a typed
// null, which the handlers read as "no object": a null prior means create and a null plan means
// delete.
base::Result<Value> Decode(const rpc::DynamicValue& dv, const Type& t) {
  if (!dv.msgpack.empty()) return DecodeMsgpack(dv.msgpack, t);
  if (!dv.json.empty()) return DecodeJson(dv.json, t);
  return Value::Null(t);
}

rpc::DynamicValue Encode(const Value& v) { return {EncodeMsgpack(v), ""}; }

// A refreshed state: its whole numbers in the decimal form Terraform keeps in its state file,
// so that `plan -refresh-only -detailed-exitcode` finds an unchanged object unchanged.
rpc::DynamicValue EncodeRefreshed(const Value& v) {
  return {EncodeMsgpack(v, {.integers_as_text = true}), ""};
}

// An object or list of `like`'s type holding `items`.
Value WithItems(const Value& like, ValueList items) {
  return like.type().kind() == Type::Kind::kObject
             ? Value::ObjectFromList(like.type(), std::move(items))
             : Value::ListOfType(like.type(), std::move(items));
}

// D6: where the planned value is known and the new value equivalent to it, the planned form
// is kept, so that apply never contradicts a plan by turning null into "" or [] into null.
// A wholly known planned set is what the configuration asked for and replaces the provider's;
// where the configuration has no set there (a computed set, or one inside an element of a
// computed block list), the planned set is only the prior state's, and the provider's wins.
// True, with the result in *out, when that changes anything; the unchanged parts are shared.
bool NormalizeToPlannedInto(const Value& nv, const Value& planned, const Value& config,
                            Value* out) {
  // An unknown planned value promised nothing, so whatever the provider returned stands.
  if (planned.is_unknown()) return false;
  if (planned.is_known() && planned.type().kind() == Type::Kind::kSet && planned.IsWhollyKnown()) {
    // An empty configured set beside a non-empty planned one means that the plan's elements came
    // from elsewhere. With config {} and planned {a} this is false and the provider's set can win;
    // with both empty it is true and the planned empty set is kept even if the provider returned
    // {a}.
    const bool from_config = config.is_known() && (config.size() > 0 || planned.size() == 0);
    if (from_config) {
      *out = planned;
      return true;
    }
  }
  if (internal::SdkEquivalent(nv, planned)) {
    *out = planned;
    return true;
  }
  // Going deeper needs two known values of the same type; otherwise there are no matching children
  // to compare.
  if (!nv.is_known() || !planned.is_known() || !(nv.type() == planned.type())) return false;
  const Type::Kind kind = planned.type().kind();
  if (kind == Type::Kind::kMap) {
    const ValueMap& in = nv.entries();
    ValueMap entries;
    const auto change = [&](size_t i, Value* e) {
      // Children are matched by key. A key that the plan lacks keeps the provider's value, and a
      // key found only in the plan is not added.
      const Value* pe = planned.FindKey(in[i].first);
      if (pe == nullptr) return false;
      const Value* ce = config.is_known() ? config.FindKey(in[i].first) : nullptr;
      return NormalizeToPlannedInto(in[i].second, *pe, ce ? *ce : Value::Null(pe->type()), e);
    };
    if (!internal::ChangedElements(in, change, &entries)) return false;
    *out = Value::MapOfType(nv.type(), std::move(entries));
    return true;
  }
  // List elements are paired by index, so a list whose length changed is left as the provider
  // returned it: 2 planned and 3 returned items cannot be matched up reliably. Sets and primitives
  // also end here.
  if (kind != Type::Kind::kObject &&
      (kind != Type::Kind::kList || nv.items().size() != planned.items().size())) {
    return false;
  }
  const ValueList& pl = planned.items();
  // The configuration is followed downwards only while its shape lines up with the plan. Otherwise
  // the children get a null configuration, which makes from_config false for any set below them,
  // so the planned set no longer wins merely by being planned.
  const bool has_config = config.is_known() &&
                          (kind == Type::Kind::kObject ? config.type().kind() == Type::Kind::kObject
                                                       : config.size() == planned.size());
  ValueList items;
  const auto change = [&](size_t i, Value* e) {
    return NormalizeToPlannedInto(nv.items()[i], pl[i],
                                  has_config ? config.items()[i] : Value::Null(pl[i].type()), e);
  };
  if (!internal::ChangedElements(nv.items(), change, &items)) return false;
  *out = WithItems(nv, std::move(items));
  return true;
}

Value NormalizeToPlanned(const Value& nv, const Value& planned, const Value& config) {
  Value out;
  return NormalizeToPlannedInto(nv, planned, config, &out) ? out : nv;
}

// At read: a null string where the prior value held "" keeps "", and, with `keep_null`, the
// zero or empty value of a primitive or collection where the prior value held null keeps null
// (the configuration left it unset and the apply stored the planned null; the two are one value
// to the planner, and a refresh right after an apply must find no change). True, with the
// result in *out, when that changes anything; the unchanged parts are shared, not rebuilt.
bool NormalizeReadInto(const Value& nv, const Value& prior, bool keep_null, Value* out) {
  // An unknown or null new value has no children to walk, so the one case left is a null that
  // stands for a prior "".
  if (!nv.is_known()) {
    if (nv.is_null() && prior.is_known() && prior.type().kind() == Type::Kind::kString &&
        prior.str().empty()) {
      *out = prior;
      return true;
    }
    return false;
  }
  if (!(nv.type() == prior.type())) return false;
  const Type::Kind kind = nv.type().kind();
  // With keep_null, a prior null and a new 0 or empty list stay null, while a new 5 is taken as
  // real drift. Objects are excluded, so one that appears where there was none shows up as a
  // change.
  if (prior.is_null()) {
    if (!keep_null || kind == Type::Kind::kObject || !internal::IsZero(nv)) return false;
    *out = prior;
    return true;
  }
  if (!prior.is_known()) return false;
  // Only objects and lists are walked, since their children can be paired by position; maps and
  // sets are taken as read.
  if (kind != Type::Kind::kObject && kind != Type::Kind::kList) return false;
  const ValueList& in = nv.items();
  const ValueList& before = prior.items();
  // After an element was added or removed the indexes no longer pair the same elements, so the
  // whole list is taken as read.
  if (in.size() != before.size()) return false;
  ValueList items;
  const auto change = [&](size_t i, Value* e) {
    return NormalizeReadInto(in[i], before[i], keep_null, e);
  };
  if (!internal::ChangedElements(in, change, &items)) return false;
  *out = WithItems(nv, std::move(items));
  return true;
}

// `after_import`: the prior state is only what the importer set, its nulls say nothing.
Value NormalizeRead(const Value& nv, const Value& prior, bool after_import) {
  Value out;
  return NormalizeReadInto(nv, prior, !after_import, &out) ? out : nv;
}

// Terraform's fatal checks on our own answers, in debug builds: a new state with unknown values
// becomes an error here, where the fault is, instead of in Terraform.
void CheckWhollyKnown([[maybe_unused]] const char* rpc, [[maybe_unused]] const Value& v,
                      [[maybe_unused]] rpc::Diagnostics& diags) {
#ifndef NDEBUG
  if (!v.IsWhollyKnown()) {
    diags.push_back(
        {rpc::Diagnostic::Severity::kError, "Provider framework fault",
         base::Sprintf("%s produced a state with unknown values: %s", rpc, v.GoString()),
         std::nullopt});
  }
#endif
}

// Pairs a resource definition with its compiled schema, so that a handler gets both from one
// lookup by type name.
struct Entry {
  std::shared_ptr<const Resource> res;
  std::shared_ptr<const Block> block;
};

// Handlers follow one pattern: look up the type, decode the request against the compiled block,
// load a ResourceData, run the callback and encode what the data then holds. Failures travel as
// diagnostics inside the response. The compiled schemas are fixed after construction, while the
// provider's meta value, the configured flag and the stop root change during the server's life and
// are guarded by mu_.
class Server final : public rpc::ProviderServer {
 public:
  explicit Server(std::shared_ptr<const Provider> p)
      : provider_(std::move(p)), stop_root_(base::Context::Background()->WithCancel()) {
    schema_ = provider_->GetSchema();
    provider_block_ = internal::Compile(provider_->Schema, false, std::nullopt);
    // Null map entries are skipped, so a request for such a type gets the unknown type error from
    // Find instead of a null dereference.
    for (const auto& [name, r] : provider_->ResourcesMap) {
      if (r) entries_.emplace(name, Entry{r, internal::Compile(r->Schema, true, r->Timeouts)});
    }
#ifndef NDEBUG
    // Debug builds validate the definitions at startup and put a failure into the schema response,
    // so it surfaces on the first schema request.
    if (auto st = provider_->InternalValidate()) {
      schema_.diagnostics = ErrorDiag("Invalid provider definition", st->Message());
    }
#endif
  }

  const rpc::GetProviderSchemaResponse& GetProviderSchema() override { return schema_; }

  rpc::PrepareProviderConfigResponse PrepareProviderConfig(
      const rpc::PrepareProviderConfigRequest& req) override {
    rpc::PrepareProviderConfigResponse out;
    auto config = Decode(req.config, provider_block_->type);
    if (!config.ok())
      return {ErrorDiag("Invalid provider configuration", config.error()->Message())};
    // An absent provider block arrives as null and is replaced by an empty object, so that the
    // checks below and the defaults still have attributes to work on.
    if (config->is_null()) config = Value::Empty(provider_block_->type);
    diag::Diagnostics d = internal::RejectNullElements(*provider_block_, *config, Path());
    // Validation runs only when the null element check passed, and it sees the configuration with
    // top-level defaults filled in, so a value supplied by a default counts as present.
    if (!d.HasError()) {
      d.Append(internal::ValidateConfig(*provider_block_,
                                        internal::WithTopLevelDefaults(*provider_block_, *config)));
    }
    AppendDiags(out.diagnostics, d);
    return out;
  }

  // Needs neither meta nor a configured provider, so it works before Configure. The deprecation
  // warning is added even when the configuration has errors.
  rpc::ValidateResourceTypeConfigResponse ValidateResourceTypeConfig(
      const rpc::ValidateResourceTypeConfigRequest& req) override {
    rpc::ValidateResourceTypeConfigResponse out;
    const Entry* e = Find(req.type_name, out.diagnostics);
    if (e == nullptr) return out;
    auto config = Decode(req.config, e->block->type);
    if (!config.ok()) return {ErrorDiag("Invalid configuration", config.error()->Message())};
    diag::Diagnostics d = internal::ValidateConfig(*e->block, *config);
    if (!e->res->DeprecationMessage.empty()) {
      d.push_back({diag::Warning, "Deprecated Resource", e->res->DeprecationMessage, {}});
    }
    AppendDiags(out.diagnostics, d);
    return out;
  }

  // Brings stored state to the current schema in single version steps, each upgrader's output
  // feeding the next: state at version 1 under schema version 3 passes through the upgraders for 1
  // and 2. State already at the current version skips the loop and is only decoded again.
  rpc::UpgradeResourceStateResponse UpgradeResourceState(
      const rpc::UpgradeResourceStateRequest& req) override {
    rpc::UpgradeResourceStateResponse out;
    const Entry* e = Find(req.type_name, out.diagnostics);
    if (e == nullptr) return out;
    const Resource& res = *e->res;
    if (req.raw_state_json.empty()) {
      if (!req.raw_state_flatmap.empty()) {
        out.diagnostics = ErrorDiag(
            "Unsupported state format",
            "The state of this " + req.type_name +
                " object is in the flat format of Terraform releases before 0.12, which this "
                "provider cannot read. Upgrade the state with an older Terraform release first.");
        return out;
      }
      out.upgraded_state = Encode(Value::Null(e->block->type));
      return out;
    }
    // Upgraders only go forward. Without this check, newer state would skip the loop and be
    // decoded against a schema it was not written for.
    if (req.version > res.SchemaVersion) {
      out.diagnostics = ErrorDiag(
          "Unsupported state version",
          base::Sprintf(
              "The state of this %s object has schema version %d, newer than this provider's %d.",
              req.type_name, req.version, res.SchemaVersion));
      return out;
    }
    auto raw = json::Parse(req.raw_state_json);
    if (!raw.ok()) {
      out.diagnostics = ErrorDiag("Invalid state", raw.error()->Message());
      return out;
    }
    json::Value doc = std::move(*raw);
    for (int64_t v = req.version; v < res.SchemaVersion; ++v) {
      const StateUpgrader* up = nullptr;
      // The scan does not stop at the first match, so if two upgraders name the same version the
      // later one in the list is used.
      for (const auto& u : res.StateUpgraders) {
        if (u.Version == v) up = &u;
      }
      if (up == nullptr || !up->Upgrade) {
        out.diagnostics =
            ErrorDiag("Invalid state", base::Sprintf("no state upgrader for schema version %d", v));
        return out;
      }
      // The document is moved into the upgrader, so only its result may be used afterwards.
      // CurrentMeta makes no check that the provider was configured, so an upgrader that runs
      // before Configure gets a default meta value.
      auto next = up->Upgrade(stop_root(), std::move(doc), CurrentMeta());
      if (!next.ok()) {
        out.diagnostics = ErrorDiag("Error upgrading state", next.error()->Message());
        return out;
      }
      doc = std::move(*next);
    }
    // Attributes that the schema has since dropped may remain in old state; they are ignored here
    // instead of failing the decode.
    auto state = DecodeJson(json::Serialize(doc, false), e->block->type,
                            {.ignore_unknown_attributes = true});
    if (!state.ok()) {
      out.diagnostics = ErrorDiag("Invalid state", state.error()->Message());
      return out;
    }
    out.upgraded_state = Encode(internal::BlocksNeverNull(*e->block, *state));
    return out;
  }

  rpc::ConfigureResponse Configure(const rpc::ConfigureRequest& req) override {
    rpc::ConfigureResponse out;
    auto config = Decode(req.config, provider_block_->type);
    if (!config.ok())
      return {ErrorDiag("Invalid provider configuration", config.error()->Message())};
    if (config->is_null()) config = Value::Empty(provider_block_->type);
    provider_->SetTerraformVersion(req.terraform_version);
    // Without a callback configured_ stays false, which does no harm because RequireMeta demands
    // it only from providers that have one.
    if (!provider_->ConfigureContextFunc) return out;
    ResourceData d = DataAccess::New(provider_block_, std::nullopt);
    // The data gets both the configuration with defaults filled in and the raw one, so what the
    // user wrote stays available beside the effective values.
    DataAccess::SetConfig(d, internal::WithDefaults(*provider_block_, *config), *config);
    auto [meta, diags] = provider_->ConfigureContextFunc(stop_root(), d);
    // The lock is taken only after the callback returns. Holding it earlier would deadlock in
    // stop_root(), which locks the same non-recursive mutex, and would make Stop wait for the very
    // callback it has to cancel.
    std::lock_guard lock(mu_);
    // Configuring again is allowed: the warning does not block the new meta value from replacing
    // the old one below.
    if (configured_) {
      diags.push_back(
          {diag::Warning,
           "Previously configured provider being re-configured",
           "This can cause issues in concurrent testing if the configuration is not equal.",
           {}});
    }
    // A failed first configuration leaves configured_ false, so RequireMeta refuses later resource
    // calls. A failed reconfiguration keeps the earlier meta value in use.
    if (!diags.HasError()) {
      meta_ = std::move(meta);
      configured_ = true;
    }
    AppendDiags(out.diagnostics, diags);
    return out;
  }

  rpc::ReadResourceResponse ReadResource(const rpc::ReadResourceRequest& req) override {
    rpc::ReadResourceResponse out;
    // The marker goes out of the returned private data, so it affects just the first successful
    // read after an import. The request's own copy still has it, and NormalizeRead below relies on
    // that.
    out.private_ = internal::PrivateWithoutImportMarker(req.private_);
    const Entry* e = Find(req.type_name, out.diagnostics);
    if (e == nullptr) return out;
    auto prior = Decode(req.current_state, e->block->type);
    if (!prior.ok())
      return {std::nullopt, ErrorDiag("Invalid state", prior.error()->Message()), {}};
    if (prior->is_null()) {
      out.new_state = Encode(*prior);
      return out;
    }
    ResourceData d = DataAccess::New(e->block, e->res->Timeouts);
    DataAccess::SetState(d, *prior);
    DataAccess::SetTimeouts(d, internal::TimeoutsFromPrivate(req.private_));
    // Prior state without an id names nothing to read, so it is answered as gone before any meta
    // is required or the callback runs.
    if (d.Id().empty()) {
      out.new_state = Encode(Value::Null(e->block->type));
      return out;
    }
    Meta meta;
    if (!RequireMeta(&meta, out.diagnostics)) return out;
    const diag::Diagnostics diags = Run(e->res->ReadContext, d, "read", meta);
    AppendDiags(out.diagnostics, diags);
    // An error leaves new_state unset, so a failed read is not mistaken for an object that has
    // disappeared.
    if (diags.HasError()) return out;
    // A read callback reports a vanished object by clearing the id, which becomes a null state.
    if (d.Id().empty()) {
      out.new_state = Encode(Value::Null(e->block->type));
      return out;
    }
    Value nv = DataAccess::BuildState(d, StateMode::kRead);
    // Order matters: the schema's suppress functions see the values as the provider set them, and
    // only then are nulls and empty values aligned with the prior state. After an import, prior
    // nulls are not preserved, so zero values that were read are kept.
    nv = SuppressOnRefresh(*e->block, *prior, nv, d);
    nv = NormalizeRead(nv, *prior, internal::HasImportMarker(req.private_));
    CheckWhollyKnown("ReadResource", nv, out.diagnostics);
    out.new_state = EncodeRefreshed(nv);
    return out;
  }

  // Planning itself lives in internal::Plan; this method decodes the three states and translates
  // the result. It does not call RequireMeta, so planning does not depend on an earlier Configure.
  rpc::PlanResourceChangeResponse PlanResourceChange(
      const rpc::PlanResourceChangeRequest& req) override {
    rpc::PlanResourceChangeResponse out;
    const Entry* e = Find(req.type_name, out.diagnostics);
    if (e == nullptr) return out;
    const Type& t = e->block->type;
    auto prior = Decode(req.prior_state, t);
    auto proposed = Decode(req.proposed_new_state, t);
    auto config = Decode(req.config, t);
    for (const auto* r : {&prior, &proposed, &config}) {
      if (!r->ok())
        return Fail<rpc::PlanResourceChangeResponse>("Invalid plan request", r->error());
    }
    internal::PlanOutput p =
        internal::Plan(*e->res, e->block, *prior, *proposed, *config, req.prior_private);
    AppendDiags(out.diagnostics, p.diags);
    out.legacy_type_system = p.legacy_type_system;
    // After an error the response carries diagnostics and the type system flag but no planned
    // state.
    if (p.diags.HasError()) return out;
    out.planned_state = Encode(p.planned);
    out.planned_private = p.planned_private;
    for (const auto& path : p.requires_replace) out.requires_replace.push_back(ToRpcPath(path));
    return out;
  }

  // The null states choose the operation: a null plan is a delete, a null prior with a plan is a
  // create, and two non-null states are an update. Whether the object exists afterwards is judged
  // by the id the callback leaves in the data, not by the absence of errors.
  rpc::ApplyResourceChangeResponse ApplyResourceChange(
      const rpc::ApplyResourceChangeRequest& req) override {
    rpc::ApplyResourceChangeResponse out;
    const Entry* e = Find(req.type_name, out.diagnostics);
    if (e == nullptr) return out;
    const Resource& res = *e->res;
    out.legacy_type_system = !res.EnableLegacyTypeSystemApplyErrors;
    const Type& t = e->block->type;
    auto prior = Decode(req.prior_state, t);
    auto planned = Decode(req.planned_state, t);
    auto config = Decode(req.config, t);
    for (const auto* r : {&prior, &planned, &config}) {
      if (!r->ok())
        return Fail<rpc::ApplyResourceChangeResponse>("Invalid apply request", r->error());
    }
    ResourceData d = DataAccess::New(e->block, res.Timeouts);
    DataAccess::SetState(d, *prior);
    // The deadlines come from the private data made at plan time, so the apply uses the timeouts
    // that were planned.
    DataAccess::SetTimeouts(d, internal::TimeoutsFromPrivate(req.planned_private));
    Meta meta;
    if (planned->is_null()) {  // delete: the answer is null even when the delete failed
      out.new_state = Encode(Value::Null(t));
      if (!RequireMeta(&meta, out.diagnostics)) return out;
      AppendDiags(out.diagnostics, Run(res.DeleteContext, d, "delete", meta));
      return out;
    }
    DataAccess::SetConfig(d, *config, *config);
    DataAccess::SetDiff(d, *planned);
    if (!RequireMeta(&meta, out.diagnostics)) return out;
    const bool create = prior->is_null();
    diag::Diagnostics diags;
    if (create) {
      // The mark is set before the callback runs, so that create code and anything it calls can
      // tell a new object from an existing one.
      d.MarkNewResource();
      diags = Run(res.CreateContext, d, "create", meta);
    } else if (!res.UpdateContext) {
      diags = diag::Errorf("resource %s doesn't support update", req.type_name);
    } else {
      diags = Run(res.UpdateContext, d, "update", meta);
    }
    const bool failed = diags.HasError();
    Value nv = Value::Null(t);
    // The id decides whether there is state to save, even after an error. A create that set an id
    // and then failed still returns its object, so Terraform can track it instead of losing it.
    if (!d.Id().empty()) {
      // Partial state needs all three conditions: a failed update whose callback asked for it. A
      // failed update that did not ask, and a failed create, are saved in the ordinary apply mode.
      const StateMode mode =
          (failed && !create && PartialRequested(d)) ? StateMode::kPartial : StateMode::kApply;
      nv = DataAccess::BuildState(d, mode);
      // Partial state skips this step, since pulling values towards the plan could record changes
      // that were never made.
      if (mode == StateMode::kApply) nv = NormalizeToPlanned(nv, *planned, *config);
    } else if (!failed) {
      // The object vanished while being created or updated: say so rather than answer a null
      // object without an error, which Terraform reports as a provider bug. After an update
      // Terraform keeps the prior object, as it does for any error with a null result.
      diags.push_back({diag::Error,
                       "Object not found after apply",
                       create ? base::Sprintf("The %s object was not found at the end of the "
                                              "create. It is no longer tracked; plan again to "
                                              "create it anew.",
                                              req.type_name)
                              : base::Sprintf("The %s object was not found on the platform at "
                                              "the end of the update. The state keeps the last "
                                              "known object until a refresh reads it again.",
                                              req.type_name),
                       {}});
    }
    AppendDiags(out.diagnostics, diags);
    CheckWhollyKnown("ApplyResourceChange", nv, out.diagnostics);
    out.new_state = Encode(nv);
    // Built from the planned private data, so the timeouts survive into the stored state along
    // with the current schema version.
    out.private_ = internal::PrivateForApply(req.planned_private, res);
    return out;
  }

  // One import id may yield several objects. Each is encoded with private data that carries the
  // import marker, which ReadResource later uses to treat nulls in the imported state as "not set
  // yet".
  rpc::ImportResourceStateResponse ImportResourceState(
      const rpc::ImportResourceStateRequest& req) override {
    rpc::ImportResourceStateResponse out;
    const Entry* e = Find(req.type_name, out.diagnostics);
    if (e == nullptr) return out;
    const Resource& res = *e->res;
    if (!res.Importer || !res.Importer->StateContext) {
      out.diagnostics =
          ErrorDiag(base::Sprintf("resource %s doesn't support import", req.type_name));
      return out;
    }
    Meta meta;
    if (!RequireMeta(&meta, out.diagnostics)) return out;
    ResourceData d = DataAccess::New(e->block, res.Timeouts);
    // The id is the only thing the importer is given about the object; there is no prior state or
    // configuration to load.
    d.SetId(req.id);
    // Import runs without a deadline; Stop still ends it.
    auto results = res.Importer->StateContext(stop_root(), d, meta);
    if (!results.ok()) {
      out.diagnostics = ErrorDiag(results.error()->Message());
      return out;
    }
    for (const auto& r : *results) {
      if (r.Id().empty()) {
        out.diagnostics = ErrorDiag(
            "Import returned an object without an identifier",
            base::Sprintf("The %s importer returned an object with an empty id for the import id "
                          "%q. This is a bug in the provider.",
                          req.type_name, req.id));
        // The import succeeds or fails as a whole: objects already added before the faulty one are
        // dropped, so a partial result is not returned beside an error.
        out.imported_resources.clear();
        return out;
      }
      rpc::ImportedResource ir;
      ir.type_name = req.type_name;
      ir.state = Encode(DataAccess::BuildState(r, StateMode::kImport));
      ir.private_ = internal::PrivateForImport(ResourceTimeout{}, res);
      out.imported_resources.push_back(std::move(ir));
    }
    return out;
  }

  // Cancelling the old root ends the contexts derived from it. Cancel and replacement happen under
  // one lock, so a call that fetches the root gets either the one being cancelled or the new one,
  // and work started later is not cancelled from the outset.
  std::string Stop() override {
    std::lock_guard lock(mu_);
    stop_root_->Cancel();
    stop_root_ = base::Context::Background()->WithCancel();
    return "";
  }

 private:
  // Works for any response type with a diagnostics member; the other fields keep their defaults.
  template <class R>
  static R Fail(std::string summary, const base::ErrorPtr& err) {
    R r;
    r.diagnostics = ErrorDiag(std::move(summary), err->Message());
    return r;
  }

  // On a miss the diagnostics are replaced and null is returned, so callers can return their
  // response at once. The pointer stays valid for the server's life because entries_ is filled
  // only in the constructor.
  const Entry* Find(const std::string& type_name, rpc::Diagnostics& diags) const {
    const auto it = entries_.find(type_name);
    if (it != entries_.end()) return &it->second;
    diags = ErrorDiag("Unknown resource type",
                      base::Sprintf("The provider has no resource type %q.", type_name));
    return nullptr;
  }

  // Returns its own shared reference, so a running call keeps its context alive after Stop has put
  // a new root in place.
  base::ContextPtr stop_root() {
    std::lock_guard lock(mu_);
    return stop_root_;
  }

  Meta CurrentMeta() {
    std::lock_guard lock(mu_);
    return meta_;
  }

  // A provider with a configure callback must have been configured before resource callbacks.
  bool RequireMeta(Meta* meta, rpc::Diagnostics& diags) {
    // The flag is tested and the meta value copied under one lock, so a concurrent Configure
    // cannot slip in between.
    std::lock_guard lock(mu_);
    if (provider_->ConfigureContextFunc && !configured_) {
      diags = ErrorDiag("Provider not configured",
                        "The provider was asked to manage a resource before it was configured, "
                        "or its configuration failed. Check the provider block and the errors "
                        "reported when it was configured.");
      return false;
    }
    *meta = meta_;
    return true;
  }

  // All four operations share this path. A missing callback becomes an error diagnostic, and the
  // operation name selects the timeout that applies.
  diag::Diagnostics Run(const CreateContextFunc& fn, ResourceData& d, const std::string& op,
                        const Meta& meta) {
    if (!fn) return diag::Errorf("the %s operation is not implemented for this resource", op);
    // The root is fetched at the moment of the call and the deadline starts here, so time spent
    // decoding does not count against the operation.
    const base::ContextPtr ctx = stop_root()->WithTimeout(d.Timeout(op));
    diag::Diagnostics diags = fn(ctx, d, meta);
    // Cancelling after the callback releases the deadline's resources early and ends work that
    // still holds the context.
    ctx->Cancel();
    return diags;
  }

  static bool PartialRequested(const ResourceData& d);

  static Value SuppressOnRefresh(const Block& b, const Value& prior, const Value& nv,
                                 const ResourceData& d) {
    Value out = nv;
    for (const auto& a : b.attrs) {
      // Suppression on refresh is opt-in and covers only top-level primitive attributes; values
      // inside nested blocks are not examined.
      if (!a.s->DiffSuppressOnRefresh || !a.s->DiffSuppressFunc || !a.is_primitive()) continue;
      const Value o = prior.Attr(a.name);
      const Value n = nv.Attr(a.name);
      if (o == n) continue;
      // When the schema calls the difference meaningless, the prior value is put back, so that the
      // refresh reports no drift for that attribute.
      if (a.s->DiffSuppressFunc(a.name, internal::FlatString(o), internal::FlatString(n), d)) {
        out = out.WithAttr(a.name, o);
      }
    }
    return out;
  }

  std::shared_ptr<const Provider> provider_;
  rpc::GetProviderSchemaResponse schema_;
  std::shared_ptr<const Block> provider_block_;
  std::map<std::string, Entry> entries_;

  // Guards the three members below it. The members above are set in the constructor and read
  // without the lock.
  std::mutex mu_;
  base::ContextPtr stop_root_;
  Meta meta_;
  bool configured_ = false;
};

bool Server::PartialRequested(const ResourceData& d) { return internal::DataAccess::IsPartial(d); }

}  // namespace
}  // namespace veltorune::sdk

namespace veltorune::sdk::rpc {

// The server shares ownership of the provider, so the caller may drop its own pointer after this
// returns.
std::unique_ptr<ProviderServer> NewProviderServer(std::shared_ptr<const Provider> provider) {
  return std::make_unique<Server>(std::move(provider));
}

}  // namespace veltorune::sdk::rpc
