/*
 * Drives a ProviderService through real gRPC calls on an in-process channel, with a fake
 * ProviderServer behind it. A test sends a protobuf request through the generated stub, the
 * service hands the fake a protocol-neutral message, and the test then checks both what the fake
 * recorded and what came back as protobuf. The fake keeps only the latest values and shares some
 * fields between RPCs, so a check has to follow directly on its own call. Undeclared methods and
 * the health service are called with raw request bytes instead of a stub.
 */
#include "sdk/serve/grpc_service.h"

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "proto/tfplugin5.grpc.pb.h"

namespace veltorune::sdk {
namespace {

// Fills the MessagePack form and leaves the JSON form empty. The texts passed in are plain labels,
// so a test can recognise the same bytes on the other side.
rpc::DynamicValue Dv(std::string msgpack) { return {std::move(msgpack), ""}; }

// Builds two contrasting diagnostics: one with severity, detail and path set, one with nothing but
// a summary. ExpectSampleDiags is the matching check, so the two must change together.
rpc::Diagnostics SampleDiags() {
  rpc::Diagnostic d;
  d.severity = rpc::Diagnostic::Severity::kWarning;
  d.summary = "summary";
  d.detail = "detail";
  // The path reads as disk[2]["k"]. Each step carries a text and an integer slot, and the slot its
  // kind does not use holds "" or 0.
  d.attribute = rpc::AttributePath{{rpc::PathStep::Kind::kAttributeName, "disk", 0},
                                   {rpc::PathStep::Kind::kElementKeyInt, "", 2},
                                   {rpc::PathStep::Kind::kElementKeyString, "k", 0}};
  // Severity is left at its default, which ExpectSampleDiags expects to arrive as ERROR.
  rpc::Diagnostic e;
  e.summary = "no path";
  return {d, e};
}

// Records what reached it and answers with fixed values.
class FakeServer : public rpc::ProviderServer {
 public:
  // Builds the schema once, with values that differ from the protobuf defaults, so a field dropped
  // in translation shows up as 0, false or missing in the schema test.
  FakeServer() {
    rpc::Schema res;
    res.version = 3;
    rpc::SchemaAttribute id;
    id.name = "id";
    // The inner quotes are part of the value: the type is JSON text, so a string type is the word
    // string in quotes.
    id.type = "\"string\"";
    id.optional = id.computed = true;
    res.block.attributes = {id};
    // The null block of this nested type must still reach the wire as a block message that is
    // present, which SchemaIsSerializedOnceAndComplete checks with has_block().
    rpc::SchemaNestedBlock disk;
    disk.type_name = "disk";
    disk.nesting = rpc::SchemaNestedBlock::Nesting::kSet;
    disk.max_items = 4;  // block left null on purpose
    res.block.block_types = {disk};
    schema_.resource_schemas["veltorune_thing"] = res;
    rpc::SchemaAttribute token;
    token.name = "token";
    token.type = "\"string\"";
    token.optional = token.sensitive = true;
    schema_.provider.block.attributes = {token};
    schema_.server_capabilities.get_provider_schema_optional = true;
  }

