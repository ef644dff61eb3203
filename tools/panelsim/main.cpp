// panelsim: answers the panel protocol in a panel's place; Usage() lists
// its options. --fault lets the viewer's handling of a bad link be rehearsed,
// and --independent-codec tries a viewer against a panel that did not learn
// the wire from it.
#include <arpa/inet.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/whole_file.h"
#include "tools/panelsim/layout_file.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/search_responder.h"
#include "vistell/core/debug.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/link/get_cin.h"
#include "vistell/link/panel_search.h"

namespace {

// The signals that end it: a hang-up (its terminal closed) ends it as
// cleanly as Ctrl-C or a kill.
sigset_t EndSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, number);
  return set;
}

// The faults by their names on the command line; a new one needs a line here.
struct FaultName {
  const char* name;
  panelsim::Fault fault;
};
constexpr FaultName kFaultNames[] = {
    {"late", panelsim::Fault::kLateReply},         {"stale", panelsim::Fault::kStaleReply},
    {"foreign", panelsim::Fault::kForeignReply},   {"bad-magic", panelsim::Fault::kBadMagic},
    {"cut-header", panelsim::Fault::kCutHeader},   {"cut-payload", panelsim::Fault::kCutPayload},
    {"drop", panelsim::Fault::kDropConnection},    {"refuse-login", panelsim::Fault::kRefuseLogin},
    {"busy-pen", panelsim::Fault::kBusyPenDown},   {"stop-answering", panelsim::Fault::kStopAnswering},
};

struct FaultPlan {
  panelsim::Fault fault = panelsim::Fault::kNone;
  uint32_t command = 0;
  int times = -1;
  uint32_t delayMs = 300;
  bool thenClose = false;
};

// The longest name the search answers with: what a viewer's record holds.
constexpr size_t kSearchNameMaxBytes = sizeof(PanelSearchRecord::name) - 1;
// Even with it the answer fits in one datagram a viewer reads whole: the
// magic, the 8-digit model, the name, the version, the empty list, the ports.
static_assert(kSearchProbeSize + 1 + 8 + 1 + kSearchNameMaxBytes + 1 + 3 + 1 + 6 <= kPanelReplyMax);

// A project or picture bank larger than the viewer takes in an upload
// could never reach it: refused here rather than read.
constexpr size_t kMaxProjectFileBytes = kUploadMaxProjectBytes;
static_assert(kUploadMaxBankBytes == kMaxProjectFileBytes);

// The usage, after the complaint when there is one (exit 2), or on its own
// for --help (exit 0).
int Usage(const std::string& complaint = "") {
  if (!complaint.empty()) std::fprintf(stderr, "panelsim: %s\n", complaint.c_str());
  std::fprintf(complaint.empty() ? stdout : stderr,
               "usage: panelsim --project FILE [--bank FILE] [--password TEXT] [--port N]\n"
               "                [--address A] [--layout FILE] [--firmware HEX]\n"
               "                [--search-port N] [--search-address A] [--name TEXT] [--animate MS]\n"
               "                [--keypad numeric|hex|binary|ascii|password|table]\n"
               "                [--window datetime|lcd|audio|calibration] [--ce-login] [--screen N]\n"
               "                [--fault NAME[,command=N][,times=N|all][,delay=MS][,close]]\n"
               "                [--independent-codec]\n"
               "A project or picture bank larger than 256 MiB, or a layout larger than 16 MiB, is refused;\n"
               "so is a --name over 127 bytes (a viewer's panel list holds no more) or a --password over 19\n"
               "(a viewer sends no more).\n"
               "faults:");
  for (const FaultName& f : kFaultNames) std::fprintf(complaint.empty() ? stdout : stderr, " %s", f.name);
  std::fprintf(complaint.empty() ? stdout : stderr, "\n");
  return complaint.empty() ? 0 : 2;
}

// A whole decimal number within [0, max]; false for anything else.
bool ParseNumber(const char* text, long max, long* out) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < 0 || n > max) return false;
  *out = n;
  return true;
}

