/*
 * Plays Terraform's part of plugin protocol 5 for one resource type, so tests can drive a provider
 * process over gRPC without a CLI. The constructor fetches the schema once, and the types derived
 * from it encode and decode the values in later calls. A change goes through PlanChange and then
 * Apply, which plans again before it sends the apply request; Refresh and Import both end in Read.
 * Each Answer carries the value and private bytes that the caller hands to the next step. Fatal
 * problems collect as text in Answer::errors, while deviations that don't stop a run go to
 * findings_.
 */
#include "test/workload/terraform_core.h"

#include <chrono>
#include <memory>

#include "base/format.h"
#include "sdk/codec.h"

namespace veltorune::workloadtest {
namespace {

using sdk::Type;
using sdk::testing::AssertObjectCompatible;
using sdk::testing::AssertPlanValid;

// The diagnostics of one severity as "summary: detail", joined by " | ".
std::string Summaries(const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags,
                      tfplugin5::Diagnostic::Severity severity) {
  // A diagnostic without detail contributes its summary alone: summaries "A" with detail "x" and
  // "B" with none give "A: x | B".
  std::string out;
  for (const auto& d : diags) {
    if (d.severity() != severity) continue;
    if (!out.empty()) out += " | ";
    out += d.summary();
    if (!d.detail().empty()) out += ": " + d.detail();
  }
  return out;
}

std::string Errors(const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags) {
  return Summaries(diags, tfplugin5::Diagnostic::ERROR);
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Empty text is ignored, so callers can pass a check's result without testing it first, and an
// empty `errors` keeps meaning success.
void Add(std::string& errors, const std::string& more) {
  if (more.empty()) return;
  if (!errors.empty()) errors += " | ";
  errors += more;
}

// Returns an empty string for an OK status, the same convention Add and the callers use for no
// error.
std::string RpcError(const char* rpc, const grpc::Status& st) {
  return st.ok() ? "" : base::Sprintf("%s failed: %s", rpc, st.error_message());
}

// Decodes a DynamicValue of `type`; a bad value or one that is not wholly known (when it must
// be) is a fatal finding.
Value Decode(const tfplugin5::DynamicValue& dv, const Type& type, bool wholly_known,
             std::string& errors) {
  // A response that leaves the field unset reads as a typed null and not as an error; Destroy
  // accepts this as a deleted object.
  if (dv.msgpack().empty()) return Value::Null(type);
  auto v = sdk::DecodeMsgpack(dv.msgpack(), type);
  if (!v.ok()) {
    Add(errors, "value does not conform to the schema: " + base::ErrorText(v.error()));
    return Value::Null(type);
  }
  // The decoded value is still returned after this finding, so callers must look at `errors`
  // before they use it.
  if (wholly_known && !v->IsWhollyKnown()) Add(errors, "value holds unknown values");
  return *v;
}

// Null lists of objects (blocks) become empty lists, as Terraform reads a configuration.
Value EmptyBlocks(const Value& v) {
  // Recurses through objects and through lists or sets of objects, so a null block nested inside
  // another block is emptied too. A null list of strings stays null, because for a plain attribute
  // unset and empty are different values.
  const Type& t = v.type();
  if (t.kind() == Type::Kind::kObject && v.is_known()) {
    std::vector<std::pair<std::string, Value>> attrs;
    for (size_t i = 0; i < t.attrs().size(); ++i) {
      attrs.emplace_back(t.attrs()[i].first, EmptyBlocks(v.attrs()[i]));
    }
    return Value::Object(t, std::move(attrs));
  }
  if ((t.kind() == Type::Kind::kList || t.kind() == Type::Kind::kSet) &&
      t.elem().kind() == Type::Kind::kObject) {
    if (v.is_null()) return Value::Empty(t);
    // An unknown collection has no items to walk yet, so it passes through unchanged.
    if (!v.is_known()) return v;
    sdk::ValueList items;
    for (const auto& e : v.items()) items.push_back(EmptyBlocks(e));
    return t.kind() == Type::Kind::kList ? Value::List(t.elem(), std::move(items))
                                         : Value::Set(t.elem(), std::move(items));
  }
  return v;
}

}  // namespace

// Construction reports no failure: when GetSchema fails the schema and both types keep their
// defaults, and when the type name isn't in the response schema_ does. The PluginProcess is used
// by the later calls and must outlive this object if p_ is a reference.
Core::Core(plugintest::PluginProcess& plugin, std::string type_name)
    : p_(plugin), type_name_(std::move(type_name)) {
  grpc::ClientContext ctx;
  tfplugin5::GetProviderSchema::Response resp;
  if (!p_.provider().GetSchema(&ctx, {}, &resp).ok()) return;
  if (const auto it = resp.resource_schemas().find(type_name_);
      it != resp.resource_schemas().end()) {
    schema_ = plugintest::SchemaFromProto(it->second.block());
  }
  type_ = sdk::testing::ImpliedType(schema_);
  provider_type_ = sdk::testing::ImpliedType(plugintest::SchemaFromProto(resp.provider().block()));
}

std::string Core::Configure(const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::pair<std::string, Value>> attrs;
  for (const auto& [k, v] : settings) attrs.emplace_back(k, Value::String(v));
  grpc::ClientContext ctx;
  tfplugin5::Configure::Request req;
  req.set_terraform_version("1.15.0");
  req.mutable_config()->set_msgpack(
      sdk::EncodeMsgpack(Value::Object(provider_type_, std::move(attrs))));
  tfplugin5::Configure::Response resp;
  const grpc::Status st = p_.provider().Configure(&ctx, req, &resp);
  return st.ok() ? Errors(resp.diagnostics()) : RpcError("Configure", st);
}

// JSON that doesn't decode against the resource type gives a null value and no message, so a
// mistyped test configuration shows up as a null configuration.
Value Core::ConfigFromJson(const std::string& json) const {
  auto v = sdk::DecodeJson(json, type_);
  return v.ok() ? EmptyBlocks(*v) : Null();
}

// Validates the configuration first, then plans from the prior state and the proposed state merged
// from prior and configuration. The action is derived here by comparing values, since the provider
// only names the paths that require replacement.
Core::Answer Core::Plan(const Value& prior, const Value& config, const std::string& prior_private) {
  Answer out;
  {
    grpc::ClientContext ctx;
    tfplugin5::ValidateResourceTypeConfig::Request req;
    req.set_type_name(type_name_);
    req.mutable_config()->set_msgpack(sdk::EncodeMsgpack(config));
    tfplugin5::ValidateResourceTypeConfig::Response resp;
    const grpc::Status st = p_.provider().ValidateResourceTypeConfig(&ctx, req, &resp);
    Add(out.errors, st.ok() ? Errors(resp.diagnostics()) : RpcError("Validate", st));
    // A configuration that fails validation is never planned, so the answer has no planned value
    // or private bytes.
    if (!out.errors.empty()) return out;
  }
  grpc::ClientContext ctx;
  tfplugin5::PlanResourceChange::Request req;
  req.set_type_name(type_name_);
  req.mutable_prior_state()->set_msgpack(sdk::EncodeMsgpack(prior));
  req.mutable_proposed_new_state()->set_msgpack(
      sdk::EncodeMsgpack(sdk::testing::ProposedNew(schema_, prior, config)));
  req.mutable_config()->set_msgpack(sdk::EncodeMsgpack(config));
  req.set_prior_private(prior_private);
  tfplugin5::PlanResourceChange::Response resp;
  const grpc::Status st = p_.provider().PlanResourceChange(&ctx, req, &resp);
  if (!st.ok()) {
    out.errors = RpcError("PlanResourceChange", st);
    return out;
  }
  out.errors = Errors(resp.diagnostics());
  out.value = Decode(resp.planned_state(), type_, /*wholly_known=*/false, out.errors);
  out.priv = resp.planned_private();
  // The checks below compare against the planned value, which is only a typed null if decoding
  // failed.
  if (!out.errors.empty()) return out;
  if (!resp.legacy_type_system()) Add(out.errors, "plan without the legacy type system flag");
  // Violations are recorded and don't fail the plan; tests that care must read findings_.
  for (const auto& f : AssertPlanValid(schema_, prior, config, out.value)) {
    findings_.push_back("plan: " + f);
  }
  std::string h3;
  // Narrows the paths the provider marked to those that count for this prior and planned value; a
  // problem found on the way lands in h3 and is fatal.
  const auto kept = sdk::testing::RequiredReplaces(
      prior, out.value, plugintest::PathsFromProto(resp.requires_replace()), &h3);
  Add(out.errors, h3);
  out.action = sdk::testing::GetAction(prior, out.value, kept);
  return out;
}

// A replacement takes two plans: the first, against the prior state, finds that one is needed, and
// the second, against null, gives the values of the new object. For a prior name "a" and a
// configured "b" that forces replacement, the returned value is the plan for creating "b".
Core::Answer Core::PlanChange(const Value& prior, const Value& config,
                              const std::string& prior_private) {
  Answer p = Plan(prior, config, prior_private);
  if (p.errors.empty() && p.action == Action::kReplace) {
    Answer create = Plan(Null(), config, p.priv);
    if (create.errors.empty() && create.action != Action::kCreate) {
      Add(create.errors, "the replacement's second plan is not a create");
    }
    // The second plan's own action is a create; the label is put back so that Apply knows to start
    // from null instead of the old object.
    create.action = Action::kReplace;
    return create;
  }
  return p;
}

// For a replacement this performs only the create half; the old object is removed by a separate
// Destroy call.
Core::Answer Core::Apply(const Value& prior, const Answer& plan, const Value& config) {
  Answer out;
  const Value from = plan.action == Action::kReplace ? Null() : prior;
  // The apply-time re-plan must keep every known planned value (fatal otherwise).
  Answer fin = Plan(from, config, plan.priv);
  Add(out.errors, fin.errors);
  for (const auto& f : AssertObjectCompatible(schema_, plan.value, fin.value)) {
    Add(out.errors, "Provider produced inconsistent final plan: " + f);
  }
  if (!out.errors.empty()) return out;
  // The final plan's value and private bytes are sent, not those of the first plan, as the re-plan
  // may have filled in values that were unknown before.
  out = ApplyRpc(from, fin.value, config, fin.priv);
  if (out.errors.empty() && out.value.is_null()) out.errors = "provider returned a null object";
  if (out.errors.empty()) {
    // Differences between the planned and the returned object are findings, unlike those between
    // the two plans, which are fatal above.
    for (const auto& f : AssertObjectCompatible(schema_, fin.value, out.value)) {
      findings_.push_back("apply: " + f);
    }
  }
  return out;
}

Core::Answer Core::ApplyRpc(const Value& prior, const Value& planned, const Value& config,
                            const std::string& priv) {
  Answer out;
  grpc::ClientContext ctx;
  tfplugin5::ApplyResourceChange::Request req;
  req.set_type_name(type_name_);
  req.mutable_prior_state()->set_msgpack(sdk::EncodeMsgpack(prior));
  req.mutable_planned_state()->set_msgpack(sdk::EncodeMsgpack(planned));
  req.mutable_config()->set_msgpack(sdk::EncodeMsgpack(config));
  req.set_planned_private(priv);
  tfplugin5::ApplyResourceChange::Response resp;
  // The clock starts after the request has been encoded, so the figure covers the RPC alone.
  const auto t0 = std::chrono::steady_clock::now();
  const grpc::Status st = p_.provider().ApplyResourceChange(&ctx, req, &resp);
  last_rpc_ms_ = Ms(std::chrono::steady_clock::now() - t0);
  if (!st.ok()) {
    out.errors = RpcError("ApplyResourceChange", st);
    return out;
  }
  // The new state is decoded even when the provider reports errors, because a failed apply can
  // still return a partly created object that the caller has to keep and later destroy.
  out.errors = Errors(resp.diagnostics());
  out.warnings = Summaries(resp.diagnostics(), tfplugin5::Diagnostic::WARNING);
  std::string fatal;
  out.value = Decode(resp.new_state(), type_, /*wholly_known=*/true, fatal);
  Add(out.errors, fatal);
  out.priv = resp.private_();
  return out;
}

// A null planned state is how the protocol expresses a delete. On a failed delete the provider may
// return the object still there, which adds a second message to the provider's own.
Core::Answer Core::Destroy(const Value& prior, const std::string& priv) {
  Answer out = ApplyRpc(prior, Null(), Null(), priv);
  if (!out.value.is_null()) Add(out.errors, "a delete must return null");
  return out;
}

// Sends the state as JSON, the form a state file holds, through UpgradeResourceState before
// reading, so each refresh also exercises the JSON decoding of the provider.
Core::Answer Core::Refresh(const Value& state, const std::string& priv) {
  grpc::ClientContext ctx;
  tfplugin5::UpgradeResourceState::Request req;
  req.set_type_name(type_name_);
  auto json = sdk::EncodeJson(state);
  req.mutable_raw_state()->set_json(json.ok() ? *json : "");
  tfplugin5::UpgradeResourceState::Response resp;
  const grpc::Status st = p_.provider().UpgradeResourceState(&ctx, req, &resp);
  Answer out;
  out.errors = st.ok() ? Errors(resp.diagnostics()) : RpcError("UpgradeResourceState", st);
  if (!out.errors.empty()) return out;
  const Value upgraded = Decode(resp.upgraded_state(), type_, /*wholly_known=*/true, out.errors);
  if (!out.errors.empty()) return out;
  return Read(upgraded, priv);
}

Core::Answer Core::Read(const Value& state, const std::string& priv) {
  grpc::ClientContext ctx;
  tfplugin5::ReadResource::Request req;
  req.set_type_name(type_name_);
  req.mutable_current_state()->set_msgpack(sdk::EncodeMsgpack(state));
  req.set_private_(priv);
  tfplugin5::ReadResource::Response resp;
  const auto t0 = std::chrono::steady_clock::now();
  const grpc::Status st = p_.provider().ReadResource(&ctx, req, &resp);
  // Refresh and Import end here as well, so after either one last_rpc_ms_ holds the time of the
  // read and not of the call before it.
  last_rpc_ms_ = Ms(std::chrono::steady_clock::now() - t0);
  Answer out;
  if (!st.ok()) {
    out.errors = RpcError("ReadResource", st);
    return out;
  }
  out.errors = Errors(resp.diagnostics());
  out.value = out.errors.empty()
                  ? Decode(resp.new_state(), type_, /*wholly_known=*/true, out.errors)
                  : state;  // Terraform keeps the prior state when a read fails
  out.priv = resp.private_();
  return out;
}

Core::Answer Core::Import(const std::string& id) {
  grpc::ClientContext ctx;
  tfplugin5::ImportResourceState::Request req;
  req.set_type_name(type_name_);
  req.set_id(id);
  tfplugin5::ImportResourceState::Response resp;
  const grpc::Status st = p_.provider().ImportResourceState(&ctx, req, &resp);
  Answer out;
  if (!st.ok()) {
    out.errors = RpcError("ImportResourceState", st);
    return out;
  }
  out.errors = Errors(resp.diagnostics());
  if (!out.errors.empty()) return out;
  // The protocol allows an import to return several objects, but this class follows a single one,
  // so zero or two is an error.
  if (resp.imported_resources_size() != 1) {
    out.errors = base::Sprintf("import gave %d objects", resp.imported_resources_size());
    return out;
  }
  const auto& imported = resp.imported_resources(0);
  const Value state = Decode(imported.state(), type_, /*wholly_known=*/true, out.errors);
  if (!out.errors.empty()) return out;
  out = Read(state, imported.private_());
  // An import may accept an identifier without looking it up; a null from the read that follows is
  // what shows the object doesn't exist.
  if (out.errors.empty() && out.value.is_null()) {
    out.errors = "Cannot import non-existent remote object";
  }
  return out;
}

}  // namespace veltorune::workloadtest
