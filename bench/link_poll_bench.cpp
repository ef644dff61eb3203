// One poll (screen data, login items, remote lock) of 500 registered items
// against panelsim over loopback.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/project_bytes.h"
#include "vistell/link/globals.h"
#include "vistell/link/virtual_comm.h"

namespace {

constexpr int kItems = 500;

void BM_PollOf500Items(benchmark::State& state) {
  panelsim::PanelSimConfig config;
  config.password = "pw";
  config.project = panelsim::MakeProjectFile(0xB0000010, "[Application]\r\n");
  panelsim::PanelSim sim(config);
  if (!sim.Listen()) {
    state.SkipWithError("panelsim did not start");
    return;
  }
  panelsim::SimScreen screen;
  screen.number = 1;
  VirtualComm vc;
  for (int i = 0; i < kItems; ++i) {
    panelsim::SimItem item;
    item.address[0] = static_cast<uint8_t>(i);
    item.address[1] = static_cast<uint8_t>(i >> 8);
    item.memLen = static_cast<uint8_t>(i % 3 + 1);
    screen.items.push_back(item);
    sim.SetValues(item.address, {static_cast<uint32_t>(i)});
    ItemDescriptor d;
    d.address[0] = item.address[0];
    d.address[1] = item.address[1];
    d.memLen = item.memLen;
    d.count = 1;
    vc.RegisterItem(1, static_cast<uint16_t>(i + 1), &d);
  }
  sim.SetScreens({screen});
  ResetLinkGlobals();
  ConnectionSettings::Connect = 1;
  std::snprintf(ConnectionSettings::ConnIP, sizeof(ConnectionSettings::ConnIP), "127.0.0.1");
  ConnectionSettings::ConnPort = sim.Port();
  std::snprintf(ConnectionSettings::ConnPass, sizeof(ConnectionSettings::ConnPass), "pw");
  if (vc.Connect() != 1) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state) {
    vc.Poll();
  }
  if (g_LinkLost) state.SkipWithError("the link was lost during the run");
  vc.Client().CloseSocket();
}
BENCHMARK(BM_PollOf500Items)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