// NAME[,command=N][,times=N|all][,delay=MS][,close]; false with the reason.
bool ParseFault(const std::string& text, FaultPlan* plan, std::string* why) {
  size_t at = text.find(',');
  const std::string name = text.substr(0, at);
  for (const FaultName& f : kFaultNames)
    if (name == f.name) plan->fault = f.fault;
  if (plan->fault == panelsim::Fault::kNone) {
    *why = "no fault called " + name;
    return false;
  }
  while (at != std::string::npos) {
    const size_t next = text.find(',', at + 1);
    const std::string part = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next;
    const size_t eq = part.find('=');
    const std::string key = part.substr(0, eq), value = eq == std::string::npos ? "" : part.substr(eq + 1);
    long n = 0;
    if (part == "close") {
      plan->thenClose = true;
    } else if (key == "times" && value == "all") {
      plan->times = -1;
    } else if (key == "times" && ParseNumber(value.c_str(), 1000000000, &n) && n > 0) {
      plan->times = static_cast<int>(n);
    } else if (key == "command" && ParseNumber(value.c_str(), 0xFFFF, &n) && n > 0) {
      plan->command = static_cast<uint32_t>(n);
    } else if (key == "delay" && ParseNumber(value.c_str(), 3600000, &n)) {
      plan->delayMs = static_cast<uint32_t>(n);
    } else {
      *why = "--fault does not take \"" + part + "\" (command=N, times=N|all, delay=MS, close)";
      return false;
    }
  }
  return true;
}

// An address to listen at: four decimal numbers, as the socket takes it.
bool IsAddress(const char* text) {
  in_addr parsed{};
  return inet_pton(AF_INET, text, &parsed) == 1;
}

}  // namespace

