// The checks of the workload API's records below the workload: which enumerations, date-times,
// required map entries and read-only members can fail, under which names, and what never fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/workload/workload_models/image.h"
#include "api/workload/workload_models/instance.h"
#include "api/workload/workload_models/metrics.h"
#include "api/workload/workload_models/testing/test_util.h"
#include "api/workload/workload_models/workload.h"

namespace veltorune::workload_models {
namespace {

using testing_util::At;
using testing_util::Failure;
using testing_util::Leaves;

// Marks the context as belonging to an operation's request, which is the setting in which the
// cases below expect read-only members to be reported.
base::ContextPtr Request() { return openapi::WithOperationRequest(base::Context::Background()); }

// Returns a closure instead of a result, so a table row only describes its record and nothing is
// built until the loop calls `check`. `fill` is captured by copy because the lambda passed in is a
// temporary that is gone by then. `R` has to be named at the call, since it can't be deduced from
// a lambda.
template <class R>
std::function<base::Status()> Validated(std::function<void(R&)> fill) {
  // Each call starts from a fresh default record, so what a case leaves unset is also under test:
  // a default member that failed would show up as an extra failure.
  return [fill] {
    R r;
    fill(r);
    return r.Validate();
  };
}

// The counterpart of `Validated` for the context check. It runs `ContextValidate` alone, so a bad
// enumeration value set by `fill` doesn't show in the result. Some cases set one on purpose to
// prove that the two checks are separate.
template <class R>
std::function<base::Status()> ContextValidated(std::function<void(R&)> fill) {
  return [fill] {
    R r;
    fill(r);
    return r.ContextValidate(Request());
  };
}

// A record read from JSON, then validated.
template <class R>
std::function<base::Status()> ReadValidated(std::string json) {
  // A non-null status means failure. A body that can't be read ends the check there, and its error
  // is then compared with the expected failures, so a broken JSON literal can't pass as a valid
  // record.
  return [json]() -> base::Status {
    R r;
    if (auto st = r.UnmarshalBinary(json)) return st;
    return r.Validate();
  };
}

// Gives a braced list its element type, which the compiler can't deduce from braces alone, and
// wraps it in the outer optional. The result is therefore a present list, and `std::nullopt`
// inside it stands for an absent element.
template <class E>
std::optional<std::vector<std::optional<E>>> ListOf(std::vector<std::optional<E>> v) {
  return v;
}

// The tail of the message for a refused pull policy. Texts are compared in full, so both the
// values and their order in the brackets are part of what is tested.
constexpr const char* kPullPolicies =
    "[CONTAINER_IMAGE_PULL_POLICY_UNSPECIFIED ALWAYS IF_NOT_PRESENT]";

// Every row is a record plus the exact failures expected from it, given as code, name and message.
// The names show how nesting is reported: a member inside a nested record or a list of records
// goes by its own name without a path, a map entry by its key alone, and an enumeration directly
// in a list by the list's name and an index.
TEST(RecordChecks, FailuresNamesAndPasses) {
  struct Case {
    const char* name;
    std::function<base::Status()> check;
    std::vector<Failure> failures;  // empty: passes
  };
  // The text of Unix second 253402300800, which is one second after 9999-12-31T23:59:59Z. Its year
  // has five digits, and a date-time has room for four, so this is the earliest whole second that
  // fails.
  const std::string kFuture = "10000-01-01T00:00:00.000Z";
  const Case cases[] = {
      // Targets: anything below a present spec passes.
      {"selectors and metrics of any content",
       Validated<V1DeploymentSpec>([](V1DeploymentSpec& d) {
         // The absent second element must be passed over rather than dereferenced, and the first
         // shows that a selector without a key or values isn't refused.
         d.Selectors = ListOf<V1MatchExpression>({V1MatchExpression(), std::nullopt});
         d.ScaleSettings.emplace().Metrics = ListOf<V1MetricSpec>({V1MetricSpec()});
         // Replica counts have no lower bound in validation.
         d.MinReplicas = -1;
       }),
       {}},
      // Interfaces and volume claims.
      {"IP families IPv4 and IPv6, with an absent element",
       Validated<V1NetworkInterface>([](V1NetworkInterface& n) {
         // The absent element sits between two valid ones, so the check has to go on past it.
         // Values are compared letter by letter: `IPv4` is accepted here, `IPV4` in the next case
         // is not.
         n.IPFamilies = ListOf<V1IPFamily>({V1IPFamily("IPv4"), std::nullopt, V1IPFamily("IPv6")});
       }),
       {}},
      {"the IP family IPV4",
       Validated<V1NetworkInterface>(
           [](V1NetworkInterface& n) { n.IPFamilies = ListOf<V1IPFamily>({V1IPFamily("IPV4")}); }),
       {{606, "ipFamilies.0",
         "ipFamilies.0 in body should be one of [IP_FAMILY_UNSPECIFIED IPv4 IPv6]"}}},
      {"the claim phase BOUND",
       Validated<V1VolumeClaim>(
           [](V1VolumeClaim& c) { c.Phase = VolumeClaimVolumeClaimPhase("BOUND"); }),
       {}},
      {"the claim phase bound",
       Validated<V1VolumeClaim>(
           [](V1VolumeClaim& c) { c.Phase = VolumeClaimVolumeClaimPhase("bound"); }),
       {{606, "phase",
         "phase in body should be one of [VOLUME_CLAIM_PHASE_UNSPECIFIED PENDING UNBOUND BOUND]"}}},
      {"a claim's identifiers in a request",
       ContextValidated<V1VolumeClaim>([](V1VolumeClaim& c) {
         // Both identifiers are reported because they are set. The phase in lower case would fail
         // `Validate`, yet adds nothing to the two failures expected here.
         c.ID = "v-1";
         c.StackID = "s-1";
         c.Phase = VolumeClaimVolumeClaimPhase("bound");  // not checked here
       }),
       {{619, "id", "id in body is readOnly"}, {619, "stackId", "stackId in body is readOnly"}}},
      {"image pull credentials of any content",
       Validated<V1WorkloadSpec>([](V1WorkloadSpec& s) {
         // As in other lists, one absent element and one with nothing set both pass.
         s.ImagePullCredentials =
             V1WrappedImagePullCredentials{std::nullopt, V1ImagePullCredential()};
       }),
       {}},
      // Runtime settings never fail.
      {"runtime settings with empty names and addresses",
       Validated<V1WorkloadInstanceRuntimeSettings>([](V1WorkloadInstanceRuntimeSettings& r) {
         // `emplace` makes the optional present and returns a reference to it, so the nested
         // settings can be filled in one go. All the entries below have empty names, which shows
         // that none of these lists has a required member.
         auto& c = r.Containers.emplace();
         c.HostAliases = ListOf<V1HostAlias>({V1HostAlias()});
         c.SecurityContext.emplace().Sysctls = ListOf<V1Sysctl>({V1Sysctl()});
         c.DNSConfig.emplace().Options = ListOf<V1DNSConfigOption>({V1DNSConfigOption()});
         r.VirtualMachines.emplace().HostAliases = ListOf<V1HostAlias>({V1HostAlias()});
       }),
       {}},
      // Probes: negative numbers and several actions pass.
      {"a probe with three actions and negative numbers",
       Validated<V1Probe>([](V1Probe& p) {
         // Three actions are present at once. Nothing picks one of them or rejects the
         // combination.
         p.Exec.emplace();
         p.HTTPGet.emplace().Port = -1;
         p.TCPSocket.emplace();
         p.FailureThreshold = -3;
       }),
       {}},
      // Containers.
      {"an environment variable with nothing, or only an empty value",
       Validated<V1ContainerSpec>([](V1ContainerSpec& c) { c.Env["DEBUG"].Value = ""; }),
       {{602, "DEBUG", "DEBUG in body is required"}}},
      {"an environment variable with only a secret value",
       Validated<V1ContainerSpec>([](V1ContainerSpec& c) { c.Env["TOKEN"].SecretValue = "x"; }),
       {}},
      {"a port with only the implicit network policy",
       Validated<V1ContainerSpec>(
           [](V1ContainerSpec& c) { c.Ports["http"].EnableImplicitNetworkPolicy = true; }),
       {}},
      {"a port with nothing set",
       Validated<V1ContainerSpec>([](V1ContainerSpec& c) { c.Ports["http"] = V1InstancePort(); }),
       {{602, "http", "http in body is required"}}},
      {"the pull policy ALWAYS",
       Validated<V1ContainerSpec>(
           [](V1ContainerSpec& c) { c.ImagePullPolicy = V1ContainerImagePullPolicy("ALWAYS"); }),
       {}},
      {"the pull policy Always",
       Validated<V1ContainerSpec>(
           [](V1ContainerSpec& c) { c.ImagePullPolicy = V1ContainerImagePullPolicy("Always"); }),
       {{606, "imagePullPolicy",
         std::string("imagePullPolicy in body should be one of ") + kPullPolicies}}},
      {"present empty policies, every failure of a container in field order",
       Validated<V1ContainerSpec>([](V1ContainerSpec& c) {
         // A present policy holding the empty string is checked and fails, whereas an absent
         // policy is not checked. The members are set here in the reverse of the expected order:
         // the failures come back as `env`, `imagePullPolicy`, `ports`,
         // `terminationMessagePolicy`, which shows that the order of assignment has no influence.
         c.TerminationMessagePolicy = V1ContainerTerminationMessagePolicy("");
         c.ImagePullPolicy = V1ContainerImagePullPolicy("");
         // An entry with nothing set counts as missing, so the failure is "required" under the key
         // `p`, not `ports.p`.
         c.Ports["p"] = V1InstancePort();
         c.Env["E"] = V1EnvironmentVariable();
       }),
       {{602, "E", "E in body is required"},
        {606, "imagePullPolicy",
         std::string("imagePullPolicy in body should be one of ") + kPullPolicies},
        {602, "p", "p in body is required"},
        {606, "terminationMessagePolicy",
         "terminationMessagePolicy in body should be one of "
         "[CONTAINER_TERMINATION_MESSAGE_POLICY_UNSPECIFIED FILE FALLBACK_TO_LOGS_ON_ERROR]"}}},
      {"a container decoded from an empty object is required under its name",
       ReadValidated<V1WorkloadSpec>(R"({"containers":{"app":{}}})"),
       {{602, "app", "app in body is required"}}},
      {"a container whose only member is an empty args list",
       ReadValidated<V1WorkloadSpec>(R"({"containers":{"app":{"args":[]}}})"),
       {}},
      {"a named failure inside a container keeps its name",
       ReadValidated<V1WorkloadSpec>(R"({"initContainers":{"init":{"imagePullPolicy":"x"}}})"),
       {{606, "imagePullPolicy",
         std::string("imagePullPolicy in body should be one of ") + kPullPolicies}}},
      // Virtual machines.
      {"a machine decoded from an empty object is required under its name",
       ReadValidated<V1WorkloadSpec>(R"({"virtualMachines":{"vm":{}}})"),
       {{602, "vm", "vm in body is required"}}},
      {"a machine with only an empty volume mount list",
       ReadValidated<V1WorkloadSpec>(R"({"virtualMachines":{"vm":{"volumeMounts":[]}}})"),
       {}},
      {"a failing port of a machine is named by the port alone",
       ReadValidated<V1WorkloadSpec>(R"({"virtualMachines":{"vm":{"ports":{"ssh":{}}}}})"),
       {{602, "ssh", "ssh in body is required"}}},
      // Metadata.
      {"three metadata dates pass Validate",
       Validated<V1Metadata>([](V1Metadata& m) {
         // Read-only members are a matter for `ContextValidate` only, so plain validation accepts
         // dates that the next case refuses. The label with an empty key and an empty value isn't
         // checked either.
         m.CreatedAt = m.DeleteRequestedAt = m.UpdatedAt = At("2021-01-01T00:00:00Z");
         m.Labels = V1StringMapEntry{{"", ""}};
       }),
       {}},
      {"three metadata dates in a request",
       ContextValidated<V1Metadata>([](V1Metadata& m) {
         // The same three dates as above, now inside a request: each one that is set gives its own
         // failure.
         m.CreatedAt = m.DeleteRequestedAt = m.UpdatedAt = At("2021-01-01T00:00:00Z");
       }),
       {{619, "createdAt", "createdAt in body is readOnly"},
        {619, "deleteRequestedAt", "deleteRequestedAt in body is readOnly"},
        {619, "updatedAt", "updatedAt in body is readOnly"}}},
      // Metrics.
      {"the metrics status success",
       Validated<PrometheusMetrics>(
           [](PrometheusMetrics& m) { m.Status = PrometheusMetricsStatus("success"); }),
       {{606, "status", "status in body should be one of [SUCCESS ERROR]"}}},
      {"an answer whose series hold anything",
       ReadValidated<PrometheusMetrics>(
           R"({"status":"ERROR","data":{"matrix":{"results":[{"values":[null,{}]}]},)"
           R"("vector":{"results":[null,{"metric":{"":""}}]}}})"),
       {}},
      // Instances.
      {"an instance phase in lower case",
       Validated<Workloadv1Instance>(
           [](Workloadv1Instance& i) { i.Phase = Workloadv1InstanceInstancePhase("running"); }),
       {{606, "phase",
         "phase in body should be one of [INSTANCE_PHASE_UNSPECIFIED STARTING RUNNING FAILED "
         "COMPLETED SCHEDULING STOPPED DELETING]"}}},
      {"an instance's dates, container statuses and location, field by field",
       Validated<Workloadv1Instance>([&](Workloadv1Instance& i) {
         // This date and the one in the running state below are both out of range. Both failures
         // are named `startedAt` without a path, so the expected list holds the same entry twice,
         // and dropping either check would shorten it.
         i.StartedAt = openapi::DateTime::FromUnix(253402300800);
         V1ContainerStatus s;
         s.Running.emplace().StartedAt = openapi::DateTime::FromUnix(253402300800);
         // The absent first status is skipped and the second is still checked. Its own dates were
         // left at their defaults and add no failure.
         i.ContainerStatuses = ListOf<V1ContainerStatus>({std::nullopt, s});
         // A location's status is free text, unlike the instance's phase.
         i.Location.emplace().Status = "anything";
         i.NetworkInterfaces =
             ListOf<Workloadv1NetworkInterfaceStatus>({Workloadv1NetworkInterfaceStatus()});
       }),
       {{601, "startedAt", "startedAt in body must be of type date-time: \"" + kFuture + "\""},
        {601, "startedAt", "startedAt in body must be of type date-time: \"" + kFuture + "\""}}},
      {"an instance's identifiers are no read-only members, its metadata dates are",
       ContextValidated<Workloadv1Instance>([](Workloadv1Instance& i) {
         // Here the identifiers are ordinary members, in contrast to those of a volume claim,
         // which a request may not carry. The only failure comes from one level down, which shows
         // that the context check descends into the metadata.
         i.ID = "i";
         i.StackID = "s";
         i.WorkloadID = "w";
         i.Phase = Workloadv1InstanceInstancePhase("bad");
         i.Metadata.emplace().CreatedAt = At("2021-01-01T00:00:00Z");
       }),
       {{619, "createdAt", "createdAt in body is readOnly"}}},
      {"a date read from a body, late in its own offset, keeps four digits and passes",
       ReadValidated<V1GetWorkloadInstancesResponse>(
           R"({"results":[{"initContainerStatuses":[{"terminated":)"
           R"({"finishedAt":"9999-12-31T23:59:59.999-01:00"}}]}]})"),
       {}},
      // Images.
      {"the image status ready",
       Validated<V1Image>([](V1Image& i) { i.Status = V1ImageStatus("ready"); }),
       {{606, "status",
         "status in body should be one of [IMAGE_STATUS_UNKNOWN PENDING PROCESSING READY "
         "FAILED]"}}},
      {"the image states READY and IMAGE_STATUS_UNKNOWN, the condition state TRUE",
       Validated<V1GetImagesResponse>([](V1GetImagesResponse& r) {
         // Both images are filled before the list is built, because `ListOf` receives copies and
         // later changes to these locals would not reach the answer.
         V1Image ready, unknown;
         ready.Status = V1ImageStatus("READY");
         unknown.Status = V1ImageStatus("IMAGE_STATUS_UNKNOWN");
         V1ImageCondition c;
         c.Status = V1ImageConditionStatus("TRUE");
         unknown.Conditions = ListOf<V1ImageCondition>({c});
         r.Results = ListOf<V1Image>({ready, unknown});
       }),
       {}},
      {"the condition state true, named by the condition that holds it",
       Validated<V1Image>([](V1Image& i) {
         // The first condition has no status and passes, the second fails. The failure is named
         // `status`, without the index 1 of the condition that holds it.
         V1ImageCondition c;
         c.Status = V1ImageConditionStatus("true");
         i.Conditions = ListOf<V1ImageCondition>({V1ImageCondition(), c});
       }),
       {{606, "status",
         "status in body should be one of [IMAGE_CONDITION_STATUS_UNKNOWN TRUE FALSE]"}}},
      {"only the deprecation dates that are set are checked",
       Validated<V1UpdateImageResponse>([](V1UpdateImageResponse& r) {
         // The other deprecation dates keep their defaults and produce no failure.
         r.Image.emplace().Deprecation.emplace().ObsoletionDate =
             openapi::DateTime::FromUnix(253402300800);
       }),
       {{601, "obsoletionDate",
         "obsoletionDate in body must be of type date-time: \"" + kFuture + "\""}}},
      {"a create request that a caller sends",
       ContextValidated<V1CreateImageRequest>([](V1CreateImageRequest& r) {
         // These are members a caller may set, so the same context check that refuses the
         // read-only ones in the next case has nothing to report.
         auto& i = r.Image.emplace();
         i.Family = "ubuntu";
         i.Tag = "22.04";
         i.Description = "base";
         r.InstanceVolumeSource.emplace().WorkloadID = "w";
       }),
       {}},
      {"an image's read-only members in a request, in field order",
       ContextValidated<V1CreateImageRequest>([](V1CreateImageRequest& r) {
         // The metadata's two dates appear between `imageSize` and `stackId`, at the place of the
         // metadata in the image's own field order. Nested failures are thus reported where their
         // record stands, not gathered at the end.
         auto& i = r.Image.emplace();
         i.Conditions.emplace();  // present, even empty
         i.ID = "img";
         i.ImageSize = "1";
         i.Metadata.emplace().CreatedAt = At("2021-01-01T00:00:00Z");
         // Uses the metadata made on the line before. A second `emplace` would build a new record
         // and lose `CreatedAt`.
         i.Metadata->UpdatedAt = At("2021-01-02T00:00:00Z");
         i.StackID = "s";
         i.VolumeSize = "2";
         i.Status = V1ImageStatus("nope");  // not checked here
       }),
       {{619, "conditions", "conditions in body is readOnly"},
        {619, "id", "id in body is readOnly"},
        {619, "imageSize", "imageSize in body is readOnly"},
        {619, "createdAt", "createdAt in body is readOnly"},
        {619, "updatedAt", "updatedAt in body is readOnly"},
        {619, "stackId", "stackId in body is readOnly"},
        {619, "volumeSize", "volumeSize in body is readOnly"}}},
  };
  // The expectation doesn't stop the test, so one run shows all rows that differ.
  for (const Case& c : cases) {
    const base::Status st = c.check();
    // `Leaves` yields the single failures of the status in a form comparable to the table.
    // Comparing whole vectors also catches a missing, extra or reordered failure. A passing record
    // must give an empty list.
    EXPECT_EQ(Leaves(st), c.failures) << c.name << ": " << base::ErrorText(st);
  }
}

// Each phase value against the three phase enumerations: instance, container, virtual machine.
TEST(RecordChecks, PhaseValuesOfTheThreeEnumerations) {
  // One flag per enumeration, true where that enumeration accepts the value.
  struct Case {
    const char* value;
    bool instance, container, machine;
  };
  // The enumerations overlap without being equal: `SCHEDULING` is valid for instances and virtual
  // machines but not for containers, and only `RUNNING` is accepted by all three here. The last
  // row shows that case matters.
  const Case cases[] = {
      {"UNKNOWN", false, false, true},
      {"COMPLETED", true, false, false},
      {"DELETING", true, false, false},
      {"SCHEDULING", true, false, true},
      {"CONTAINER_PHASE_UNSPECIFIED", false, true, false},
      {"INSTANCE_PHASE_UNSPECIFIED", true, false, false},
      {"PENDING", false, false, true},
      {"RUNNING", true, true, true},
      {"running", false, false, false},
  };
  for (const Case& c : cases) {
    // The value is validated on its own, without a record around it. A null status means accepted,
    // and comparing that with the flag tests acceptance and refusal in one line.
    EXPECT_EQ(Workloadv1InstanceInstancePhase(c.value).Validate() == nullptr, c.instance)
        << c.value;
    EXPECT_EQ(V1ContainerStatusContainerPhase(c.value).Validate() == nullptr, c.container)
        << c.value;
    EXPECT_EQ(VirtualMachineStatusPhase(c.value).Validate() == nullptr, c.machine) << c.value;
  }
  // Checks the same enumeration through a record, which adds what the bare value can't show: the
  // member name `phase` and the full list of allowed values.
  V1VirtualMachineStatus vm;
  vm.Phase = VirtualMachineStatusPhase("Running");
  EXPECT_EQ(Leaves(vm.Validate()),
            (std::vector<Failure>{{606, "phase",
                                   "phase in body should be one of [UNKNOWN PENDING SCHEDULING "
                                   "STARTING RUNNING STOPPED FAILED]"}}));
}

}  // namespace
}  // namespace veltorune::workload_models