  const rpc::GetProviderSchemaResponse& GetProviderSchema() override {
    // Counts how often the service asks, so the test can tell a kept answer from one built anew
    // for each RPC. The schema goes out by reference and stays owned by the fake.
    schema_calls++;
    return schema_;
  }
  rpc::PrepareProviderConfigResponse PrepareProviderConfig(
      const rpc::PrepareProviderConfigRequest& r) override {
    last_config = r.config;
    return {SampleDiags()};
  }
  rpc::ValidateResourceTypeConfigResponse ValidateResourceTypeConfig(
      const rpc::ValidateResourceTypeConfigRequest& r) override {
    last_type = r.type_name;
    last_config = r.config;
    return {SampleDiags()};
  }
  rpc::UpgradeResourceStateResponse UpgradeResourceState(
      const rpc::UpgradeResourceStateRequest& r) override {
    last_type = r.type_name;
    last_version = r.version;
    last_raw = r.raw_state_json;
    return {Dv("upgraded"), {}};
  }
  rpc::ConfigureResponse Configure(const rpc::ConfigureRequest& r) override {
    last_version_text = r.terraform_version;
    last_config = r.config;
    return {SampleDiags()};
  }
  rpc::ReadResourceResponse ReadResource(const rpc::ReadResourceRequest& r) override {
    last_type = r.type_name;
    // The current state is stored in last_config, not in last_prior, so the ReadResource check has
    // to look there.
    last_config = r.current_state;
    last_private = r.private_;
    // The empty optional stands for the missing object, while the private bytes are echoed so that
    // the test can see them travel in both directions.
    return {std::nullopt, {}, r.private_};  // gone
  }
  rpc::PlanResourceChangeResponse PlanResourceChange(
      const rpc::PlanResourceChangeRequest& r) override {
    last_type = r.type_name;
    last_config = r.config;
    last_prior = r.prior_state;
    last_proposed = r.proposed_new_state;
    last_private = r.prior_private;
    rpc::PlanResourceChangeResponse out;
    out.planned_state = Dv("planned");
    // One path with a single step, so the reply must hold exactly one requires_replace entry.
    out.requires_replace = {{{rpc::PathStep::Kind::kAttributeName, "region", 0}}};
    out.planned_private = "pp";
    out.legacy_type_system = true;
    return out;
  }
  rpc::ApplyResourceChangeResponse ApplyResourceChange(
      const rpc::ApplyResourceChangeRequest& r) override {
    last_type = r.type_name;
    last_prior = r.prior_state;
    // The planned state shares last_proposed with the proposed state of a plan call, so each call
    // overwrites what the other left.
    last_proposed = r.planned_state;
    last_config = r.config;
    last_private = r.planned_private;
    // This type name makes the call fail by exception, after the request has been recorded.
    // AnExceptionBecomesAnInternalStatus relies on it.
    if (r.type_name == "throws") throw std::runtime_error("boom");
    rpc::ApplyResourceChangeResponse out;
    out.new_state = Dv("applied");
    out.private_ = "ap";
    out.diagnostics = SampleDiags();
    out.legacy_type_system = true;
    return out;
  }
  rpc::ImportResourceStateResponse ImportResourceState(
      const rpc::ImportResourceStateRequest& r) override {
    last_type = r.type_name;
    // The import id goes into last_raw, the field that UpgradeResourceState uses for the raw state
    // JSON.
    last_raw = r.id;
    return {{{"veltorune_thing", Dv("imported"), "ip"}}, {}};
  }
  std::string Stop() override { return "stop text"; }

  // Only the counter is atomic. The fields below it are plain, so a test must let its call return
  // before reading them and must not run two calls at once.
  std::atomic<int> schema_calls{0};
  std::string last_type, last_raw, last_private, last_version_text;
  int64_t last_version = 0;
  rpc::DynamicValue last_config, last_prior, last_proposed;

