// Terraform's side of one provider process for one resource type, for protocol tests and
// benchmarks of the built provider: configure, validate, plan (with the proposed new state
// built as Terraform builds it, the replacement's second create-plan, the apply-time re-plan
// checked against the plan), apply, refresh (upgrade, then read), import and destroy. Every
// answer gets Terraform's fatal checks (type conformance, wholly known results, null only for
// a delete or a vanished object, the final plan); the checks Terraform tolerates for the
// legacy SDK are collected as findings for the test to judge.
//
//   auto plugin = PluginProcess::Launch(...);
//   Core tf(**plugin, "veltorune_compute_workload");
//   ASSERT_EQ(tf.Configure({{"base_url", ...}, {"stack_id", "s1"}}), "");
//   Value config = tf.ConfigFromJson(R"({"name":"web", ...})");
//   auto plan = tf.PlanChange(tf.Null(), config, "");
//   auto applied = tf.Apply(tf.Null(), plan, config);
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sdk/rpc.h"
#include "sdk/testing/oracle.h"
#include "sdk/value.h"
#include "test/protocol/plugin_client.h"

namespace veltorune::workloadtest {

using sdk::Value;
using sdk::testing::Action;

class Core {
 public:
  Core(plugintest::PluginProcess& plugin, std::string type_name);

  const sdk::Type& type() const { return type_; }
  const sdk::rpc::SchemaBlock& schema() const { return schema_; }
  Value Null() const { return Value::Null(type_); }

  // Configures the provider with string settings; the error summaries, "" when none.
  std::string Configure(const std::vector<std::pair<std::string, std::string>>& settings);

  // A configuration (or state) from cty JSON; absent attributes are null, absent blocks empty.
  Value ConfigFromJson(const std::string& json) const;

  struct Answer {
    Value value;                    // planned or new state; null when the call returned none
    std::string priv;               // private data
    std::string errors;             // error summaries joined by " | "; "" when none
    std::string warnings;           // applies: warnings as "summary: detail", likewise
    Action action = Action::kNoOp;  // plans: Terraform's action
  };

  Answer Plan(const Value& prior, const Value& config, const std::string& prior_private);
  // A plan as Terraform makes it: a replacement's second call plans the create.
  Answer PlanChange(const Value& prior, const Value& config, const std::string& prior_private);
  // Applies `plan` (made by PlanChange from `prior`), re-planning first as Terraform does.
  Answer Apply(const Value& prior, const Answer& plan, const Value& config);
  Answer Destroy(const Value& prior, const std::string& priv = "");
  // UpgradeResourceState from the stored JSON, then ReadResource.
  Answer Refresh(const Value& state, const std::string& priv);
  Answer Read(const Value& state, const std::string& priv);
  // ImportResourceState, then the ReadResource that follows it.
  Answer Import(const std::string& id);

  // How long the last ApplyResourceChange or ReadResource call took (the calls in which the
  // provider talks to the API), in milliseconds.
  double last_rpc_ms() const { return last_rpc_ms_; }

  // What Terraform tolerates for the legacy SDK and only logs: plan validity findings and
  // changes of known planned values after apply, each "<call>: <path>: <message>".
  const std::vector<std::string>& findings() const { return findings_; }
  void ClearFindings() { findings_.clear(); }

 private:
  // ApplyResourceChange as sent; the errors include a new state that is not wholly known.
  Answer ApplyRpc(const Value& prior, const Value& planned, const Value& config,
                  const std::string& priv);

  plugintest::PluginProcess& p_;
  std::string type_name_;
  sdk::rpc::SchemaBlock schema_;
  sdk::Type type_, provider_type_;
  std::vector<std::string> findings_;
  double last_rpc_ms_ = 0;
};

}  // namespace veltorune::workloadtest
