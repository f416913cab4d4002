// The workload record as a whole: its exact JSON, the round trip, and how failures deep in the
// tree come out of Validate and ContextValidate.
#include "api/workload/workload_models/workload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/workload/workload_models/testing/test_util.h"

namespace veltorune::workload_models {
namespace {

using testing_util::At;
using testing_util::Failure;
using testing_util::Leaves;

// Builds the valid workload that the tests share. It is returned by value, so a test can alter its
// copy freely. A change here must be matched in `kFullWorkloadJSON`, and several validation cases
// reach into entries made here, such as "app", "vm1" and the first network interface.
V1Workload FullWorkload() {
  V1ContainerSpec app;
  // `Args` is left unset on purpose for the expected text: it comes out as "args":null.
  app.Command = std::vector<std::string>{"/bin/app", "--port=80"};
  // The two variables start out empty and are filled below, one through `Value` and one through
  // `SecretValue`. Left empty they would fail as required, as a validation case further down shows
  // for DEBUG.
  app.Env = V1EnvironmentVariableMapEntry{{"DEBUG", V1EnvironmentVariable{}},
                                          {"TOKEN", V1EnvironmentVariable{}}};
  app.Env["DEBUG"].Value = "1";
  app.Env["TOKEN"].SecretValue = "s3cret";
  app.Image = "nginx:1.25";
  V1Probe liveness;
  liveness.FailureThreshold = 3;
  // The optional must be given a value before the arrows below go through it; dereferencing an
  // empty one is undefined behavior.
  liveness.HTTPGet.emplace();
  liveness.HTTPGet->HTTPHeaders = V1StringMapEntry{{"X-Probe", "1"}};
  liveness.HTTPGet->Path = "/healthz";
  liveness.HTTPGet->Port = 80;
  liveness.HTTPGet->Scheme = "HTTP";
  liveness.PeriodSeconds = 10;
  app.LivenessProbe = liveness;
  // This port sets the network policy flag and the later ssh port does not, so the expected JSON
  // covers both outcomes: the key with true, and no key at all for false.
  V1InstancePort http;
  http.EnableImplicitNetworkPolicy = true;
  http.Port = 80;
  http.Protocol = "TCP";
  app.Ports = V1InstancePortMapEntry{{"http", http}};
  V1Probe readiness;
  readiness.InitialDelaySeconds = 5;
  readiness.TCPSocket.emplace().Port = 80;
  app.ReadinessProbe = readiness;
  app.Resources.emplace().Requests = V1StringMapEntry{{"cpu", "1"}, {"memory", "2Gi"}};
  auto& security = app.SecurityContext.emplace();
  security.Capabilities.emplace().Add = std::vector<std::string>{"NET_ADMIN"};
  // Present but empty, so it is written as "drop":[] and not as null.
  security.Capabilities->Drop.emplace();
  security.RunAsNonRoot = true;
  security.RunAsUser = "1000";
  V1InstanceVolumeMount mount;
  mount.MountPath = "/data";
  mount.Slug = "data";
  app.VolumeMounts = std::vector<std::optional<V1InstanceVolumeMount>>{mount};

  V1WorkloadSpec spec;
  spec.Containers = V1ContainerSpecMapEntry{{"app", app}};
  V1ImagePullCredential credential;
  // A reference into `credential`, so the fields have to be filled before `credential` is copied
  // into the spec below; later changes would not reach the copy.
  auto& registry = credential.DockerRegistry.emplace();
  registry.Email = "e@example.com";
  registry.Password = "p";
  registry.Server = "registry.example.com";
  registry.Username = "u";
  spec.ImagePullCredentials = V1WrappedImagePullCredentials{credential};
  V1NetworkInterface nic;
  nic.EnableOneToOneNat = true;
  nic.IPFamilies = std::vector<std::optional<V1IPFamily>>{V1IPFamily("IPv4"), V1IPFamily("IPv6")};
  nic.Network = "default";
  spec.NetworkInterfaces = std::vector<std::optional<V1NetworkInterface>>{nic};
  auto& containers = spec.Runtime.emplace().Containers.emplace();
  // `Searches` stays unset, which yields "searches":null beside the two lists that are filled.
  auto& dns = containers.DNSConfig.emplace();
  dns.Nameservers = std::vector<std::string>{"8.8.8.8"};
  V1DNSConfigOption ndots;
  ndots.Name = "ndots";
  ndots.Value = "2";
  dns.Options = std::vector<std::optional<V1DNSConfigOption>>{ndots};
  V1HostAlias alias;
  alias.Hostnames = std::vector<std::string>{"db"};
  alias.IP = "10.0.0.1";
  containers.HostAliases = std::vector<std::optional<V1HostAlias>>{alias};
  containers.ShareProcessNamespace = true;
  containers.TerminationGracePeriodSeconds = "30";
  V1VirtualMachineSpec vm;
  vm.Image = "ubuntu-22.04";
  V1InstancePort ssh;
  ssh.Port = 22;
  ssh.Protocol = "TCP";
  vm.Ports = V1InstancePortMapEntry{{"ssh", ssh}};
  // Passes through as plain text: the expected JSON holds exactly these characters.
  vm.UserData = "I2Nsb3VkLWNvbmZpZw==";
  spec.VirtualMachines = V1VirtualMachineSpecMapEntry{{"vm1", vm}};
  V1VolumeClaim claim;
  claim.Name = "data";
  claim.Slug = "data";
  auto& claim_spec = claim.Spec.emplace();
  claim_spec.Resources.emplace().Requests = V1StringMapEntry{{"storage", "10Gi"}};
  claim_spec.StorageClass = "ssd";
  spec.VolumeClaimTemplates = std::vector<std::optional<V1VolumeClaim>>{claim};

  V1DeploymentSpec deployment;
  deployment.MaxReplicas = 3;
  deployment.MinReplicas = 1;
  V1MetricSpec cpu;
  cpu.AverageUtilization = 50;
  cpu.Metric = "cpu";
  deployment.ScaleSettings.emplace().Metrics = std::vector<std::optional<V1MetricSpec>>{cpu};
  V1MatchExpression city;
  city.Key = "cityCode";
  city.Operator = "In";
  city.Values = std::vector<std::string>{"LAX"};
  deployment.Selectors = std::vector<std::optional<V1MatchExpression>>{city};
  V1Target target;
  target.Spec.emplace().DeploymentScope = "cityCode";
  target.Spec->Deployments = deployment;

  V1Workload w;
  w.ID = "wl-1";
  auto& metadata = w.Metadata.emplace();
  metadata.Annotations = V1StringMapEntry{{"note", "a<b"}};
  // The offset and the milliseconds must survive. The expected JSON has this very text, not the
  // same instant converted to UTC.
  metadata.CreatedAt = At("2021-03-04T05:06:07.123+02:00");
  metadata.Labels = V1StringMapEntry{{"env", "prod"}};
  metadata.Version = "7";
  w.Name = "web";
  w.Slug = "web";
  w.Spec = spec;
  // `StackID`, like `ID` and the metadata's `CreatedAt`, is read-only. The workload therefore
  // passes Validate but is refused by ContextValidate in a request until these are cleared.
  w.StackID = "stack-1";
  w.Status = V1WorkloadStatus("ACTIVE");
  w.Targets = V1TargetMapEntry{{"lax", target}};
  return w;
}

constexpr std::string_view kFullWorkloadJSON =
    R"({"id":"wl-1",)"
    R"("metadata":{"annotations":{"note":"a\u003cb"},"createdAt":"2021-03-04T05:06:07.123+02:00",)"
    R"("labels":{"env":"prod"},"version":"7"},)"
    R"("name":"web","slug":"web",)"
    R"("spec":{"containers":{"app":{"args":null,"command":["/bin/app","--port=80"],)"
    R"("env":{"DEBUG":{"value":"1"},"TOKEN":{"secretValue":"s3cret"}},"image":"nginx:1.25",)"
    R"("livenessProbe":{"failureThreshold":3,"httpGet":{"httpHeaders":{"X-Probe":"1"},)"
    R"("path":"/healthz","port":80,"scheme":"HTTP"},"periodSeconds":10},)"
    R"("ports":{"http":{"enableImplicitNetworkPolicy":true,"port":80,"protocol":"TCP"}},)"
    R"("readinessProbe":{"initialDelaySeconds":5,"tcpSocket":{"port":80}},)"
    R"("resources":{"requests":{"cpu":"1","memory":"2Gi"}},)"
    R"("securityContext":{"capabilities":{"add":["NET_ADMIN"],"drop":[]},"runAsNonRoot":true,)"
    R"("runAsUser":"1000"},"volumeMounts":[{"mountPath":"/data","slug":"data"}]}},)"
    R"("imagePullCredentials":[{"dockerRegistry":{"email":"e@example.com","password":"p",)"
    R"("server":"registry.example.com","username":"u"}}],)"
    R"("networkInterfaces":[{"enableOneToOneNat":true,"ipFamilies":["IPv4","IPv6"],)"
    R"("network":"default"}],)"
    R"("runtime":{"containers":{"dnsConfig":{"nameservers":["8.8.8.8"],)"
    R"("options":[{"name":"ndots","value":"2"}],"searches":null},)"
    R"("hostAliases":[{"hostnames":["db"],"ip":"10.0.0.1"}],"shareProcessNamespace":true,)"
    R"("terminationGracePeriodSeconds":"30"}},)"
    R"("virtualMachines":{"vm1":{"image":"ubuntu-22.04","ports":{"ssh":{"port":22,)"
    R"("protocol":"TCP"}},"userData":"I2Nsb3VkLWNvbmZpZw==","volumeMounts":null}},)"
    R"("volumeClaimTemplates":[{"name":"data","slug":"data","spec":{"resources":{)"
    R"("requests":{"storage":"10Gi"}},"storageClass":"ssd"}}]},)"
    R"("stackId":"stack-1","status":"ACTIVE",)"
    R"("targets":{"lax":{"spec":{"deploymentScope":"cityCode","deployments":{"maxReplicas":3,)"
    R"("minReplicas":1,"scaleSettings":{"metrics":[{"averageUtilization":50,"metric":"cpu"}]},)"
    R"("selectors":[{"key":"cityCode","operator":"In","values":["LAX"]}]}}}}})";

// Checks writing, reading back and validation on the same value, so a member that is written but
// not read, or the reverse, shows up here.
TEST(WorkloadJSON, FullWorkloadExactBytesAndRoundTrip) {
  const V1Workload w = FullWorkload();
  auto bytes = w.MarshalBinary();
  // Stops the test on failure, because the next line dereferences the result.
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(*bytes, kFullWorkloadJSON);

  V1Workload back;
  // A null error means success. Reading starts from a default workload, so whatever equals `w`
  // afterwards came from the bytes.
  ASSERT_EQ(back.UnmarshalBinary(*bytes), nullptr);
  EXPECT_EQ(back, w);
  EXPECT_EQ(w.Validate(), nullptr);

  // Request bodies go out without HTML escaping, inside their envelope.
  V1CreateWorkloadRequest request;
  request.Workload = w;
  // Same workload, other escaping: the note now has to appear as "a<b" where the exact text above
  // has the escaped form.
  auto body = openapi::Marshal(request, /*escape_html=*/false);
  ASSERT_TRUE(body.ok());
  EXPECT_THAT(*body, ::testing::StartsWith(R"({"workload":{"id":"wl-1",)"));
  EXPECT_THAT(*body, ::testing::HasSubstr(R"("note":"a<b")"));
}

// Pins what is written for things that are not set, which differs by member: most drop out, while
// certain lists stay as null.
TEST(WorkloadJSON, EmptyFormsAndEnvelopes) {
  EXPECT_EQ(*V1Workload().MarshalBinary(), "{}");
  // The two plain lists are written as null. The maps, the credentials and the runtime settings
  // leave no key.
  EXPECT_EQ(*V1WorkloadSpec().MarshalBinary(),
            R"({"networkInterfaces":null,"volumeClaimTemplates":null})");
  EXPECT_EQ(*V1GetWorkloadResponse().MarshalBinary(), "{}");
  EXPECT_EQ(*V1PutWorkloadRequest().MarshalBinary(), "{}");

  V1WorkloadSpec spec;
  // Assigning an empty credential list or container map makes no difference to the output: it
  // equals that of the untouched spec above.
  spec.ImagePullCredentials = V1WrappedImagePullCredentials{};
  spec.Containers = V1ContainerSpecMapEntry{};
  EXPECT_EQ(*spec.MarshalBinary(), R"({"networkInterfaces":null,"volumeClaimTemplates":null})");

  V1GetWorkloadsResponse page;
  // An unknown key is ignored without error and leaves both members absent. Writing the page back
  // then gives "results":null but no "pageInfo".
  ASSERT_EQ(page.UnmarshalBinary(R"({"unrelated":1})"), nullptr);
  EXPECT_FALSE(page.Results.has_value());
  EXPECT_FALSE(page.PageInfo.has_value());
  EXPECT_EQ(*page.MarshalBinary(), R"({"results":null})");

  ASSERT_EQ(
      page.UnmarshalBinary(
          R"({"pageInfo":{"endCursor":"c2","hasNextPage":true},"results":[{"id":"a"},null]})"),
      nullptr);
  EXPECT_EQ(page.PageInfo->EndCursor, "c2");
  // The null entry counts, so the size is 2 and the second element is an empty optional. The size
  // is asserted first because the next lines index into the list.
  ASSERT_EQ(page.Results->size(), 2u);
  EXPECT_EQ((*page.Results)[0]->ID, "a");
  EXPECT_FALSE((*page.Results)[1].has_value());
}

// Table test: each case alters a fresh full workload and lists the failures that Validate must
// then report, with code, name and message.
TEST(WorkloadValidation, FailuresAndTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(V1Workload&)> change;
    std::vector<Failure> failures;  // the single failures, depth-first; empty: passes
    const char* text = nullptr;     // the whole text, where it matters
  };
  // Shared by the two status cases. The values appear in the order of `V1WorkloadStatus::kValues`,
  // so reordering that array changes this text.
  const char* const kStatusMessage =
      "status in body should be one of [ACTIVE SUSPENDED BILLING_SUSPENDED INACTIVE]";
  // The codes seen here are 601 for a date outside its format, 602 for a missing required value
  // and 606 for a value outside an enum. Enum matching is case-sensitive, and constructing an enum
  // from unknown text succeeds; it is Validate that reports it.
  const Case cases[] = {
      {"the full workload passes", [](V1Workload&) {}, {}},
      {"BILLING_SUSPENDED passes",
       [](V1Workload& w) { w.Status = V1WorkloadStatus("BILLING_SUSPENDED"); },
       {}},
      {"a status in other letter case",
       [](V1Workload& w) { w.Status = V1WorkloadStatus("Billing_Suspended"); },
       {{606, "status", kStatusMessage}}},
      {"a present empty status",
       [](V1Workload& w) { w.Status = V1WorkloadStatus(""); },
       {{606, "status", kStatusMessage}}},
      {"an absent status is not tested", [](V1Workload& w) { w.Status.reset(); }, {}},
      {"a target without a spec",
       [](V1Workload& w) { w.Targets["t1"] = V1Target(); },
       {{602, "t1", "t1 in body is required"}}},
      {"a target with a present empty spec passes",
       [](V1Workload& w) { w.Targets["t1"].Spec.emplace(); },
       {}},
      {"a nameless target without a spec is named by the field",
       [](V1Workload& w) {
         // Replaces the whole map, so the nameless entry is the sole target. With an empty key
         // there is nothing to name the failure by, and the field name "targets" is used, where
         // the case with key "t1" reports "t1".
         w.Targets = V1TargetMapEntry{{"", V1Target()}};
       },
       {{602, "targets", "targets in body is required"}}},
      {"an IP family in the first interface, three composites deep",
       [](V1Workload& w) {
         (*(*w.Spec->NetworkInterfaces)[0]->IPFamilies)[1] = V1IPFamily("ipv6");
       },
       {{606, "ipFamilies.1",
         "ipFamilies.1 in body should be one of [IP_FAMILY_UNSPECIFIED IPv4 IPv6]"}},
       "validation failure list:\nvalidation failure list:\nvalidation failure list:\n"
       "ipFamilies.1 in body should be one of [IP_FAMILY_UNSPECIFIED IPv4 IPv6]"},
      {"a pull policy inside a container keeps its own name",
       [](V1Workload& w) {
         // "app" already exists, so this edits that container; with an unknown key, operator[]
         // would add a new one. The reported name has no "app" prefix, unlike list elements, whose
         // index is part of the name, as in "ipFamilies.1".
         w.Spec->Containers["app"].ImagePullPolicy = V1ContainerImagePullPolicy("Always");
       },
       {{606, "imagePullPolicy",
         "imagePullPolicy in body should be one of [CONTAINER_IMAGE_PULL_POLICY_UNSPECIFIED "
         "ALWAYS IF_NOT_PRESENT]"}}},
      {"a volume claim phase and a metadata date outside the date-time form",
       [](V1Workload& w) {
         // Bound by reference so that the changes land in the workload itself. The failures are
         // expected in field order: the workload's metadata comes before its spec, and inside the
         // claim the metadata comes before the phase.
         auto& claim = *(*w.Spec->VolumeClaimTemplates)[0];
         claim.Phase = VolumeClaimVolumeClaimPhase("bound");
         // 253402300800 seconds is 10000-01-01T00:00:00Z, one second after the last moment of year
         // 9999. The year then takes five digits, which the date-time form does not allow.
         claim.Metadata.emplace().UpdatedAt = openapi::DateTime::FromUnix(253402300800);
         w.Metadata->DeleteRequestedAt = openapi::DateTime::FromUnix(253402300800);
       },
       {{601, "deleteRequestedAt",
         R"(deleteRequestedAt in body must be of type date-time: "10000-01-01T00:00:00.000Z")"},
        {601, "updatedAt",
         R"(updatedAt in body must be of type date-time: "10000-01-01T00:00:00.000Z")"},
        {606, "phase",
         "phase in body should be one of [VOLUME_CLAIM_PHASE_UNSPECIFIED PENDING UNBOUND "
         "BOUND]"}}},
      {"an empty environment variable in the only container",
       [](V1Workload& w) { w.Spec->Containers["app"].Env["DEBUG"].Value.clear(); },
       {{602, "DEBUG", "DEBUG in body is required"}}},
      {"an empty port of the virtual machine",
       [](V1Workload& w) { w.Spec->VirtualMachines["vm1"].Ports["ssh"] = V1InstancePort(); },
       {{602, "ssh", "ssh in body is required"}}},
  };
  // The workload is rebuilt for each case, so no change carries over to the next.
  for (const Case& c : cases) {
    V1Workload w = FullWorkload();
    c.change(w);
    const base::Status st = w.Validate();
    // Leaves flattens nested composites, so a case lists single failures whatever their depth. A
    // null result gives an empty list, which is how the passing cases match.
    EXPECT_EQ(Leaves(st), c.failures) << c.name << ": " << base::ErrorText(st);
    if (!c.failures.empty()) {
      // Even a single failure arrives wrapped in a composite, and the outermost one has code 422.
      auto composite = base::As<openapi::CompositeError>(st);
      // Leaves the whole test, not just this case, since the next line needs the pointer.
      ASSERT_NE(composite, nullptr) << c.name;
      EXPECT_EQ(composite->code(), 422);
    }
    // Set just for the deep IP family case, where the nesting shows: three composites put three
    // heading lines before the message.
    if (c.text != nullptr) {
      EXPECT_EQ(base::ErrorText(st), c.text) << c.name;
    }
  }
}

// The same workload is accepted or refused depending on the operation that the context carries.
TEST(WorkloadValidation, ReadOnlyMembersOnlyInARequest) {
  V1Workload read_back = FullWorkload();
  // `CreatedAt` is already set by FullWorkload; a second read-only date gives the metadata two
  // failures, so its grouping can be seen below.
  read_back.Metadata->UpdatedAt = At("2021-03-05T00:00:00Z");
  const auto ctx = base::Context::Background();
  // With no operation in the context, or with a response, read-only members may be filled.
  EXPECT_EQ(read_back.ContextValidate(ctx), nullptr);
  EXPECT_EQ(read_back.ContextValidate(openapi::WithOperationResponse(ctx)), nullptr);

  // As a request the filled read-only members fail with 619. They come in field order: id, the two
  // dates of the metadata, then stackId.
  const base::Status st = read_back.ContextValidate(openapi::WithOperationRequest(ctx));
  EXPECT_EQ(Leaves(st), (std::vector<Failure>{{619, "id", "id in body is readOnly"},
                                              {619, "createdAt", "createdAt in body is readOnly"},
                                              {619, "updatedAt", "updatedAt in body is readOnly"},
                                              {619, "stackId", "stackId in body is readOnly"}}));
  // The metadata's failures stay in a composite of their own, between id and stackId.
  auto top = base::As<openapi::CompositeError>(st);
  // Four single failures but three entries at the top, because the two metadata dates share one.
  // The count is asserted before index 1 is used.
  ASSERT_EQ(top->errors().size(), 3u);
  EXPECT_NE(base::As<openapi::CompositeError>(top->errors()[1]), nullptr);

  // What a create request sends passes; a read-only volume claim identifier does not.
  V1Workload request = FullWorkload();
  // A read-only string passes when it is empty, and the date below when it is absent; the rest of
  // the workload can stay as it is.
  request.ID.clear();
  request.StackID.clear();
  request.Metadata->CreatedAt.reset();
  EXPECT_EQ(request.ContextValidate(openapi::WithOperationRequest(ctx)), nullptr);
  (*request.Spec->VolumeClaimTemplates)[0]->StackID = "stack-1";
  // The workload's own `StackID` was cleared above, so this failure comes from the claim. Its name
  // is the bare "stackId", the same text that the workload's member would give, so the name alone
  // does not tell which record failed.
  EXPECT_EQ(Leaves(request.ContextValidate(openapi::WithOperationRequest(ctx))),
            (std::vector<Failure>{{619, "stackId", "stackId in body is readOnly"}}));
}

}  // namespace
}  // namespace veltorune::workload_models