 private:
  rpc::GetProviderSchemaResponse schema_;
};

// A unary call of `method` with the request as raw bytes, as a client without the stubs sends it.
grpc::Status RawUnaryCall(const std::shared_ptr<grpc::Channel>& channel, const std::string& method,
                          const std::string& request, grpc::ByteBuffer* response) {
  grpc::GenericStub generic(channel);
  grpc::ClientContext ctx;
  grpc::Slice slice(request);
  // The buffer is built from a single slice that holds the request bytes. An empty request is
  // allowed and encodes a message with no fields set.
  grpc::ByteBuffer req(&slice, 1);
  grpc::Status st;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  // The callback may run on another thread and writes to locals of this function through
  // references, so the function must not return before it has finished. Notifying with the lock
  // held keeps cv alive: the waiter needs mu to leave wait, and so cannot destroy cv during the
  // notify.
  generic.UnaryCall(&ctx, method, grpc::StubOptions(), &req, response, [&](grpc::Status s) {
    std::lock_guard lock(mu);
    st = s;
    done = true;
    cv.notify_all();
  });
  std::unique_lock lock(mu);
  // The predicate covers a callback that finished before the wait began, as well as spurious
  // wakeups.
  cv.wait(lock, [&] { return done; });
  return st;
}

// Gives each test its own fake, service, server and stub. Members are destroyed in reverse order,
// so the stub and channel go before the server, and the server before the service registered on
// it.
class ProviderServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = std::make_shared<FakeServer>();
    service_ = std::make_unique<ProviderService>(fake_);
    // The methods are registered before Start, so they are in place when the first call arrives.
    service_->Register(server_);
    grpc::ServerBuilder builder;
    // A failed start leaves SetUp here, before server() is used to open a channel, and GoogleTest
    // then skips the test body.
    ASSERT_TRUE(server_.Start(builder));
    // An in-process channel needs no port or credentials, but it does need the server that Start
    // has built.
    channel_ = server_.server()->InProcessChannel(grpc::ChannelArguments());
    stub_ = tfplugin5::Provider::NewStub(channel_);
  }
  void TearDown() override { server_.Shutdown(std::chrono::system_clock::now()); }

  std::shared_ptr<FakeServer> fake_;
  std::unique_ptr<ProviderService> service_;
  AsyncServer server_;
  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<tfplugin5::Provider::Stub> stub_;
};

// The ASSERT lines guard the indexing below them, but they return only from this helper: the
// calling test carries on after a failure here.
void ExpectSampleDiags(const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& d) {
  ASSERT_EQ(d.size(), 2);
  EXPECT_EQ(d[0].severity(), tfplugin5::Diagnostic::WARNING);
  EXPECT_EQ(d[0].summary(), "summary");
  EXPECT_EQ(d[0].detail(), "detail");
  ASSERT_EQ(d[0].attribute().steps_size(), 3);
  EXPECT_EQ(d[0].attribute().steps(0).attribute_name(), "disk");
  EXPECT_EQ(d[0].attribute().steps(1).element_key_int(), 2);
  EXPECT_EQ(d[0].attribute().steps(2).element_key_string(), "k");
  EXPECT_EQ(d[1].severity(), tfplugin5::Diagnostic::ERROR);
  // A diagnostic without a path must leave the attribute unset, not send an empty path.
  EXPECT_FALSE(d[1].has_attribute());
}

// The fixture never calls PrepareSchema, so the first of the five calls makes the service build
// the answer and the other four must get the same content from what it kept.
TEST_F(ProviderServiceTest, SchemaIsSerializedOnceAndComplete) {
  for (int i = 0; i < 5; i++) {
    grpc::ClientContext ctx;
    tfplugin5::GetProviderSchema::Response resp;
    ASSERT_TRUE(stub_->GetSchema(&ctx, {}, &resp).ok());
    EXPECT_EQ(resp.provider().block().attributes(0).name(), "token");
    EXPECT_TRUE(resp.provider().block().attributes(0).sensitive());
    EXPECT_TRUE(resp.server_capabilities().get_provider_schema_optional());
    const auto& res = resp.resource_schemas().at("veltorune_thing");
    EXPECT_EQ(res.version(), 3);
    ASSERT_EQ(res.block().block_types_size(), 1);
    EXPECT_EQ(res.block().block_types(0).nesting(), tfplugin5::Schema::NestedBlock::SET);
    EXPECT_EQ(res.block().block_types(0).max_items(), 4);
    EXPECT_TRUE(res.block().block_types(0).has_block()) << "Terraform cannot load a null block";
  }
  EXPECT_EQ(fake_->schema_calls, 1);
}

