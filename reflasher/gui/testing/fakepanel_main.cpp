// reflasher-fakepanel: a newer panel on 127.0.0.1 for trying the updater
// without one. It takes the information session and the update of the
// updater's Ethernet mode, answers the panel search, and prints what it
// received when it is stopped.
//
//   reflasher-fakepanel [--port N] [--search-port N] [--model CODE] [--info TEXT]
//
// The information text takes "\n" for a line end. Ctrl-C or SIGTERM ends it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "reflasher/gui/testing/fake_panel_server.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

std::string LineEnds(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  FakePanelConfig config;
  config.modelCode = 0xB0000001;
  config.infoText = "Model Type: QMX-B070\r\nFlashRom: 16MB (R2)\r\nBattery(%): 100 (0)\r\n";
  long port = 0;
  long searchPort = -1;
  static const char kUsage[] = "usage: reflasher-fakepanel [--port N] [--search-port N] [--model CODE] [--info TEXT]\n";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    const bool known = option == "--port" || option == "--search-port" || option == "--model" || option == "--info";
    if (!known) {
      fprintf(stderr, "reflasher-fakepanel: unknown %s %s\n%s", option.rfind("-", 0) == 0 ? "option" : "argument",
              argv[i], kUsage);
      return 2;
    }
    if (i + 1 == argc) {
      fprintf(stderr, "reflasher-fakepanel: no value after %s\n%s", argv[i], kUsage);
      return 2;
    }
    if (option == "--port") {
      port = strtol(argv[i + 1], nullptr, 10);
    } else if (option == "--search-port") {
      searchPort = strtol(argv[i + 1], nullptr, 10);
    } else if (option == "--model") {
      config.modelCode = static_cast<uint32_t>(strtoul(argv[i + 1], nullptr, 16));
    } else {
      config.infoText = LineEnds(argv[i + 1]);
    }
  }
  if (port < 0 || port > 65535 || searchPort > 65535) {
    fprintf(stderr, "reflasher-fakepanel: a port is 0 to 65535\n%s", kUsage);
    return 2;
  }
  FakePanelServer server(config);
  if (!server.Start(static_cast<uint16_t>(port))) {
    fprintf(stderr, "reflasher-fakepanel: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  if (searchPort >= 0 && !server.AnswerSearch(static_cast<uint16_t>(searchPort), "fakepanel", "QMX-B070")) {
    fprintf(stderr, "reflasher-fakepanel: cannot answer the search on port %ld\n", searchPort);
  }
  printf("listening 127.0.0.1:%u\n", server.Port());
  fflush(stdout);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  while (!g_stop) usleep(100000);
  server.Stop();
  for (const FakePanelLog& log : server.Logs()) {
    if (log.announcedTotal == 0) continue;
    printf("received %zu of %u firmware bytes%s\n", log.stream.size(), log.announcedTotal,
           log.finished ? ", update finished" : "");
  }
  return 0;
}
