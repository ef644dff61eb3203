// Reflasher's destination dialog on a real X server, typed and pasted into as a
// user does: the firmware connection goes where the fields show, a number above
// what a field takes is refused whole with the bell, never the largest sent in
// its place, as is a sign, an exponent, a full-width digit or a character
// below '0', and an empty field or an address no panel can have sends nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/reflasher_window.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "tests/e2e/x_bell.h"

namespace {

#ifdef E2E_WITH_REFLASHER

using e2e::RunCommand;
using e2e::WaitUntil;

// The dialogs' templates, in dialog units: the main dialog's Update button,
// and the destination dialog's address fields, port edit, Start and Close.
constexpr int kMainWidth = 300, kMainHeight = 156;
constexpr int kDestinationWidth = 288, kDestinationHeight = 178;
constexpr int kFieldX[4] = {56, 78, 100, 122};
constexpr int kFieldsY = 15, kPortX = 162;

// TCP listeners on every local address, one on a free port and one on the
// highest: each connection is noted by its address and port, and closed.
class Listener {
 public:
  Listener() {
    for (const uint16_t port : {uint16_t{0}, uint16_t{65535}}) {
      const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const int on = 1;
      setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_port = htons(port);
      if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || listen(s, 8) != 0) {
        if (s >= 0) close(s);
        return;
      }
      sockets_.push_back(s);
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(sockets_[0], reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    thread_ = std::thread([this] { Accept(); });
  }
  ~Listener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int s : sockets_) close(s);
  }
  bool Listening() const { return sockets_.size() == 2; }
  uint16_t Port() const { return port_; }
  std::vector<std::string> Seen() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return seen_;
  }

 private:
  void Accept() {
    std::vector<pollfd> waits;
    for (int s : sockets_) waits.push_back({s, POLLIN, 0});
    while (!stop_) {
      if (poll(waits.data(), waits.size(), 50) <= 0) continue;
      for (const pollfd& w : waits) {
        if ((w.revents & POLLIN) == 0) continue;
        const int connection = accept4(w.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        sockaddr_in to{};
        socklen_t length = sizeof to;
        getsockname(connection, reinterpret_cast<sockaddr*>(&to), &length);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &to.sin_addr, text, sizeof text);
        close(connection);
        std::lock_guard<std::mutex> hold(mutex_);
        seen_.push_back(std::string(text) + ":" + std::to_string(ntohs(to.sin_port)));
      }
    }
  }

  std::vector<int> sockets_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

class DestinationEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    xdotool_ = platform::InstalledProgram("xdotool");
    xclip_ = platform::InstalledProgram("xclip");
    xmodmap_ = platform::InstalledProgram("xmodmap");
    if (!platform::XToolsInstalled() || xclip_.empty() || xmodmap_.empty())
      GTEST_SKIP() << "Xvfb, openbox, xdotool, xclip or xmodmap is not installed (scripts/install-deps installs them)";
    work_ = platform::MakePrivateTempFolder("reflasher_destination");
    ASSERT_FALSE(work_.empty());
  }
  void TearDown() override {
    if (!work_.empty()) platform::RemoveTree(work_);
  }

  std::string Xdo(const std::string& arguments) { return platform::Xdo(display_, arguments); }
  // The first shown window whose title matches, waiting up to 20 s; "" when
  // none came. (xdotool's own wait looks twice a second only.)
  std::string WaitForWindow(const std::string& title) {
    std::string id;
    WaitUntil([&] {
      id = RunCommand("DISPLAY=" + display_ + " " + xdotool_ + " search --onlyvisible --name '" + title +
                      "' 2>/dev/null | head -1");
      return !id.empty();
    });
    return id.substr(0, id.find('\n'));
  }
  bool Shown(const std::string& title) {
    return !RunCommand("DISPLAY=" + display_ + " " + xdotool_ + " search --onlyvisible --name '" + title +
                       "' 2>/dev/null")
                .empty();
  }
  // Presses Enter on the box titled `title` and waits until it is gone.
  bool Dismiss(const std::string& title) {
    const std::string box = WaitForWindow(title);
    if (box.empty()) return false;
    Xdo("windowfocus --sync " + box + " key Return");
    return WaitUntil([&] { return !Shown(title); });
  }
  void Click(const std::string& window, int width, int height, int x, int y) {
    e2e::ClickInDialogUnits(xdotool_, display_, window, width, height, x, y);
  }
  std::string AtDestination(int x, int y) {
    return e2e::ClickWords(destination_, destinationSize_, kDestinationWidth, kDestinationHeight, x, y);
  }
  void ClickDestination(int x, int y) { Xdo(AtDestination(x, y)); }
  // A box that just closed leaves the keyboard elsewhere for a while, and
  // keys typed meanwhile go astray.
  void HaveKeyboard() { ASSERT_TRUE(platform::GiveKeyboard(display_, destination_)) << Xdo("getwindowfocus"); }
  // xclip stays behind to hand the text over until another program takes
  // the clipboard: its output goes nowhere, or the command would wait for it.
  void SetClipboard(const std::string& text) {
    RunCommand("printf '%s' '" + text + "' | DISPLAY=" + display_ + " " + xclip_ +
               " -selection clipboard -i >/dev/null 2>&1");
  }
  // Copied out by the user's own keys. An empty field leaves the clipboard as
  // it was, so only a lack of copy says it is empty: looked at for 5 s, while
  // a field that should hold a number is waited for as long as any event (on
  // a starved machine its copy came after 5 s).
  std::string FieldText(int x, bool holdsText) {
    const std::string nothing = "(nothing)";
    SetClipboard(nothing);
    Xdo(AtDestination(x, kFieldsY) + " key ctrl+a ctrl+c");
    std::string text;
    WaitUntil(
        [&] {
          text = RunCommand("DISPLAY=" + display_ + " timeout 20 " + xclip_ + " -selection clipboard -o 2>/dev/null");
          return text != nothing;
        },
        holdsText ? 60000 : 5000);
    return text == nothing ? "" : text;
  }

  void RunCases(bool withManager, const Listener& listener, const std::string& program);

  std::string xdotool_, xclip_, xmodmap_, work_, display_, destination_;
  e2e::WindowSize destinationSize_;
};