TEST_F(ProviderServiceTest, ManagedResourceCallsTranslateBothWays) {
  {
    // Each call sits in its own block with a new context, because a gRPC ClientContext serves one
    // call only.
    grpc::ClientContext ctx;
    tfplugin5::PlanResourceChange::Request req;
    req.set_type_name("veltorune_thing");
    req.mutable_prior_state()->set_msgpack("prior");
    req.mutable_proposed_new_state()->set_msgpack("proposed");
    // The explicit length keeps the zero byte: "c\0fg" is 4 bytes, but without the count the
    // string would end after "c". This and the private bytes below check that binary data passes
    // through uncut.
    req.mutable_config()->set_msgpack(std::string("c\0fg", 4));
    req.set_prior_private(std::string("p\0v", 3));
    tfplugin5::PlanResourceChange::Response resp;
    ASSERT_TRUE(stub_->PlanResourceChange(&ctx, req, &resp).ok());
    EXPECT_EQ(fake_->last_prior.msgpack, "prior");
    EXPECT_EQ(fake_->last_proposed.msgpack, "proposed");
    EXPECT_EQ(fake_->last_config.msgpack, std::string("c\0fg", 4));
    EXPECT_EQ(fake_->last_private, std::string("p\0v", 3));
    EXPECT_EQ(resp.planned_state().msgpack(), "planned");
    ASSERT_EQ(resp.requires_replace_size(), 1);
    EXPECT_EQ(resp.requires_replace(0).steps(0).attribute_name(), "region");
    EXPECT_EQ(resp.planned_private(), "pp");
    EXPECT_TRUE(resp.legacy_type_system());
  }
  {
    grpc::ClientContext ctx;
    tfplugin5::ApplyResourceChange::Request req;
    req.set_type_name("veltorune_thing");
    req.mutable_planned_state()->set_msgpack("planned");
    req.set_planned_private("pp");
    tfplugin5::ApplyResourceChange::Response resp;
    ASSERT_TRUE(stub_->ApplyResourceChange(&ctx, req, &resp).ok());
    // The plan call above left "prior" in last_prior, so an empty value here shows that the apply
    // request overwrote it.
    EXPECT_EQ(fake_->last_prior.msgpack, "") << "absent prior reads as empty (null)";
    EXPECT_EQ(fake_->last_proposed.msgpack, "planned");
    EXPECT_EQ(fake_->last_private, "pp");
    EXPECT_EQ(resp.new_state().msgpack(), "applied");
    EXPECT_EQ(resp.private_(), "ap");
    EXPECT_TRUE(resp.legacy_type_system());
    ExpectSampleDiags(resp.diagnostics());
  }
  {
    grpc::ClientContext ctx;
    tfplugin5::ReadResource::Request req;
    req.set_type_name("veltorune_thing");
    req.mutable_current_state()->set_msgpack("state");
    req.set_private_("keep");
    tfplugin5::ReadResource::Response resp;
    ASSERT_TRUE(stub_->ReadResource(&ctx, req, &resp).ok());
    EXPECT_EQ(fake_->last_config.msgpack, "state");
    EXPECT_FALSE(resp.has_new_state()) << "a gone object stays unset, which reads as null";
    EXPECT_EQ(resp.private_(), "keep");
  }
  {
    grpc::ClientContext ctx;
    tfplugin5::UpgradeResourceState::Request req;
    req.set_type_name("veltorune_thing");
    // Version 2 is one below the schema's version 3, as with state saved under an older schema.
    // The fake only records the number and upgrades nothing.
    req.set_version(2);
    req.mutable_raw_state()->set_json("{\"id\":\"a\"}");
    tfplugin5::UpgradeResourceState::Response resp;
    ASSERT_TRUE(stub_->UpgradeResourceState(&ctx, req, &resp).ok());
    EXPECT_EQ(fake_->last_version, 2);
    EXPECT_EQ(fake_->last_raw, "{\"id\":\"a\"}");
    EXPECT_EQ(resp.upgraded_state().msgpack(), "upgraded");
  }
  {
    grpc::ClientContext ctx;
    tfplugin5::ImportResourceState::Request req;
    req.set_type_name("veltorune_thing");
    req.set_id("abc");
    tfplugin5::ImportResourceState::Response resp;
    ASSERT_TRUE(stub_->ImportResourceState(&ctx, req, &resp).ok());
    EXPECT_EQ(fake_->last_raw, "abc");
    ASSERT_EQ(resp.imported_resources_size(), 1);
    EXPECT_EQ(resp.imported_resources(0).type_name(), "veltorune_thing");
    EXPECT_EQ(resp.imported_resources(0).state().msgpack(), "imported");
    EXPECT_EQ(resp.imported_resources(0).private_(), "ip");
  }
}

