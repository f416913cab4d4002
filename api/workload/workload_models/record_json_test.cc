// The JSON forms that the workload API's records depart to or rely on: what an empty or zero
// member leaves out, which lists go out as null, date-times held by value, the texts of metrics
// samples, raw log bytes and the masked initial password.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/workload/workload_models/image.h"
#include "api/workload/workload_models/instance.h"
#include "api/workload/workload_models/metrics.h"
#include "api/workload/workload_models/testing/test_util.h"
#include "api/workload/workload_models/workload.h"
#include "base/format.h"

namespace veltorune::workload_models {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_util::At;

// Delays both building and writing until the loop runs the row. The result keeps a write error
// apart from the text, so the loop can report it under the case's name.
template <class R>
std::function<base::Result<std::string>()> Written(std::function<void(R&)> fill) {
  return [fill] {
    R r;
    fill(r);
    return r.MarshalBinary();
  };
}

// The return type is spelled out because the two returns differ: a failed read gives a status, a
// finished write gives a result with text. Comparing the output with the input shows what a round
// trip drops, adds or reorders.
template <class R>
std::function<base::Result<std::string>()> ReadAndWritten(std::string json) {
  return [json]() -> base::Result<std::string> {
    R r;
    if (auto st = r.UnmarshalBinary(json)) return st;
    return r.MarshalBinary();
  };
}

// Output is compared as exact text, so key order counts as well as content. In the rows below,
// absent lists go out as null and present empty ones as `[]`. Empty maps, empty strings, zeros and
// false flags are left out, while a nested record that is present stays, even as `{}`.
TEST(RecordJSON, WhatIsLeftOutAndWhatIsAlwaysWritten) {
  struct Case {
    const char* name;
    std::function<base::Result<std::string>()> written;
    // A view is enough because the expected texts are string literals, which live as long as the
    // program.
    std::string_view json;
  };
  const Case cases[] = {
      // Targets.
      {"zero replicas and utilisation are left out; selectors absent are null",
       Written<V1DeploymentSpec>([](V1DeploymentSpec& d) {
         // The one metric has nothing set but still takes its place in the array as `{}`. Dropping
         // it would change the length of the list.
         d.ScaleSettings.emplace().Metrics =
             std::vector<std::optional<V1MetricSpec>>{V1MetricSpec()};
       }),
       R"({"scaleSettings":{"metrics":[{}]},"selectors":null})"},
      {"present empty selectors are an empty array; values absent are null",
       Written<V1DeploymentSpec>([](V1DeploymentSpec& d) { d.Selectors.emplace(); }),
       R"({"selectors":[]})"},
      {"a match expression without values",
       Written<V1MatchExpression>([](V1MatchExpression& m) { m.Key = "k"; }),
       R"({"key":"k","values":null})"},
      // Interfaces and credentials.
      {"a false one-to-one NAT is not sent",
       Written<V1NetworkInterface>([](V1NetworkInterface& n) { n.EnableOneToOneNat = false; }),
       R"({"ipFamilies":null})"},
      {"a registry login of empty strings is an empty object",
       Written<V1ImagePullCredential>([](V1ImagePullCredential& c) { c.DockerRegistry.emplace(); }),
       R"({"dockerRegistry":{}})"},
      {"a credential without a login", Written<V1ImagePullCredential>([](auto&) {}), "{}"},
      // Runtime settings.
      {"container runtime settings with nothing set",
       Written<V1WorkloadInstanceContainerRuntimeSettings>([](auto&) {}),
       R"({"hostAliases":null})"},
      {"the grace period as a string; false flags not sent",
       Written<V1WorkloadInstanceContainerRuntimeSettings>([](auto& s) {
         // The grace period is held as text and therefore written in quotes, `"30"` and not `30`.
         s.TerminationGracePeriodSeconds = "30";
         s.ShareProcessNamespace = false;
         // The flag itself is not sent, but setting it made the security context present, so that
         // record appears with its two absent lists as null.
         s.SecurityContext.emplace().RunAsNonRoot = false;
         s.DNSConfig.emplace();
       }),
       R"({"dnsConfig":{"nameservers":null,"options":null,"searches":null},"hostAliases":null,)"
       R"("securityContext":{"supplementalGroups":null,"sysctls":null},)"
       R"("terminationGracePeriodSeconds":"30"})"},
      {"runtime settings without either kind",
       Written<V1WorkloadInstanceRuntimeSettings>([](auto&) {}), "{}"},
      // Probes and hooks.
      {"zero numbers and an empty header map are left out", Written<V1Probe>([](V1Probe& p) {
         // Setting 0 explicitly gives the same output as not setting it. The HTTP action is
         // different: it is present, so it is written although its only assigned member, the empty
         // map, is left out.
         p.InitialDelaySeconds = 0;
         p.HTTPGet.emplace().HTTPHeaders = V1StringMapEntry{};
       }),
       R"({"httpGet":{}})"},
      {"an exec action without and with an empty command",
       [] {
         // The two texts are joined so that one row shows the difference side by side.
         V1ExecAction without, empty;
         empty.Command.emplace();
         return base::Result<std::string>(*without.MarshalBinary() + *empty.MarshalBinary());
       },
       R"({"command":null}{"command":[]})"},
      {"a lifecycle with only an empty pre-stop hook",
       Written<V1ContainerLifecycle>([](V1ContainerLifecycle& l) { l.PreStop.emplace(); }),
       R"({"preStop":{}})"},
      {"a handler read with two actions keeps both",
       ReadAndWritten<V1ContainerLifecycleHandler>(
           R"({"tcpSocket":{"port":-1},"httpGet":{"port":8080}})"),
       R"({"httpGet":{"port":8080},"tcpSocket":{"port":-1}})"},
      // Containers and virtual machines.
      {"a container with only an image",
       Written<V1ContainerSpec>([](V1ContainerSpec& c) { c.Image = "nginx"; }),
       R"({"args":null,"command":null,"image":"nginx","volumeMounts":null})"},
      {"a security context of false flags and empty identifiers",
       Written<V1ContainerSecurityContext>([](auto& s) { s.AllowPrivilegeEscalation = false; }),
       "{}"},
      {"resource amounts with empty maps",
       Written<V1ResourceRequirements>([](auto& r) { r.Requests = V1StringMapEntry{}; }), "{}"},
      {"a pull policy outside the list is read and kept",
       ReadAndWritten<V1ContainerSpec>(R"({"imagePullPolicy":"Sometimes"})"),
       R"({"args":null,"command":null,"imagePullPolicy":"Sometimes","volumeMounts":null})"},
      {"a virtual machine with an image and user data that is no base64",
       Written<V1VirtualMachineSpec>([](V1VirtualMachineSpec& v) {
         // User data passes through as plain text, with no encoding or check. Only the line break
         // is escaped, as JSON requires.
         v.Image = "ubuntu";
         v.UserData = "#cloud-config\n";
       }),
       R"({"image":"ubuntu","userData":"#cloud-config\n","volumeMounts":null})"},
      // Metadata.
      {"metadata with an empty labels map and no dates", Written<V1Metadata>([](V1Metadata& m) {
         // An empty map is left out, but a map with one entry is not empty, even if its key and
         // value are. The metadata's unset dates leave no trace, whereas an instance's dates are
         // written as year 1.
         m.Labels = V1StringMapEntry{};
         m.Annotations = V1StringMapEntry{{"", ""}};
       }),
       R"({"annotations":{"":""}})"},
      // Instances.
      {"an instance read without dates or lists",
       ReadAndWritten<Workloadv1Instance>(R"({"name":"i-1"})"),
       R"({"containerStatuses":null,"createdAt":"0001-01-01T00:00:00.000Z",)"
       R"("deletedAt":"0001-01-01T00:00:00.000Z","initContainerStatuses":null,"name":"i-1",)"
       R"("networkInterfaces":null,"scheduledAt":"0001-01-01T00:00:00.000Z",)"
       R"("startedAt":"0001-01-01T00:00:00.000Z","virtualMachineStatuses":null})"},
      {"a container status with no restarts, not ready, and a terminated exit code 0",
       Written<V1ContainerStatus>([](V1ContainerStatus& s) {
         // Zero restarts, a false ready flag and exit code 0 are all left out, so a reader of this
         // JSON can't tell a successful exit code from one that was not set. The dates are held by
         // value and appear both here and in the terminated state.
         s.Name = "app";
         s.Terminated.emplace().Reason = "Completed";
       }),
       R"({"finishedAt":"0001-01-01T00:00:00.000Z","name":"app","startedAt":)"
       R"("0001-01-01T00:00:00.000Z","terminated":{"finishedAt":"0001-01-01T00:00:00.000Z",)"
       R"("reason":"Completed","startedAt":"0001-01-01T00:00:00.000Z"}})"},
      {"a location on the zero meridian and equator, with any status text",
       Written<Workloadv1Location>([](Workloadv1Location& l) {
         // Coordinates of 0 are left out like other zero numbers, so this location looks the same
         // as one without coordinates.
         l.Name = "null-island";
         l.Status = "whatever";
       }),
       R"({"name":"null-island","status":"whatever"})"},
      {"a location's coordinates",
       ReadAndWritten<Workloadv1Location>(R"({"latitude":34.0522,"longitude":-118.2437})"),
       R"({"latitude":34.0522,"longitude":-118.2437})"},
      {"log bytes as standard base64; empty bytes are left out",
       [] {
         // Six bytes form two groups of three and so encode to eight characters without padding.
         // The last group, `e`, line break and 0xFF, becomes `ZQr/`, whose slash belongs to the
         // standard alphabet and not to the URL-safe one. The byte 0xFF is not valid UTF-8, so it
         // could not travel as plain JSON text.
         V1LogChunk chunk, empty;
         chunk.Bytes = openapi::Bytes(std::string("line\n\xff", 6));
         return base::Result<std::string>(*chunk.MarshalBinary() + *empty.MarshalBinary());
       },
       R"({"bytes":"bGluZQr/"}{})"},
      {"log bytes read as null are empty", ReadAndWritten<V1LogChunk>(R"({"bytes":null})"), "{}"},
      // Images.
      {"a deprecation with one date writes all three",
       Written<V1ImageDeprecation>(
           [](V1ImageDeprecation& d) { d.DeprecationDate = At("2030-01-02T03:04:05.678Z"); }),
       R"({"deletionDate":"0001-01-01T00:00:00.000Z","deprecationDate":)"
       R"("2030-01-02T03:04:05.678Z","obsoletionDate":"0001-01-01T00:00:00.000Z"})"},
      {"an image without lists, sizes passed as text", Written<V1Image>([](V1Image& i) {
         // The size is free text with a unit, not a number, and goes out unchanged.
         i.ImageSize = "10 GiB";
         i.Metadata.emplace().Labels = V1StringMapEntry{{"os", "linux"}};
       }),
       R"({"capabilities":null,"conditions":null,"imageSize":"10 GiB","licenses":null,)"
       R"("metadata":{"labels":{"os":"linux"}}})"},
      {"an image list without results", Written<V1GetImagesResponse>([](auto&) {}),
       R"({"results":null})"},
      // Metrics.
      {"an error answer without data or warnings",
       ReadAndWritten<PrometheusMetrics>(
           R"({"status":"ERROR","errorType":"bad_data","error":"parse error"})"),
       R"({"error":"parse error","errorType":"bad_data","status":"ERROR","warnings":null})"},
      {"vector samples keep their texts",
       ReadAndWritten<PrometheusMetrics>(
           R"({"data":{"vector":{"results":[{"metric":{"pop":"lax"},)"
           R"("value":{"unixTime":"1700000000.123","value":"1e3"}}]}},"status":"SUCCESS"})"),
       R"({"data":{"vector":{"results":[{"metric":{"pop":"lax"},)"
       R"("value":{"unixTime":"1700000000.123","value":"1e3"}}]}},"status":"SUCCESS",)"
       R"("warnings":null})"},
      {"matrix series: samples absent, present empty; an empty label map is left out",
       Written<DataMatrix>([](DataMatrix& m) {
         // Both series are elements of the list, and they differ only in whether the samples are
         // present: null for the first, `[]` for the second. The empty label map disappears from
         // the output.
         DataMatrixResult absent, empty;
         empty.Values.emplace();
         empty.Metric = {};
         m.Results = std::vector<std::optional<DataMatrixResult>>{absent, empty};
       }),
       R"({"results":[{"values":null},{"values":[]}]})"},
      {"metrics data with both shapes, and with neither",
       [] {
         // Nothing forces a choice between the two shapes. A shape that is present is written with
         // `results` as null, and with neither the record is an empty object.
         MetricsData both, neither;
         both.Matrix.emplace();
         both.Vector.emplace();
         return base::Result<std::string>(*both.MarshalBinary() + *neither.MarshalBinary());
       },
       R"({"matrix":{"results":null},"vector":{"results":null}}{})"},
      {"null sample texts and labels stand for empty text",
       ReadAndWritten<DataVectorResult>(R"({"metric":{"a":null},"value":{"value":null}})"),
       R"({"metric":{"a":""},"value":{}})"},
  };
  for (const Case& c : cases) {
    auto json = c.written();
    // This one has to stop the test: the next line dereferences the result, which holds no text
    // after a failure.
    ASSERT_TRUE(json.ok()) << c.name << ": " << base::ErrorText(json.error());
    EXPECT_EQ(*json, c.json) << c.name;
  }
}

// Only a failure of any sort is required here. The error's wording is not pinned down.
TEST(RecordJSON, ReadingFailsOnWrongKinds) {
  struct Case {
    const char* name;
    std::function<base::Status()> read;
  };
  // Takes a record only for its type and starting state. The closure owns a copy and is `mutable`,
  // because reading changes the record it captured.
  const auto read = [](auto record, std::string json) {
    return [record, json]() mutable { return record.UnmarshalBinary(json); };
  };
  // Most rows have valid JSON of the wrong kind: `"80"` is not converted to a port, nor the number
  // 1 to a text. The two base64 rows are strings with the wrong form, one missing its `==` and one
  // using `-` and `_`. Null is treated differently, as the round trips above show: for a text or
  // for bytes it reads as empty.
  const Case cases[] = {
      {"a port as a string", read(V1TCPSocketAction(), R"({"port":"80"})")},
      {"a command that is not a list of strings", read(V1ExecAction(), R"({"command":[1]})")},
      {"an env that is not an object", read(V1ContainerSpec(), R"({"env":[]})")},
      {"log bytes without padding", read(V1LogChunk(), R"({"bytes":"bGluZQ"})")},
      {"log bytes in the URL-safe alphabet", read(V1LogChunk(), R"({"bytes":"-_-_"})")},
      {"a sample value as a number", read(DataValue(), R"({"value":1})")},
      {"a label value as a boolean", read(DataMatrixResult(), R"({"metric":{"a":true}})")},
      {"a warning as an object", read(PrometheusMetrics(), R"({"warnings":[{}]})")},
      {"an instance date that is no date-time",
       read(Workloadv1Instance(), R"({"createdAt":"yesterday"})")},
  };
  for (const Case& c : cases) EXPECT_NE(c.read(), nullptr) << c.name;

  // A failed read must not damage what the record already held. The list is set first, then a
  // plain string is offered in its place, and the old command has to survive.
  V1ExecAction kept;
  kept.Command = std::vector<std::string>{"sh"};
  EXPECT_NE(kept.UnmarshalBinary(R"({"command":"sh"})"), nullptr);
  EXPECT_EQ(*kept.Command, std::vector<std::string>{"sh"});
}

// The steps share one record and build on each other: the password read first is what the later
// checks print, keep and finally clear.
TEST(InitialPassword, TextMasksThePasswordButJSONCarriesIt) {
  V1GetWorkloadInstanceInitialPasswordResponse r;
  // The length is given because a string made from the pointer alone would end at the leading zero
  // byte and be empty. The 27 bytes are that zero, 24 characters of JSON, the zero written after
  // them and the literal's own terminator. Reading has to ignore the zero bytes on both sides.
  ASSERT_EQ(r.UnmarshalBinary(std::string("\0{\"password\":\"hunter2<>\"}\0", 27)), nullptr);
  EXPECT_EQ(r.Password, "hunter2<>");
  EXPECT_EQ(*r.MarshalBinary(), R"({"password":"hunter2\u003c\u003e"})");
  EXPECT_EQ(r.Validate(), nullptr);
  // The password is not a read-only member, so a request that carries it passes too.
  EXPECT_EQ(r.ContextValidate(openapi::WithOperationRequest(base::Context::Background())), nullptr);

  const auto shared = std::make_shared<V1GetWorkloadInstanceInitialPasswordResponse>(r);
  // Printing through a pointer adds `&`, and the plus flag adds member names. The mask must hold
  // in each of these forms, since the pointer and the value may be formatted by different routes.
  EXPECT_EQ(base::Sprintf("%+v", shared), "&{Password:***}");
  EXPECT_EQ(base::Sprintf("%v", r), "{***}");
  EXPECT_THAT(base::Sprintf("%+v %v %s", shared, r, r), Not(HasSubstr("hunter2")));
  EXPECT_EQ(base::Sprintf("%T", r), "workload_models.V1GetWorkloadInstanceInitialPasswordResponse");
  // An empty password is shown as empty and not as the mask, so printed text still tells whether
  // one was set.
  EXPECT_EQ(base::Sprintf("%+v", V1GetWorkloadInstanceInitialPasswordResponse()), "{Password:}");

  // A number is refused, and the password from the earlier read stays in place.
  EXPECT_NE(r.UnmarshalBinary(R"({"password":7})"), nullptr);
  EXPECT_EQ(r.Password, "hunter2<>");
  // A successful read replaces the old content: the key is absent from this body, so the password
  // goes back to empty and the record equals a new one.
  ASSERT_EQ(r.UnmarshalBinary("{}"), nullptr);
  EXPECT_EQ(r, V1GetWorkloadInstanceInitialPasswordResponse());
}

}  // namespace
}  // namespace veltorune::workload_models
