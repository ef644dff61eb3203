// panelsim: answers the panel protocol in a panel's place.
//
//   panelsim --project FILE [--bank FILE] [--password TEXT] [--port N]
//            [--address A] [--layout FILE] [--firmware HEX]
//            [--search-port N] [--search-address A] [--name TEXT] [--animate MS]
//            [--keypad numeric|hex|binary|ascii|password|table]
//
// Binds to 127.0.0.1 unless told otherwise, prints "listening <address>:<port>"
// and "search <address>:<port>" (the UDP port that answers the panel search;
// 12346 unless told otherwise, --search-port 0 turns it off; --search-address
// 0.0.0.0 hears broadcasts, answering from --address) and runs until
// interrupted. Screens and items come from the project, or from the layout
// file when one is given; --animate makes display values count every MS;
// --keypad opens one of the panel's keypads at the start (the password
// keypad through its window flag, the others on the first number input).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/panelsim/layout_file.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/search_responder.h"
#include "vistell/link/panel_search.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

bool ReadFile(const char* path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: panelsim --project FILE [--bank FILE] [--password TEXT] [--port N]\n"
               "                [--address A] [--layout FILE] [--firmware HEX]\n"
               "                [--search-port N] [--search-address A] [--name TEXT] [--animate MS]\n"
               "                [--keypad numeric|hex|binary|ascii|password|table]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  panelsim::PanelSimConfig config;
  config.recordRequests = false;
  std::string address = "127.0.0.1", layout;
  long port = 0, searchPort = kSearchPanelPort, animateMs = 0;
  std::string name = "panelsim", searchAddress;
  bool haveProject = false;
  panelsim::SimKeypad keypad = panelsim::SimKeypad::kNone;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "--project") {
      if (!ReadFile(value, config.project)) {
        std::fprintf(stderr, "panelsim: cannot read project %s\n", value);
        return 1;
      }
      haveProject = true;
    } else if (arg == "--bank") {
      if (!ReadFile(value, config.bank)) {
        std::fprintf(stderr, "panelsim: cannot read picture bank %s\n", value);
        return 1;
      }
    } else if (arg == "--password") {
      config.password = value;
    } else if (arg == "--port") {
      char* end = nullptr;
      port = std::strtol(value, &end, 10);
      if (*end || port < 0 || port > 65535) return Usage();
    } else if (arg == "--search-port" || arg == "--animate") {
      char* end = nullptr;
      long n = std::strtol(value, &end, 10);
      if (*end || n < 0 || n > 65535) return Usage();
      (arg == "--animate" ? animateMs : searchPort) = n;
    } else if (arg == "--search-address") {
      searchAddress = value;
    } else if (arg == "--name") {
      name = value;
    } else if (arg == "--address") {
      address = value;
    } else if (arg == "--layout") {
      layout = value;
    } else if (arg == "--keypad") {
      keypad = panelsim::SimKeypadByName(value);
      if (keypad == panelsim::SimKeypad::kNone) return Usage();
    } else if (arg == "--firmware") {
      config.firmware = static_cast<uint32_t>(std::strtoul(value, nullptr, 16));
    } else {
      return Usage();
    }
  }
  if (!haveProject) return Usage();
  panelsim::PanelSim sim(std::move(config));
  if (sim.ModelCode() == 0) std::fprintf(stderr, "panelsim: warning: the project has no readable model code\n");
  std::string error;
  if (!layout.empty()) {
    if (!panelsim::LoadLayoutFile(layout, sim, &error)) {
      std::fprintf(stderr, "panelsim: %s: %s\n", layout.c_str(), error.c_str());
      return 1;
    }
  } else if (!sim.UseProject(&error)) {
    std::fprintf(stderr, "panelsim: warning: screens not taken from the project: %s\n", error.c_str());
  }
  if (keypad != panelsim::SimKeypad::kNone) sim.OpenKeypad(keypad);
  if (animateMs > 0) sim.StartAnimation(static_cast<uint32_t>(animateMs));
  if (!sim.Listen(static_cast<uint16_t>(port), address.c_str())) {
    std::fprintf(stderr, "panelsim: cannot listen on %s:%ld\n", address.c_str(), port);
    return 1;
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  std::printf("listening %s:%u\n", address.c_str(), sim.Port());
  panelsim::SearchResponder search;
  if (searchPort > 0) {
    panelsim::SearchIdentity identity;
    identity.name = name;
    char model[16];
    std::snprintf(model, sizeof(model), "%08X", sim.ModelCode());
    identity.model = model;
    identity.remotePort = sim.Port();
    if (searchAddress.empty()) searchAddress = address;
    const char* replyFrom = searchAddress == address ? nullptr : address.c_str();
    if (search.Start(searchAddress.c_str(), static_cast<uint16_t>(searchPort), identity, replyFrom))
      std::printf("search %s:%u\n", searchAddress.c_str(), search.Port());
    else
      std::fprintf(stderr, "panelsim: warning: cannot answer the panel search on %s:%ld\n", searchAddress.c_str(), searchPort);
  }
  std::fflush(stdout);
  while (!g_stop) pause();
  search.Stop();
  sim.StopAnimation();
  sim.Stop();
  return 0;
}
