// Uploading a 4 MB screen project from panelsim over loopback, in pieces of
// 1024 bytes, into a file.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "platform/folders.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/link/get_cin.h"

namespace {

constexpr size_t kProjectBytes = 4u << 20;

// A project whose stored (gzip) form is about 4 MB: a [File] block of
// random bytes does not shrink.
std::vector<uint8_t> FourMegabyteProject() {
  std::mt19937 gen(1);
  static const char kHex[] = "0123456789ABCDEF";
  std::string description = "@model B0000001\n[Application]\n[Screen]\nID=1\n[File]\nFileSize=@bytes ";
  description.reserve(description.size() + kProjectBytes * 2 + 8);
  for (size_t i = 0; i < kProjectBytes; ++i) {
    uint8_t b = static_cast<uint8_t>(gen());
    description += kHex[b >> 4];
    description += kHex[b & 15];
  }
  description += "\n";
  cinmake::Project project;
  std::string error;
  if (!cinmake::BuildProject(description, project, error)) return {};
  return cinmake::Gzip(project.content);
}

void BM_Upload4MBProject(benchmark::State& state) {
  panelsim::PanelSimConfig config;
  config.password = "pw";
  config.project = FourMegabyteProject();
  config.modelOverride = 0x01000000;  // no picture bank: the project alone
  if (config.project.size() < kProjectBytes) {
    state.SkipWithError("the project could not be made");
    return;
  }
  const size_t size = config.project.size();
  panelsim::PanelSim sim(std::move(config));
  if (!sim.Listen()) {
    state.SkipWithError("panelsim did not start");
    return;
  }
  std::string folder = platform::MakePrivateTempFolder("upload-bench");
  std::string target = platform::JoinPath(folder, "bench.cin");
  for (auto _ : state) {
    CGetCin get;
    if (get.Upload("127.0.0.1", sim.Port(), target.c_str(), "pw") != 1) {
      state.SkipWithError("the upload failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  platform::RemoveTree(folder);
}
BENCHMARK(BM_Upload4MBProject)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);

}  // namespace