int main(int argc, char** argv) {
  ApplyTraceEnvironment();
  panelsim::PanelSimConfig config;
  config.recordRequests = false;
  std::string address = "127.0.0.1", layout;
  long port = 0, searchPort = kSearchPanelPort, animateMs = 0;
  std::string name = "panelsim", searchAddress;
  const char* projectPath = nullptr;
  const char* bankPath = nullptr;
  panelsim::SimKeypad keypad = panelsim::SimKeypad::kNone;
  panelsim::SimSettingsWindow settingsWindow = panelsim::SimSettingsWindow::kNone;
  bool ceLogin = false;
  long startScreen = 0;
  FaultPlan fault;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return Usage();
    if (arg == "--ce-login") {
      ceLogin = true;
      continue;
    }
    if (arg == "--independent-codec") {
      config.codec = panelsim::Codec::kIndependent;
      continue;
    }
    static const char* const kValueOptions[] = {"--project", "--bank", "--password", "--port", "--search-port",
                                                "--animate", "--screen", "--search-address", "--name", "--address",
                                                "--layout", "--keypad", "--window", "--fault", "--firmware"};
    if (std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) == std::end(kValueOptions))
      return Usage(arg.rfind("-", 0) == 0 ? "unknown option " + arg : "unknown argument " + arg);
    if (i + 1 >= argc) return Usage("no value after " + arg);
    const char* value = argv[++i];
    if (arg == "--project") {
      projectPath = value;
    } else if (arg == "--bank") {
      bankPath = value;
    } else if (arg == "--password") {
      // No viewer sends more: a longer one would lock every viewer out.
      if (std::strlen(value) > kPasswordMaxBytes)
        return Usage("--password takes at most " + std::to_string(kPasswordMaxBytes) + " bytes, as a viewer sends");
      config.password = value;
    } else if (arg == "--port" || arg == "--search-port" || arg == "--animate") {
      long n = 0;
      if (!ParseNumber(value, 65535, &n)) return Usage(arg + " takes a number from 0 to 65535, not " + value);
      (arg == "--port" ? port : arg == "--animate" ? animateMs : searchPort) = n;
    } else if (arg == "--screen") {
      if (!ParseNumber(value, 65535, &startScreen) || startScreen == 0)
        return Usage("--screen takes a screen number from 1 to 65535, not " + std::string(value));
    } else if (arg == "--search-address") {
      if (!IsAddress(value)) return Usage("--search-address takes an IPv4 address such as 0.0.0.0, not " + std::string(value));
      searchAddress = value;
    } else if (arg == "--name") {
      // A viewer's panel list keeps no more of it.
      if (std::strlen(value) > kSearchNameMaxBytes)
        return Usage("--name takes at most " + std::to_string(kSearchNameMaxBytes) +
                     " bytes, as a viewer's panel list holds");
      name = value;
    } else if (arg == "--address") {
      if (!IsAddress(value)) return Usage("--address takes an IPv4 address such as 127.0.0.1, not " + std::string(value));
      address = value;
    } else if (arg == "--layout") {
      layout = value;
    } else if (arg == "--keypad") {
      keypad = panelsim::SimKeypadByName(value);
      if (keypad == panelsim::SimKeypad::kNone) return Usage("no keypad called " + std::string(value));
    } else if (arg == "--window") {
      settingsWindow = panelsim::SimSettingsWindowByName(value);
      if (settingsWindow == panelsim::SimSettingsWindow::kNone) return Usage("no settings window called " + std::string(value));
    } else if (arg == "--fault") {
      std::string why;
      if (!ParseFault(value, &fault, &why)) return Usage(why);
    } else if (arg == "--firmware") {
      // The panel reports its firmware as a hexadecimal word.
      char* end = nullptr;
      errno = 0;
      const unsigned long long firmware = std::strtoull(value, &end, 16);
      if (errno != 0 || end == value || *end != '\0' || value[0] == '-' || firmware > 0xFFFFFFFFull)
        return Usage("--firmware takes a hexadecimal number of at most eight digits, not " + std::string(value));
      config.firmware = static_cast<uint32_t>(firmware);
    }
  }
  if (projectPath == nullptr) return Usage("--project FILE is needed");
  // Read once the whole command line is known good: a usage error is told
  // as such whatever the files are.
  if (std::string why; !platform::ReadWholeFile(projectPath, kMaxProjectFileBytes, config.project, &why)) {
    std::fprintf(stderr, "panelsim: cannot read project %s: %s\n", projectPath, why.c_str());
    return 1;
  }
  if (std::string why; bankPath && !platform::ReadWholeFile(bankPath, kMaxProjectFileBytes, config.bank, &why)) {
    std::fprintf(stderr, "panelsim: cannot read picture bank %s: %s\n", bankPath, why.c_str());
    return 1;
  }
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
  // A screen the project lacks is told before anything else is said.
  if (startScreen > 0) {
    bool found = false;
    for (const panelsim::PanelScreen& s : sim.Project().screens) found = found || s.number == startScreen;
    if (!found) {
      std::fprintf(stderr, "panelsim: the project has no screen %ld\n", startScreen);
      return 1;
    }
    sim.SetOpenScreens({static_cast<uint16_t>(startScreen)});
  }
  // The keypads are laid out for the model's panel size, which only the
  // model database gives: a keypad laid out for another size than the
  // viewer's takes taps for other keys.
  {
    std::string database;
    int32_t width = 0, height = 0;
    GetPanelSize(sim.ModelCode(), &width, &height);
    if (ModelDatabaseRead(&database))
      std::fprintf(stderr, "panelsim: model database %s read: keypads laid out for a %d x %d panel (model %08X)\n",
                   database.c_str(), static_cast<int>(width), static_cast<int>(height), sim.ModelCode());
    else
      std::fprintf(stderr, "panelsim: no model database at %s: keypads laid out for a %d x %d panel\n",
                   database.c_str(), static_cast<int>(width), static_cast<int>(height));
  }
  if (keypad != panelsim::SimKeypad::kNone) sim.OpenKeypad(keypad);
  if (settingsWindow != panelsim::SimSettingsWindow::kNone) sim.OpenSettingsWindow(settingsWindow);
  if (ceLogin) sim.OpenCeLogin();
  if (fault.fault != panelsim::Fault::kNone)
    sim.SetFault(fault.fault, fault.command, fault.times, fault.delayMs, fault.thenClose);
  // Held back before the first thread starts, so the main thread alone takes
  // them (sigwait below): a handler on another thread, or just before a
  // pause(), would leave it asleep for good.
  const sigset_t endSignals = EndSignals();
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
  if (animateMs > 0) sim.StartAnimation(static_cast<uint32_t>(animateMs));
  if (!sim.Listen(static_cast<uint16_t>(port), address.c_str())) {
    std::fprintf(stderr, "panelsim: cannot listen on %s:%ld: %s\n", address.c_str(), port,
                 std::strerror(sim.GetLastError()));
    return 1;
  }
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
  int number = 0;
  sigwait(&endSignals, &number);
  search.Stop();
  sim.StopAnimation();
  sim.Stop();
  return 0;
}
