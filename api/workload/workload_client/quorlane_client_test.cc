// The root client: what New, NewHTTPClientWithConfig, SetTransport and Default() give, and the
// parameter defaults that the image and metrics operations declare.
#include "api/workload/workload_client/quorlane_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/common/testing/recording_transport.h"

namespace veltorune::workload_client {
namespace {

using api_common::testing_util::RecordingTransport;

using Held =
    std::vector<std::pair<const openapi::ClientTransport*, const openapi::FormatRegistry*>>;

// Appends one pair for one service. The service interface is cast to the concrete client C to
// reach its transport and registry. A failed cast adds two nulls instead of skipping the entry, so
// later entries keep their index and the comparison with a real transport fails.
template <class C, class S>
void Add(Held& out, const std::shared_ptr<S>& service) {
  const auto* client = dynamic_cast<const C*>(service.get());
  out.emplace_back(client != nullptr ? client->transport().get() : nullptr,
                   client != nullptr ? client->formats() : nullptr);
}

// The transport and registry of each of the seven service clients, in field order.
Held Services(const Quorlane& q) {
  // The order matters: the first test below picks entries by number.
  Held out;
  Add<infrastructure::Client>(out, q.Infrastructure);
  Add<instance::Client>(out, q.Instance);
  Add<instance_logs::Client>(out, q.InstanceLogs);
  Add<instances::Client>(out, q.Instances);
  Add<metrics::Client>(out, q.Metrics);
  Add<virtual_machine_images::Client>(out, q.VirtualMachineImages);
  Add<workloads::Client>(out, q.Workloads);
  return out;
}

TEST(Quorlane, NewSharesOneTransportAndRegistry) {
  auto transport = std::make_shared<RecordingTransport>();
  const QuorlanePtr q = New(transport, nullptr);
  EXPECT_EQ(q->Transport, transport);
  for (const auto& [t, formats] : Services(*q)) {
    EXPECT_EQ(t, transport.get());
    EXPECT_EQ(formats, &openapi::FormatRegistry::Default());
  }

  openapi::FormatRegistry mine;
  // The registry is held by address, not copied, so it has to outlive the clients built on it. The
  // pairs are plain pointers too; they stay valid after this temporary root client is gone because
  // the test itself owns the transport and the registry.
  for (const auto& [t, formats] : Services(*New(transport, &mine))) EXPECT_EQ(formats, &mine);

  // The readers hold the service client's registry.
  const QuorlanePtr with_mine = New(transport, &mine);
  const openapi::FormatRegistry* held = nullptr;
  // Runs while the operation is being submitted, which is when its reader can be inspected.
  transport->on_submit = [&](const openapi::ClientOperation& op) {
    auto reader = dynamic_cast<const workloads::DeleteWorkloadReader*>(op.reader.get());
    // A reader of another type leaves null here, so the comparison with mine fails instead of
    // passing unnoticed.
    held = reader != nullptr ? reader->formats() : nullptr;
  };
  // DeleteWorkload takes 204 with no body as success, so the call below comes back ok.
  transport->Answer(204, "");
  ASSERT_TRUE(with_mine->Workloads->DeleteWorkload(nullptr, nullptr, {}).ok());
  EXPECT_EQ(held, &mine);
  transport->on_submit = nullptr;

  // SetTransport reaches all eight places.
  auto next = std::make_shared<RecordingTransport>();
  q->SetTransport(next);
  EXPECT_EQ(q->Transport, next);
  for (const auto& [t, formats] : Services(*q)) EXPECT_EQ(t, next.get());
  // A service's own SetTransport changes only that service.
  q->Metrics->SetTransport(transport);
  // Index 4 is Metrics, moved back to the first transport; index 6 is Workloads, which stays on
  // the second.
  EXPECT_EQ(Services(*q)[4].first, transport.get());
  EXPECT_EQ(Services(*q)[6].first, next.get());
}

TEST(Quorlane, ARuntimeOfItsOwn) {
  // With neither registry nor configuration given, the runtime takes the default host, base path
  // and scheme checked below.
  const QuorlanePtr q = NewHTTPClientWithConfig(nullptr, nullptr);
  auto runtime = std::dynamic_pointer_cast<openapi::Runtime>(q->Transport);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->host(), "api.veltorune.com");
  EXPECT_EQ(runtime->base_path(), "/");
  EXPECT_EQ(runtime->schemes(), std::vector<std::string>{"https"});
  for (const auto& [t, formats] : Services(*q)) EXPECT_EQ(t, runtime.get());