TEST_F(ProviderServiceTest, ProviderCallsTranslateBothWays) {
  {
    grpc::ClientContext ctx;
    tfplugin5::Configure::Request req;
    req.set_terraform_version("1.15.9");
    req.mutable_config()->set_msgpack("cfg");
    tfplugin5::Configure::Response resp;
    ASSERT_TRUE(stub_->Configure(&ctx, req, &resp).ok());
    EXPECT_EQ(fake_->last_version_text, "1.15.9");
    EXPECT_EQ(fake_->last_config.msgpack, "cfg");
    ExpectSampleDiags(resp.diagnostics());
  }
  {
    grpc::ClientContext ctx;
    tfplugin5::PrepareProviderConfig::Request req;
    // Sends the config as JSON, where the other calls send MessagePack, so the second form of a
    // DynamicValue is covered too.
    req.mutable_config()->set_json("{}");
    tfplugin5::PrepareProviderConfig::Response resp;
    ASSERT_TRUE(stub_->PrepareProviderConfig(&ctx, req, &resp).ok());
    EXPECT_EQ(fake_->last_config.json, "{}");
    // The fake answers with diagnostics alone, so the reply must not echo the request's config as
    // a prepared one.
    EXPECT_FALSE(resp.has_prepared_config());
    ExpectSampleDiags(resp.diagnostics());
  }
  {
    grpc::ClientContext ctx;
    tfplugin5::ValidateResourceTypeConfig::Request req;
    req.set_type_name("veltorune_thing");
    tfplugin5::ValidateResourceTypeConfig::Response resp;
    ASSERT_TRUE(stub_->ValidateResourceTypeConfig(&ctx, req, &resp).ok());
    EXPECT_EQ(fake_->last_type, "veltorune_thing");
    ExpectSampleDiags(resp.diagnostics());
  }
  {
    grpc::ClientContext ctx;
    tfplugin5::Stop::Response resp;
    ASSERT_TRUE(stub_->Stop(&ctx, {}, &resp).ok());
    // The text returned by Stop travels in the reply's error field, while the RPC status itself is
    // OK.
    EXPECT_EQ(resp.error(), "stop text");
  }
  {
    grpc::ClientContext ctx;
    tfplugin5::GetProviderMetadata::Response resp;
    ASSERT_TRUE(stub_->GetMetadata(&ctx, {}, &resp).ok());
    // Both the type name and the capability flag match the fake's schema: one resource_schemas
    // entry gives one resource.
    ASSERT_EQ(resp.resources_size(), 1);
    EXPECT_EQ(resp.resources(0).type_name(), "veltorune_thing");
    EXPECT_TRUE(resp.server_capabilities().get_provider_schema_optional());
  }
}

