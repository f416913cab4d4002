// Terraform core's checks of a provider's answers, for tests: ProposedNew, AssertPlanValid
// (report mode: findings as text), AssertObjectCompatible, the requires-replace filter and the
// resulting action. They work on the protocol schema, as Terraform sees the provider.
#pragma once

#include <string>
#include <vector>

#include "sdk/rpc.h"
#include "sdk/value.h"

namespace veltorune::sdk::testing {

// The object type a protocol schema block implies.
Type ImpliedType(const rpc::SchemaBlock& b);

// Terraform's proposed new state: config values, except computed attributes left null in
// config, which take the prior value; nested blocks matched by index (lists) or by what could
// have come from what (sets).
Value ProposedNew(const rpc::SchemaBlock& b, const Value& prior, const Value& config);

// Findings of Terraform's plan validity check, each "<path>: <message>".
std::vector<std::string> AssertPlanValid(const rpc::SchemaBlock& b, const Value& prior,
                                         const Value& config, const Value& planned);

// Findings of Terraform's check that `actual` keeps every known value of `planned`.
std::vector<std::string> AssertObjectCompatible(const rpc::SchemaBlock& b, const Value& planned,
                                                const Value& actual);

enum class Action { kNoOp, kCreate, kUpdate, kReplace };
const char* ActionName(Action a);

// The replace paths Terraform keeps (those whose value changed or is unknown); `error` is set
// when a path exists on neither side.
std::vector<Path> RequiredReplaces(const Value& prior, const Value& planned,
                                   const std::vector<Path>& paths, std::string* error);
Action GetAction(const Value& prior, const Value& planned, const std::vector<Path>& replaces);

}  // namespace veltorune::sdk::testing