  // The port is part of the host text and comes back with it.
  const TransportConfig config{"127.0.0.1:8443", "/base", {"http", "https"}};
  runtime = std::dynamic_pointer_cast<openapi::Runtime>(
      NewHTTPClientWithConfig(nullptr, &config)->Transport);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->host(), "127.0.0.1:8443");
  EXPECT_EQ(runtime->base_path(), "/base");

  runtime = std::dynamic_pointer_cast<openapi::Runtime>(NewHTTPClient(nullptr)->Transport);
  EXPECT_EQ(runtime->host(), "api.veltorune.com");

  const QuorlanePtr& d = Default();
  // Compares the addresses of the two returned references, so both calls must yield the same
  // stored pointer, not just pointers to one client.
  EXPECT_EQ(&d, &Default());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<openapi::Runtime>(d->Transport)->host(), "api.veltorune.com");
}

TEST(ParameterDefaults, OnlyImageTagAndMetricsDeclareThem) {
  const auto ctx = base::Context::Background();
  auto http_client = std::make_shared<http::Client>();

  // Every field gets a value first, so that the checks can tell a reset field from an untouched
  // one.
  auto image = virtual_machine_images::NewGetImageParams()
                   .WithImageFamily("ubuntu")
                   .WithImageTag("22.04")
                   .WithStackID("s")
                   .WithContext(ctx)
                   .WithHTTPClient(http_client)
                   .WithTimeout(std::chrono::seconds(5));
  // SetDefaults starts over from empty parameters: the tag "22.04" becomes "default" and the
  // family "ubuntu" becomes empty. Context, HTTP client and timeout are carried over.
  image.SetDefaults();
  EXPECT_EQ(image.ImageTag, "default");
  EXPECT_EQ(image.ImageFamily, "");
  EXPECT_EQ(image.StackID, "");
  EXPECT_EQ(image.Context, ctx);
  EXPECT_EQ(image.HTTPClient, http_client);
  EXPECT_EQ(image.timeout(), std::chrono::seconds(5));
  // A new parameter object has no defaults applied until they are asked for.
  EXPECT_EQ(virtual_machine_images::NewGetImageParams().ImageTag, "");

  auto m = metrics::NewGetMetricsParams()
               .WithStackID("s")
               .WithStartDate(openapi::DateTime())
               .WithEndDate(openapi::DateTime())
               .WithWorkloadID("w")
               .WithGrouping(std::vector<std::string>{"pop"})
               .WithGranularity("HOUR")
               .WithContext(ctx);
  // WithDefaults changes m in place and returns m itself, so values set earlier in a chain are
  // lost: "HOUR" becomes "DEFAULT" and the stack becomes empty.
  EXPECT_EQ(&m.WithDefaults(), &m);
  EXPECT_EQ(m.Granularity, "DEFAULT");
  EXPECT_EQ(m.GroupBy, "NONE");
  EXPECT_EQ(m.Region, "ALL");
  EXPECT_EQ(m.Type, "BANDWIDTH");
  EXPECT_EQ(m.StackID, "");
  // Optional parameters without a declared default end up absent, not present and empty.
  EXPECT_FALSE(m.StartDate || m.EndDate || m.WorkloadID || m.Grouping || m.InstanceName || m.Pop);
  EXPECT_EQ(m.Context, ctx);
  EXPECT_EQ(m.timeout(), openapi::kDefaultTimeout);
  // Each default is a value of its own.
  m.Granularity->append("!");
  // With shared storage, the text appended above would show up here as "DEFAULT!".
  EXPECT_EQ(metrics::NewGetMetricsParams().WithDefaults().Granularity, "DEFAULT");

  // The others declare none: SetDefaults changes nothing.
  auto get = workloads::NewGetWorkloadParams().WithStackID("s").WithWorkloadID("w");
  // Here "s" and "w" survive, unlike the stack in the image and metrics parameters above.
  get.SetDefaults();
  EXPECT_EQ(get.StackID, "s");
  EXPECT_EQ(get.WorkloadID, "w");
  auto locations = infrastructure::NewGetLocationsParams().WithPageRequestFirst("5");
  EXPECT_EQ(locations.WithDefaults().PageRequestFirst, "5");
  auto family = virtual_machine_images::NewGetImagesForFamilyParams().WithImageFamily("f");
  family.SetDefaults();
  EXPECT_EQ(family.ImageFamily, "f");
}

}  // namespace
}  // namespace veltorune::workload_client