TEST_F(ProviderServiceTest, FeaturesTheProviderLacks) {
  {
    grpc::ClientContext ctx;
    tfplugin5::MoveResourceState::Request req;
    req.set_source_type_name("other_thing");
    req.set_target_type_name("veltorune_thing");
    tfplugin5::MoveResourceState::Response resp;
    // The refusal is an error diagnostic inside a successful reply, so the status must be OK and
    // the diagnostics have to be checked separately.
    ASSERT_TRUE(stub_->MoveResourceState(&ctx, req, &resp).ok());
    ASSERT_EQ(resp.diagnostics_size(), 1);
    EXPECT_EQ(resp.diagnostics(0).severity(), tfplugin5::Diagnostic::ERROR);
    EXPECT_FALSE(resp.has_target_state());
  }
  {
    grpc::ClientContext ctx;
    tfplugin5::GetFunctions::Response resp;
    ASSERT_TRUE(stub_->GetFunctions(&ctx, {}, &resp).ok());
    EXPECT_EQ(resp.functions_size(), 0);
    EXPECT_EQ(resp.diagnostics_size(), 0);
  }
  {
    grpc::ClientContext ctx;
    tfplugin5::GetResourceIdentitySchemas::Response resp;
    ASSERT_TRUE(stub_->GetResourceIdentitySchemas(&ctx, {}, &resp).ok());
    EXPECT_EQ(resp.identity_schemas_size(), 0);
  }
  // These methods are not declared by the service. The empty body is a valid encoding of a message
  // without fields, so the refusal is about the method and not the request.
  for (const char* method :
       {"/tfplugin5.Provider/ReadDataSource", "/tfplugin5.Provider/CallFunction",
        "/tfplugin5.Provider/OpenEphemeralResource"}) {
    grpc::ByteBuffer resp;
    const grpc::Status st = RawUnaryCall(channel_, method, "", &resp);
    EXPECT_EQ(st.error_code(), grpc::StatusCode::UNIMPLEMENTED) << method;
  }
}

// The exception starts in the fake's ApplyResourceChange, which the service runs on a worker. It
// must come back as a status that contains the exception's text.
TEST_F(ProviderServiceTest, AnExceptionBecomesAnInternalStatus) {
  grpc::ClientContext ctx;
  tfplugin5::ApplyResourceChange::Request req;
  req.set_type_name("throws");
  tfplugin5::ApplyResourceChange::Response resp;
  grpc::Status st = stub_->ApplyResourceChange(&ctx, req, &resp);
  EXPECT_EQ(st.error_code(), grpc::StatusCode::INTERNAL);
  EXPECT_NE(st.error_message().find("boom"), std::string::npos);
}

}  // namespace
}  // namespace veltorune::sdk

namespace veltorune::sdk {
namespace {

// Health checks as the plugin client sends them, as raw HealthCheckRequest bytes.
TEST(HealthServiceTest, ServesItsNameAndTheServerAndNothingElse) {
  AsyncServer server;
  AddHealthService(server, "plugin");
  grpc::ServerBuilder builder;
  ASSERT_TRUE(server.Start(builder));
  std::shared_ptr<grpc::Channel> channel =
      server.server()->InProcessChannel(grpc::ChannelArguments());
  // Each length counts the two leading bytes plus the name: 2 + 6 = 8 for plugin, 2 + 5 = 7 for
  // other. The last request announces nine bytes of name but carries six, so it cannot be parsed.
  const struct {
    std::string request;
    grpc::StatusCode code;
  } cases[] = {
      {std::string("\x0a\x06plugin", 8), grpc::StatusCode::OK},
      {"", grpc::StatusCode::OK},                                              // the whole server
      {std::string("\x0a\x05other", 7), grpc::StatusCode::NOT_FOUND},          // another service
      {std::string("\x0a\x09plugin", 8), grpc::StatusCode::INVALID_ARGUMENT},  // cut short
  };
  for (const auto& c : cases) {
    grpc::ByteBuffer response;
    const grpc::Status st =
        RawUnaryCall(channel, "/grpc.health.v1.Health/Check", c.request, &response);
    EXPECT_EQ(st.error_code(), c.code) << st.error_message();
    // Only a successful check has a body to compare.
    if (!st.ok()) continue;
    std::vector<grpc::Slice> out;
    ASSERT_TRUE(response.Dump(&out).ok());
    // The checks below read the first slice alone, so the whole reply has to be in it.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 2u);  // status (field 1) SERVING (1)
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out[0].begin()), out[0].size()),
              std::string("\x08\x01", 2));
  }
}

}  // namespace
}  // namespace veltorune::sdk
