// startup_probe RUNS BINARY...: starts each binary RUNS times as Terraform does (interleaved,
// so that all see the same machine load), and prints per binary the median and minimum time
// from exec to the handshake line, the median resident memory after GetSchema and the median
// GetSchema round trip, against the budgets.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "test/protocol/plugin_client.h"

namespace {

using veltorune::plugintest::PluginProcess;
using Ms = std::chrono::duration<double, std::milli>;

constexpr double kHandshakeBudgetMs = 20;
constexpr double kMemoryBudgetMb = 20;
constexpr double kSchemaBudgetMs = 1;

struct Samples {
  std::vector<double> handshake_ms, rss_mb, schema_ms;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double ResidentMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

bool RunOnce(const std::string& binary, Samples& s) {
  PluginProcess::Options opts;
  opts.binary = binary;
  auto p = PluginProcess::Launch(opts);
  if (!p.ok()) {
    std::cerr << binary << ": " << veltorune::base::ErrorText(p.error()) << "\n";
    return false;
  }
  s.handshake_ms.push_back(Ms((*p)->time_to_handshake()).count());
  for (int i = 0; i < 3; i++) {  // the first answer includes the connection's first use
    grpc::ClientContext ctx;
    tfplugin5::GetProviderSchema::Response schema;
    auto t0 = std::chrono::steady_clock::now();
    if (!(*p)->provider().GetSchema(&ctx, {}, &schema).ok()) return false;
    if (i > 0) s.schema_ms.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
  }
  s.rss_mb.push_back(ResidentMb((*p)->pid()));
  (*p)->Shutdown();
  auto exit = (*p)->WaitExit(std::chrono::seconds(3));
  return exit && exit->ok();
}

const char* Verdict(double v, double budget) { return v <= budget ? "within" : "OVER"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: startup_probe RUNS BINARY...\n";
    return 2;
  }
  int runs = std::atoi(argv[1]);
  std::vector<std::string> binaries(argv + 2, argv + argc);
  std::map<std::string, Samples> samples;
  // Each binary read from disk, then held in the page cache as read.
  for (const auto& b : binaries) {
    veltorune::plugintest::DropCachedPages(b);
    RunOnce(b, samples[b]);
  }
  samples.clear();
  for (int i = 0; i < runs; i++) {
    for (const auto& b : binaries) {
      if (!RunOnce(b, samples[b])) return 1;
    }
  }
  std::printf(
      "%d runs each, AutoMTLS on; budgets: handshake %.0f ms, memory %.0f MB, "
      "GetSchema %.0f ms\n",
      runs, kHandshakeBudgetMs, kMemoryBudgetMb, kSchemaBudgetMs);
  for (const auto& b : binaries) {
    const Samples& s = samples[b];
    double hs = Median(s.handshake_ms), rss = Median(s.rss_mb), gs = Median(s.schema_ms);
    std::printf(
        "%s\n  exec to handshake: median %.1f ms, min %.1f ms (%s budget)\n"
        "  resident after GetSchema: median %.1f MB (%s budget)\n"
        "  GetSchema round trip: median %.2f ms (%s budget)\n",
        b.c_str(), hs, *std::min_element(s.handshake_ms.begin(), s.handshake_ms.end()),
        Verdict(hs, kHandshakeBudgetMs), rss, Verdict(rss, kMemoryBudgetMb), gs,
        Verdict(gs, kSchemaBudgetMs));
  }
  return 0;
}
