// PlanResourceChange, as the gRPC layer calls it (msgpack in and out), for a resource with 50
// nested blocks of 10 attributes each: an update that changes one attribute of one block, and
// a no-op. Run: bench_plan --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include "sdk/codec.h"
#include "sdk/rpc.h"
#include "sdk/schema.h"
#include "sdk/testing/oracle.h"

namespace veltorune::sdk {
namespace {

// Sets up a provider in this process with one resource type, encodes a single plan request for it
// and times the server's answer to that request. The fixture asks the server for the schema,
// derives the object type from it, and builds prior state, config and proposed new state as typed
// values before encoding them. All of this happens once ahead of the timed loop, so an iteration
// covers the server's call and the check of its result. The two benchmarks differ only in the
// index of the block whose image changes.
constexpr int kBlocks = 50;

std::shared_ptr<const Provider> BenchProvider() {
  Resource container{.Schema = {
                         {"name", {.Type = TypeString, .Required = true}},
                         {"image", {.Type = TypeString, .Required = true}},
                         {"command", {.Type = TypeList, .Optional = true, .Elem = TypeString}},
                         {"cpu", {.Type = TypeString, .Optional = true, .Default = "100m"}},
                         {"memory", {.Type = TypeString, .Optional = true, .Default = "128Mi"}},
                         {"port", {.Type = TypeInt, .Optional = true, .Default = 80}},
                         {"protocol", {.Type = TypeString, .Optional = true, .Default = "tcp"}},
                         {"privileged", {.Type = TypeBool, .Optional = true, .Default = false}},
                         {"env", {.Type = TypeMap, .Optional = true, .Elem = TypeString}},
                         {"uid", {.Type = TypeString, .Computed = true}},
                     }};
  auto r = std::make_shared<Resource>();
  r->Schema = {{"name", {.Type = TypeString, .Required = true}},
               {"slug", {.Type = TypeString, .Required = true, .ForceNew = true}},
               {"container", {.Type = TypeList, .Optional = true, .Elem = container}}};
  // One callback that reports no diagnostics serves all four operations, since the benchmark only
  // asks for the schema and for plans.
  const auto noop = [](const base::ContextPtr&, ResourceData&, const Meta&) {
    return diag::Diagnostics{};
  };
  r->CreateContext = r->ReadContext = r->UpdateContext = r->DeleteContext = noop;
  auto p = std::make_shared<Provider>();
  p->ResourcesMap["veltorune_bench"] = r;
  return p;
}

struct Fixture {
  // The order of these three members matters: the schema is read from the server and the type is
  // derived from the schema, and members are initialized in declaration order.
  std::unique_ptr<rpc::ProviderServer> server = rpc::NewProviderServer(BenchProvider());
  rpc::SchemaBlock schema =
      server->GetProviderSchema().resource_schemas.at("veltorune_bench").block;
  Type type = testing::ImpliedType(schema);

  // Builds the block list for a state or a config. The block at index changed gets the image
  // nginx:2 and the others nginx:1, so -1 matches no block and leaves all the images alike.
  Value Containers(bool state, int changed) const {
    const Type ct = type.attrs()[type.AttrIndex("container")].second;
    ValueList items;
    for (int i = 0; i < kBlocks; ++i) {
      std::vector<std::pair<std::string, Value>> a = {
          {"name", Value::String("c" + std::to_string(i))},
          {"image", Value::String(i == changed ? "nginx:2" : "nginx:1")},
          {"command", Value::List(Type::String(), {Value::String("run"), Value::String("-v")})},
          {"env", Value::Map(Type::String(), {{"A", Value::String("1")}})},
      };
      // A config leaves these attributes out, while a state holds them filled in. The first five
      // repeat the schema's defaults and must follow them if they change, or the no-op would plan
      // a difference. The uid is computed, so it has a value only in state.
      if (state) {
        a.insert(a.end(), {{"cpu", Value::String("100m")},
                           {"memory", Value::String("128Mi")},
                           {"port", Value::Int(80)},
                           {"protocol", Value::String("tcp")},
                           {"privileged", Value::Bool(false)},
                           {"uid", Value::String("u" + std::to_string(i))}});
      }
      items.push_back(Value::Object(ct.elem(), std::move(a)));
    }
    return Value::List(ct.elem(), std::move(items));
  }
  rpc::PlanResourceChangeRequest Request(int changed) const {
    // The prior state is built with -1 whatever the caller asks for, so with 17 exactly one image
    // differs between state and config. The slug forces replacement and has to be equal on both
    // sides for the plan to stay an update.
    const Value prior = Value::Object(type, {{"id", Value::String("w1")},
                                             {"name", Value::String("w")},
                                             {"slug", Value::String("w")},
                                             {"container", Containers(true, -1)}});
    const Value config = Value::Object(type, {{"name", Value::String("w")},
                                              {"slug", Value::String("w")},
                                              {"container", Containers(false, changed)}});
    rpc::PlanResourceChangeRequest req;
    req.type_name = "veltorune_bench";
    req.prior_state.msgpack = EncodeMsgpack(prior);
    req.proposed_new_state.msgpack = EncodeMsgpack(testing::ProposedNew(schema, prior, config));
    req.config.msgpack = EncodeMsgpack(config);
    return req;
  }
};

void Run(benchmark::State& state, int changed) {
  Fixture f;
  const auto req = f.Request(changed);
  for (auto _ : state) {
    auto resp = f.server->PlanResourceChange(req);
    // Any diagnostic, even a warning, or a missing planned state marks the run as failed, so the
    // time of a broken plan isn't reported as a result.
    if (!resp.diagnostics.empty() || !resp.planned_state) state.SkipWithError("plan failed");
    benchmark::DoNotOptimize(resp);
  }
}

void BM_PlanUpdate50Blocks(benchmark::State& state) { Run(state, 17); }
void BM_PlanNoOp50Blocks(benchmark::State& state) { Run(state, -1); }
BENCHMARK(BM_PlanUpdate50Blocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanNoOp50Blocks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veltorune::sdk

BENCHMARK_MAIN();
