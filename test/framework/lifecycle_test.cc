// The framework served in a real plugin process (the test-only thing provider), driven with
// Terraform's call sequence for create, no-op plan, update, replace, import, refresh of a
// vanished object and destroy; Terraform's checks are applied to every answer. Then the same
// lifecycle with real .tf files through tfmini, when it is available.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sdk/codec.h"
#include "sdk/testing/oracle.h"
#include "test/protocol/plugin_client.h"

namespace veltorune::framework_test {
namespace {

namespace fs = std::filesystem;
using plugintest::PluginProcess;
using sdk::Path;
using sdk::Type;
using sdk::Value;
using sdk::testing::Action;

// Plays the Terraform side against one launched provider process and checks each answer with the
// oracle helpers. Core turns values into msgpack requests and decodes the answers with the type
// taken from the provider's own schema, so it must be built and configured before resource calls.
// A change flows from a config value through validate and plan to apply, then through refresh into
// the state that the next plan starts from, with the private bytes handed along. Both tests keep
// the provider's object store in a temporary directory, and the ids they expect depend on that
// store starting out fresh.
constexpr const char* kBinary = VELTORUNE_THING_BINARY;
constexpr const char* kTfmini = VELTORUNE_TFMINI;

// Joins the error diagnostics into one string and drops warnings. Callers compare the result with
// "", so a failing check prints the provider's own messages.
std::string Errors(const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags) {
  std::string out;
  for (const auto& d : diags) {
    if (d.severity() == tfplugin5::Diagnostic::ERROR) out += d.summary() + ": " + d.detail() + "; ";
  }
  return out;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vrfw.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  // Removes the whole tree. The tests declare the directory before anything that uses it, so it is
  // destroyed last.
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Terraform's side of one provider process.
class Core {
 public:
  // Fetches the schema once; every later encode and decode relies on the types derived here. The
  // checks are EXPECT because gtest's ASSERT macros return from the function and cannot be used in
  // a constructor.
  explicit Core(PluginProcess& p) : p_(p) {
    grpc::ClientContext ctx;
    tfplugin5::GetProviderSchema::Response schema;
    EXPECT_TRUE(p_.provider().GetSchema(&ctx, {}, &schema).ok());
    schema_ = plugintest::SchemaFromProto(schema.resource_schemas().at("veltorune_thing").block());
    type_ = sdk::testing::ImpliedType(schema_);
    provider_type_ =
        sdk::testing::ImpliedType(plugintest::SchemaFromProto(schema.provider().block()));
  }

  const Type& type() const { return type_; }

  void Configure() {
    grpc::ClientContext ctx;
    tfplugin5::Configure::Request req;
    req.set_terraform_version("1.15.0");
    req.mutable_config()->set_msgpack(
        sdk::EncodeMsgpack(Value::Object(provider_type_, {{"label", Value::String("x")}})));
    tfplugin5::Configure::Response resp;
    ASSERT_TRUE(p_.provider().Configure(&ctx, req, &resp).ok());
    EXPECT_EQ(Errors(resp.diagnostics()), "");
  }

  // Takes the attributes by value so that it can add to them. Without a disk entry it supplies an
  // empty list, as Terraform sends an absent nested list block as empty and not as null.
  Value Config(std::vector<std::pair<std::string, Value>> attrs) const {
    if (std::none_of(attrs.begin(), attrs.end(),
                     [](const auto& kv) { return kv.first == "disk"; })) {
      attrs.emplace_back("disk", Value::Empty(type_.attrs()[type_.AttrIndex("disk")].second));
    }
    return Value::Object(type_, std::move(attrs));
  }
  // Builds the disk list in the order given: {20, 40} becomes two objects with sizes 20 and 40.
  Value Disks(std::vector<int64_t> sizes) const {
    const Type dt = type_.attrs()[type_.AttrIndex("disk")].second;
    sdk::ValueList items;
    for (auto s : sizes) items.push_back(Value::Object(dt.elem(), {{"size", Value::Int(s)}}));
    return Value::List(dt.elem(), std::move(items));
  }

  // Upgrade (from the state as Terraform stores it, JSON) and refresh.
  Value Refresh(const Value& state, std::string* priv) {
    // A gRPC client context serves a single call, so this one is separate from the context that
    // Read creates.
    grpc::ClientContext uctx;
    tfplugin5::UpgradeResourceState::Request up;
    up.set_type_name("veltorune_thing");
    // JSON carries no schema types, so the provider has to restore them; the answer comes back as
    // msgpack and is decoded with type_.
    up.mutable_raw_state()->set_json(*sdk::EncodeJson(state));
    tfplugin5::UpgradeResourceState::Response uresp;
    EXPECT_TRUE(p_.provider().UpgradeResourceState(&uctx, up, &uresp).ok());
    EXPECT_EQ(Errors(uresp.diagnostics()), "");
    auto upgraded = sdk::DecodeMsgpack(uresp.upgraded_state().msgpack(), type_);
    EXPECT_TRUE(upgraded.ok() && *upgraded == state) << "upgrade changed the state";
    // Passes on the original state, which the check above requires to equal the upgraded one.
    return Read(state, priv);
  }

  // `priv` goes both ways: its bytes are sent with the request and then replaced by those in the
  // answer. A null result means that the object no longer exists.
  Value Read(const Value& state, std::string* priv) {
    grpc::ClientContext ctx;
    tfplugin5::ReadResource::Request req;
    req.set_type_name("veltorune_thing");
    req.mutable_current_state()->set_msgpack(sdk::EncodeMsgpack(state));
    req.set_private_(*priv);
    tfplugin5::ReadResource::Response resp;
    EXPECT_TRUE(p_.provider().ReadResource(&ctx, req, &resp).ok());
    EXPECT_EQ(Errors(resp.diagnostics()), "");
    *priv = resp.private_();
    auto v = sdk::DecodeMsgpack(resp.new_state().msgpack(), type_);  // of the schema's type
    EXPECT_TRUE(v.ok());
    EXPECT_TRUE(v->IsWhollyKnown()) << "unknown after read";
    return *v;
  }

  void Validate(const Value& config) {
    grpc::ClientContext ctx;
    tfplugin5::ValidateResourceTypeConfig::Request req;
    req.set_type_name("veltorune_thing");
    req.mutable_config()->set_msgpack(sdk::EncodeMsgpack(config));
    tfplugin5::ValidateResourceTypeConfig::Response resp;
    EXPECT_TRUE(p_.provider().ValidateResourceTypeConfig(&ctx, req, &resp).ok());
    EXPECT_EQ(Errors(resp.diagnostics()), "");
  }

  // What one plan hands to the next step: the planned value, which may still hold unknowns, the
  // action worked out on this side, and the provider's private bytes for apply.
  struct Planned {
    Value value;
    Action action = Action::kNoOp;
    std::string priv;
  };
  // Validates first, then sends the prior state, the config and the proposed state merged from the
  // two. The provider does not name an action; it is derived from the prior value, the planned
  // value and the replace paths.
  Planned Plan(const Value& prior, const Value& config, const std::string& prior_private) {
    Validate(config);
    grpc::ClientContext ctx;
    tfplugin5::PlanResourceChange::Request req;
    req.set_type_name("veltorune_thing");
    req.mutable_prior_state()->set_msgpack(sdk::EncodeMsgpack(prior));
    req.mutable_proposed_new_state()->set_msgpack(
        sdk::EncodeMsgpack(sdk::testing::ProposedNew(schema_, prior, config)));
    req.mutable_config()->set_msgpack(sdk::EncodeMsgpack(config));
    req.set_prior_private(prior_private);
    tfplugin5::PlanResourceChange::Response resp;
    EXPECT_TRUE(p_.provider().PlanResourceChange(&ctx, req, &resp).ok());
    EXPECT_EQ(Errors(resp.diagnostics()), "");
    // With this flag set, Terraform tolerates some plan deviations that it would otherwise reject.
    EXPECT_TRUE(resp.legacy_type_system());
    Planned out;
    auto v = sdk::DecodeMsgpack(resp.planned_state().msgpack(), type_);  // of the schema's type
    EXPECT_TRUE(v.ok());
    // Falls back to null when decoding fails, so that the steps below still have a value to work
    // on; the test has already been marked as failed.
    out.value = v.ok() ? *v : Value::Null(type_);
    out.priv = resp.planned_private();
    std::string bad_path;
    // Reduces the provider's replace paths to those that count for this change. What is kept
    // decides between update and replace, so this must run before GetAction. A path found in
    // neither value comes back in bad_path and fails the test.
    const auto kept = sdk::testing::RequiredReplaces(
        prior, out.value, plugintest::PathsFromProto(resp.requires_replace()), &bad_path);
    EXPECT_EQ(bad_path, "") << "replace path on neither side";
    out.action = sdk::testing::GetAction(prior, out.value, kept);
    return out;
  }

  // Terraform's plan for a change, including the replacement's second create-plan.
  Planned PlanChange(const Value& prior, const Value& config, const std::string& priv) {
    Planned p = Plan(prior, config, priv);
    if (p.action == Action::kReplace) {
      // Plans again from a null prior, so that computed values of the old object, such as its id,
      // are not carried into the new one. The private bytes of the first plan go in as prior.
      Planned create = Plan(Value::Null(type_), config, p.priv);
      EXPECT_EQ(create.action, Action::kCreate);
      // The second plan on its own is a create. Restoring kReplace tells the caller to delete
      // first and tells Apply to use a null prior.
      create.action = Action::kReplace;
      return create;
    }
    return p;
  }

  Value Apply(const Value& prior, const Planned& plan, const Value& config) {
    // The apply-time re-plan must keep every known planned value.
    const Value replan_prior = plan.action == Action::kReplace ? Value::Null(type_) : prior;
    // A null planned value is a delete, which has nothing to plan again.
    if (!plan.value.is_null()) {
      // This result is only compared with the plan; the request below still carries plan.value and
      // plan.priv.
      Planned fin = Plan(replan_prior, config, plan.priv);
      const auto compat = sdk::testing::AssertObjectCompatible(schema_, plan.value, fin.value);
      // The message, and with it compat[0], is evaluated only when the check fails, so an empty
      // list is never indexed.
      EXPECT_TRUE(compat.empty()) << "inconsistent final plan: " << compat[0];
    }
    grpc::ClientContext ctx;
    tfplugin5::ApplyResourceChange::Request req;
    req.set_type_name("veltorune_thing");
    req.mutable_prior_state()->set_msgpack(sdk::EncodeMsgpack(replan_prior));
    req.mutable_planned_state()->set_msgpack(sdk::EncodeMsgpack(plan.value));
    req.mutable_config()->set_msgpack(sdk::EncodeMsgpack(config));
    req.set_planned_private(plan.priv);
    tfplugin5::ApplyResourceChange::Response resp;
    EXPECT_TRUE(p_.provider().ApplyResourceChange(&ctx, req, &resp).ok());
    EXPECT_EQ(Errors(resp.diagnostics()), "");
    auto v = sdk::DecodeMsgpack(resp.new_state().msgpack(), type_);
    EXPECT_TRUE(v.ok());
    EXPECT_TRUE(v->IsWhollyKnown()) << "unknown after apply";
    EXPECT_EQ(v->is_null(), plan.value.is_null()) << "null only for a delete";
    // Unknowns in the plan may now have any fitting value, such as an id that became t1, but what
    // was known must be unchanged.
    const auto compat = sdk::testing::AssertObjectCompatible(schema_, plan.value, *v);
    EXPECT_TRUE(compat.empty()) << "inconsistent result after apply: " << compat[0];
    return *v;
  }

  // Sends a delete, which is an apply whose planned state and config are both null, without a plan
  // call before it. Returns the new state so that the caller can check that it is null.
  Value Destroy(const Value& prior) {
    Planned del{Value::Null(type_), Action::kUpdate, ""};
    grpc::ClientContext ctx;
    tfplugin5::ApplyResourceChange::Request req;
    req.set_type_name("veltorune_thing");
    req.mutable_prior_state()->set_msgpack(sdk::EncodeMsgpack(prior));
    req.mutable_planned_state()->set_msgpack(sdk::EncodeMsgpack(del.value));
    req.mutable_config()->set_msgpack(sdk::EncodeMsgpack(Value::Null(type_)));
    tfplugin5::ApplyResourceChange::Response resp;
    EXPECT_TRUE(p_.provider().ApplyResourceChange(&ctx, req, &resp).ok());
    EXPECT_EQ(Errors(resp.diagnostics()), "");
    return *sdk::DecodeMsgpack(resp.new_state().msgpack(), type_);
  }

  // Returns one value for each imported object. `priv` ends up with the bytes of the last one, so
  // it matches the value only when a single object comes back.
  std::vector<Value> Import(const std::string& id, std::string* priv) {
    grpc::ClientContext ctx;
    tfplugin5::ImportResourceState::Request req;
    req.set_type_name("veltorune_thing");
    req.set_id(id);
    tfplugin5::ImportResourceState::Response resp;
    EXPECT_TRUE(p_.provider().ImportResourceState(&ctx, req, &resp).ok());
    EXPECT_EQ(Errors(resp.diagnostics()), "");
    std::vector<Value> out;
    for (const auto& ir : resp.imported_resources()) {
      EXPECT_EQ(ir.type_name(), "veltorune_thing");
      out.push_back(*sdk::DecodeMsgpack(ir.state().msgpack(), type_));
      *priv = ir.private_();
    }
    return out;
  }

 private:
  PluginProcess& p_;
  sdk::rpc::SchemaBlock schema_;
  Type type_, provider_type_;
};

// The steps build on each other: each starts from the state, config and store that the previous
// one left, so reordering them changes the expected ids and actions.
TEST(Lifecycle, TerraformCallSequenceThroughThePlugin) {
  TempDir dir;
  PluginProcess::Options o;
  o.binary = kBinary;
  o.env = {{"PLUGIN_UNIX_SOCKET_DIR", dir.path()},
           {"VELTORUNE_THING_STORE", dir.path() + "/store.json"}};
  auto launched = PluginProcess::Launch(o);
  // Fatal, because the next line dereferences the result.
  ASSERT_TRUE(launched.ok()) << base::ErrorText(launched.error());
  PluginProcess& plugin = **launched;
  Core tf(plugin);
  tf.Configure();
  const Value null = Value::Null(tf.type());
  std::string priv;

  // Create.
  Value config = tf.Config({{"name", Value::String("a")}, {"disk", tf.Disks({20})}});
  auto plan = tf.PlanChange(null, config, "");
  EXPECT_EQ(plan.action, Action::kCreate);
  Value state = tf.Apply(null, plan, config);
  ASSERT_FALSE(state.is_null());
  // A fresh store numbers its objects from t1. The config sets neither id nor zone, so both values
  // come from the provider.
  EXPECT_EQ(state.Attr("id"), Value::String("t1"));
  EXPECT_EQ(state.Attr("zone"), Value::String("z1"));

  // A second plan after apply is a no-op.
  state = tf.Refresh(state, &priv);
  EXPECT_EQ(tf.PlanChange(state, config, priv).action, Action::kNoOp);

  // Update in place.
  config = tf.Config({{"name", Value::String("a")},
                      {"size", Value::Int(30)},
                      {"tags", Value::Map(Type::String(), {{"env", Value::String("prod")}})},
                      {"disk", tf.Disks({20, 40})}});
  plan = tf.PlanChange(state, config, priv);
  // The name is unchanged while size, tags and a second disk are new, so the object is kept.
  EXPECT_EQ(plan.action, Action::kUpdate);
  state = tf.Apply(state, plan, config);
  EXPECT_EQ(state.Attr("size"), Value::Int(30));
  state = tf.Refresh(state, &priv);
  EXPECT_EQ(tf.PlanChange(state, config, priv).action, Action::kNoOp);

  // Replace: a force-new change is a delete and a create.
  config = config.WithAttr("name", Value::String("b"));
  plan = tf.PlanChange(state, config, priv);
  ASSERT_EQ(plan.action, Action::kReplace);
  // The old object is deleted before the new one is created, which is Terraform's default order
  // for a replacement.
  EXPECT_TRUE(tf.Destroy(state).is_null());
  state = tf.Apply(null, plan, config);
  // The number of the deleted t1 is not used again.
  EXPECT_EQ(state.Attr("id"), Value::String("t2"));
  state = tf.Refresh(state, &priv);
  EXPECT_EQ(tf.PlanChange(state, config, priv).action, Action::kNoOp);

  // Import the existing object into a fresh address: ImportResourceState, then ReadResource.
  std::string import_priv;
  auto imported = tf.Import("t2", &import_priv);
  ASSERT_EQ(imported.size(), 1u);  // one object for one import
  Value read = tf.Read(imported[0], &import_priv);
  ASSERT_FALSE(read.is_null()) << "Cannot import non-existent remote object";
  // Import followed by read must recover the full state, tags and both disks included, from the id
  // alone.
  EXPECT_EQ(read, state);
  EXPECT_EQ(tf.PlanChange(read, config, import_priv).action, Action::kNoOp);

  // The object vanishes outside Terraform: refresh reports it gone, and a create is planned.
  std::ofstream(dir.path() + "/store.json") << R"({"next":3,"objects":{}})";
  // The temporary stream above closes at the end of its statement, so the emptied store is on disk
  // before this call. The running plugin has to notice the change and not answer from memory.
  Value gone = tf.Refresh(state, &priv);
  EXPECT_TRUE(gone.is_null());
  EXPECT_EQ(tf.PlanChange(null, config, "").action, Action::kCreate);

  // Destroy of what remains in state (the object is already gone: still no error).
  EXPECT_TRUE(tf.Destroy(state).is_null());

  EXPECT_TRUE(plugin.Shutdown().ok());
  // Waits up to five seconds for the process to end after the shutdown request; no value means
  // that it was still running.
  auto exit = plugin.WaitExit(std::chrono::seconds(5));
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->ok());
}

TEST(Lifecycle, RealConfigurationThroughTfmini) {
  if (std::string(kTfmini).empty() || !fs::exists(kTfmini))
    GTEST_SKIP() << "tfmini is not available";
  TempDir dir;
  const std::string work = dir.path() + "/cfg";
  fs::create_directories(work);
  // Each call replaces main.tf as a whole, and the temporary stream closes before the next command
  // reads the file.
  const auto write_tf = [&](const std::string& body) { std::ofstream(work + "/main.tf") << body; };
  const std::vector<plugintest::EnvChange> env = {
      {"TFMINI_PROVIDER", std::string(kBinary)},
      {"VELTORUNE_THING_STORE", dir.path() + "/store.json"},
      {"PLUGIN_UNIX_SOCKET_DIR", dir.path()},
      {"TF_LOG", std::nullopt},
      {"TF_LOG_PROVIDER", std::nullopt}};
  // Each command is a process of its own, so what one step leaves for the next passes through
  // files. The limit is two minutes per command.
  const auto run = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {kTfmini, "-chdir=" + work};
    argv.insert(argv.end(), args.begin(), args.end());
    return plugintest::RunProcess(argv, env, std::chrono::milliseconds(120000));
  };
  // Checks the exit code and then the output, since a tolerated finding is printed without making
  // the command fail.
  const auto expect = [&](const plugintest::ProcessResult& r, int code, const char* what) {
    EXPECT_TRUE(r.status.exited && r.status.code == code)
        << what << " exit " << r.status.code << "\n"
        << r.out << "\n"
        << r.err;
    // Tolerated plan findings are only the known ones (an optional attribute's Default); an
    // apply result must never contradict the plan.
    EXPECT_EQ(r.out.find("inconsistent"), std::string::npos) << what << "\n" << r.out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("      - .")) {
        // Lines with this prefix are plan findings. The first configuration leaves out size and
        // gets a planned 10, which is the one finding accepted; a finding on another attribute or
        // value fails.
        EXPECT_NE(line.find(".size: planned value cty.NumberIntVal(10) for a non-computed"),
                  std::string::npos)
            << what << ": " << line;
      }
    }
  };
  const std::string provider = "provider \"veltorune\" {\n  label = \"x\"\n}\n";
  write_tf(provider + R"(
resource "veltorune_thing" "a" {
  name = "a"
  disk {
    size = 20
  }
}
)");
  expect(run({"apply", "-auto-approve"}), 0, "create");
  // With -detailed-exitcode, 0 means no changes and 2 means that changes are planned, so a plan
  // that is not empty fails here.
  expect(run({"plan", "-detailed-exitcode"}), 0, "no-op plan after create");
  write_tf(provider + R"(
resource "veltorune_thing" "a" {
  name = "a"
  size = 30
  tags = { env = "prod" }
  disk {
    size = 20
  }
  disk {
    size = 40
  }
}
)");
  expect(run({"plan", "-detailed-exitcode"}), 2, "update planned");
  expect(run({"apply", "-auto-approve"}), 0, "update");
  expect(run({"plan", "-detailed-exitcode"}), 0, "no-op plan after update");
  write_tf(provider + R"(
resource "veltorune_thing" "a" {
  name = "b"
  size = 30
}
)");
  // The new name forces a replacement, and tfmini does the delete and the create within this one
  // apply. The new object becomes t2.
  expect(run({"apply", "-auto-approve"}), 0, "replace");
  expect(run({"plan", "-detailed-exitcode"}), 0, "no-op plan after replace");
  expect(run({"refresh"}), 0, "refresh");
  // Import the object into a second address.
  write_tf(provider + R"(
resource "veltorune_thing" "a" {
  name = "b"
  size = 30
}
resource "veltorune_thing" "copy" {
  name = "b"
  size = 30
}
)");
  // t2 is the object already held by the first address, so both addresses now refer to it.
  expect(run({"import", "veltorune_thing.copy", "t2"}), 0, "import");
  expect(run({"plan", "-detailed-exitcode"}), 0, "no-op plan after import");
  // Must succeed although both addresses hold t2, so deleting an object that is already gone may
  // not be an error.
  expect(run({"destroy", "-auto-approve"}), 0, "destroy");
}

}  // namespace
}  // namespace veltorune::framework_test