// Each case from the main dialog's Update on, in one run of the program.
void DestinationEndToEnd::RunCases(bool withManager, const Listener& listener, const std::string& program) {
  const std::string port = std::to_string(listener.Port());
  struct Case {
    const char* what;
    // Typed into the address from its first field, then into the port
    // edit: "PASTE" stands for the clipboard's `pasted`, "ERASE" for a
    // backspace on the field's selected number, "FIELDn" for a click into
    // field n (0 to 3; it selects the number), and a "!" behind a part for
    // the one bell it rings, refusing a number too large.
    std::vector<std::string> address, portKeys;
    const char* pasted;
    const char* shown;  // the address and port the fields show after
    // Where the connection arrives: "" nowhere, Start refusing with a box; "-"
    // nowhere, the session saying it cannot connect.
    const char* sent;
  };
  const std::vector<Case> cases = {
      {"255", {"127.0.0.255"}, {port}, "", "127.0.0.255:P", "127.0.0.255:P"},
      {"256", {"127.0.0.256!"}, {port}, "", "127.0.0.25:P", "127.0.0.25:P"},
      {"300", {"127.0.0.300!"}, {port}, "", "127.0.0.30:P", "127.0.0.30:P"},
      {"999", {"127.0.0.999!"}, {port}, "", "127.0.0.99:P", "127.0.0.99:P"},
      {"271 pasted into the second field", {"127.", "PASTE!", "8.0.1"}, {port}, "271", "127.8.0.1:P", "127.8.0.1:P"},
      {"port 65535", {"127.0.0.1"}, {"65535"}, "", "127.0.0.1:65535", "127.0.0.1:65535"},
      {"port 65536", {"127.0.0.1"}, {"65536!"}, "", "127.0.0.1:6553", "-"},
      {"port 70000", {"127.0.0.1"}, {"70000!"}, "", "127.0.0.1:7000", "-"},
      {"port 99999", {"127.0.0.1"}, {"99999!"}, "", "127.0.0.1:9999", "-"},
      {"port 65536 pasted", {"127.0.0.1"}, {"ERASE", "PASTE!", port}, "65536", "127.0.0.1:P", "127.0.0.1:P"},
      {"+ before the port", {"127.0.0.1"}, {"+!", port}, "", "127.0.0.1:P", "127.0.0.1:P"},
      // No sign, exponent, full-width digit or character below '0' is a digit.
      {"2e3 typed into the port", {"127.0.0.1"}, {"2e!", "3"}, "", "127.0.0.1:23", "-"},
      {"6553/ typed into the port", {"127.0.0.1"}, {"6553/!"}, "", "127.0.0.1:6553", "-"},
      {"-5 typed into the address", {"127.0.0.", "-!", "5"}, {port}, "", "127.0.0.5:P", "127.0.0.5:P"},
      {"+9 typed into the address", {"+!", "127.0.0.9"}, {port}, "", "127.0.0.9:P", "127.0.0.9:P"},
      {"full-width digits typed into the address", {"127.0.0.", "\xEF\xBC\x91!", "\xEF\xBC\x92!", "1"}, {port}, "",
       "127.0.0.1:P", "127.0.0.1:P"},
      {"full-width digits pasted into the address", {"127.", "PASTE!", "0.0.1"}, {port}, "\xEF\xBC\x91\xEF\xBC\x92",
       "127.0.0.1:P", "127.0.0.1:P"},
      {"2e3 pasted into the port", {"127.0.0.1"}, {"ERASE", "PASTE!", port}, "2e3", "127.0.0.1:P", "127.0.0.1:P"},
      {"-5 pasted into the port", {"127.0.0.1"}, {"ERASE", "PASTE!", port}, "-5", "127.0.0.1:P", "127.0.0.1:P"},
      {"6553/ pasted into the port", {"127.0.0.1"}, {"ERASE", "PASTE!", port}, "6553/", "127.0.0.1:P", "127.0.0.1:P"},
      {"an empty field", {"127.0.0.", "ERASE"}, {port}, "", "127.0.0.:P", ""},
      {"an empty first field", {"127.0.0.1", "FIELD0", "ERASE"}, {port}, "", ".0.0.1:P", ""},
      {"an empty second field", {"127.0.0.1", "FIELD1", "ERASE"}, {port}, "", "127..0.1:P", ""},
      {"an empty port", {"127.0.0.1"}, {"ERASE"}, "", "127.0.0.1:", ""},
      // Addresses no panel can have; Linux takes 0.0.0.0 to this machine, where
      // the listener hears it. (Nothing listens at 6553, 7000, 9999.)
      {"0.0.0.0", {"0.0.0.0"}, {port}, "", "0.0.0.0:P", "-"},
      {"255.255.255.255", {"255.255.255.255"}, {port}, "", "255.255.255.255:P", "-"},
      {"a multicast group", {"224.0.0.1"}, {port}, "", "224.0.0.1:P", "-"},
  };
  const auto withPort = [&](std::string text) {
    if (const size_t p = text.find(":P"); p != std::string::npos) text.replace(p + 1, 1, port);
    return text;
  };
  const std::string wmFolder = work_ + "/openbox";
  platform::VirtualScreen screen(1024, 768);
  ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
  display_ = screen.Display();
  std::unique_ptr<platform::WindowManager> manager;
  if (withManager) {
    manager = std::make_unique<platform::WindowManager>(display_, wmFolder);
    ASSERT_TRUE(manager->Started()) << "the window manager did not start";
  }
  const e2e::BellCounter bells(display_);
  ASSERT_TRUE(bells.Listening()) << "the X server's bell cannot be heard";
  const std::string temp = platform::MakePrivateTempFolder("reflasher_destination_run");
  platform::HelperProgram reflasher({program + "/reflasher"},
                                    {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display_, "TMPDIR=" + temp,
                                     "XDG_RUNTIME_DIR=" + temp, e2e::AsanOptionsForX()});
  ASSERT_TRUE(reflasher.Started());
  const std::string main = WaitForWindow("^Reflasher v");
  ASSERT_FALSE(main.empty()) << "no main window";
  // The full-width digits on keys of their own: xdotool's spare key mapped
  // for a moment is read late by a busy program, after it went back. Set
  // while the program is connected: a server that loses its last client
  // resets the map.
  RunCommand("DISPLAY=" + display_ + " " + xmodmap_ + " -e 'keycode 254 = UFF11' -e 'keycode 255 = UFF12' 2>&1");
  ASSERT_TRUE(WaitUntil([&] {
    const std::string keys = RunCommand("DISPLAY=" + display_ + " " + xmodmap_ + " -pke 2>&1");
    return keys.find("keycode 254 = UFF11") != std::string::npos && keys.find("keycode 255 = UFF12") != std::string::npos;
  })) << "the full-width digits were not mapped";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t seenBefore = listener.Seen().size();
    Click(main, kMainWidth, kMainHeight, 39, 136);  // Update
    destination_ = WaitForWindow("^Destination$");
    ASSERT_FALSE(destination_.empty());
    destinationSize_ = e2e::SizeOf(xdotool_, display_, destination_);
    // A window manager hands a new window the keyboard in its own time; a
    // click before that is replayed once it did, after keys typed meanwhile.
    if (withManager) {
      ASSERT_TRUE(WaitUntil([&] { return Xdo("getwindowfocus") == destination_ + "\n"; }, 30000))
          << "the dialog never had the keyboard: " << Xdo("getwindowfocus");
    }
    // Each part goes to the field that has the focus, as the keys take it
    // there: the first click selects the first field's number.
    const auto enter = [&](const std::vector<std::string>& parts) {
      for (std::string part : parts) {
        const bool bell = part.back() == '!';
        if (bell) part.pop_back();
        const int heard = bells.Count();
        if (part == "PASTE") {
          SetClipboard(c.pasted);
          Xdo("key ctrl+v");
        } else if (part == "ERASE") {
          Xdo("key BackSpace");
        } else if (part.rfind("FIELD", 0) == 0) {
          ClickDestination(kFieldX[part[5] - '0'], kFieldsY);
        } else {
          Xdo("type --delay 20 -- '" + part + "'");
        }
        if (bell) {
          EXPECT_TRUE(bells.WaitFor(heard + 1)) << "no bell after " << part;
        }
        // A refusal is heard only: the keys go on into the same dialog.
        EXPECT_FALSE(Shown("^Drafton$")) << "a box after " << part;
      }
    };
    HaveKeyboard();
    const int bellsBefore = bells.Count();
    ClickDestination(kFieldX[0], kFieldsY);
    enter(c.address);
    Xdo(AtDestination(kPortX, kFieldsY) + " key ctrl+a");
    enter(c.portKeys);
    ASSERT_FALSE(Shown("^Drafton$")) << "a box where none belongs";
    // The parts the fields should show: the address's four, then the port.
    std::vector<std::string> expected(1);
    for (const char ch : withPort(c.shown)) {
      if (ch == '.' || ch == ':')
        expected.emplace_back();
      else
        expected.back() += ch;
    }
    ASSERT_EQ(expected.size(), 5U) << c.shown;
    std::string shown;
    for (int i = 0; i < 4; ++i) shown += (i > 0 ? "." : "") + FieldText(kFieldX[i], !expected[i].empty());
    shown += ":" + FieldText(kPortX, !expected[4].empty());
    EXPECT_EQ(shown, withPort(c.shown));
    int refusals = 0;
    for (const auto* parts : {&c.address, &c.portKeys})
      for (const std::string& part : *parts) refusals += part.back() == '!' ? 1 : 0;
    EXPECT_EQ(bells.Count(), bellsBefore + refusals) << "not one bell for each refusal";
    ClickDestination(199, 164);  // Start
    if (std::string(c.sent) == "-") {
      ASSERT_TRUE(Dismiss("^Reflasher$")) << "no box of the connection that cannot be made";
      ASSERT_TRUE(WaitUntil([&] { return !Shown("^Destination$"); }));
      EXPECT_EQ(listener.Seen().size(), seenBefore) << "sent: " << listener.Seen().back();
    } else if (*c.sent != '\0') {
      // The firmware goes where the fields show, read back from them above.
      ASSERT_TRUE(WaitUntil([&] { return listener.Seen().size() > seenBefore; }))
          << "nothing arrived" << (Shown("^Drafton$") ? ", and Start refused with a box" : "");
      EXPECT_EQ(listener.Seen().back(), shown);
      EXPECT_EQ(shown, withPort(c.sent));
      // The listener closed the connection: the update ends with its box.
      ASSERT_TRUE(Dismiss("^Reflasher$")) << "no box of the ended connection";
    } else {
      ASSERT_TRUE(Dismiss("^Drafton$")) << "Start with an empty field said nothing";
      ClickDestination(254, 164);  // Close
      ASSERT_TRUE(WaitUntil([&] { return !Shown("^Destination$"); }));
      EXPECT_EQ(listener.Seen().size(), seenBefore) << "sent: " << listener.Seen().back();
    }
  }
  reflasher.End(SIGTERM);
  platform::RemoveTree(temp);
}

// One test for both: the highest port can have one listener only.
TEST_F(DestinationEndToEnd, TheFirmwareGoesWhereTheFieldsShowOrNowhere) {
  const Listener listener;
  if (!listener.Listening()) GTEST_SKIP() << "port 65535 is taken here (scripts/netns-run gives a free one)";
  const std::string program = work_ + "/program";
  if (!e2e::ReflasherFolder(program, 4096)) GTEST_SKIP() << "no reflasher or fwpack";
  {
    SCOPED_TRACE("no window manager");
    RunCases(false, listener, program);
  }
  SCOPED_TRACE("window manager");
  RunCases(true, listener, program);
}

#endif

}  // namespace
