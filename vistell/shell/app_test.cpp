// The command line's options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"

#include "vistell/core/message_queue.h"
#include "vistell/shell/app.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/main_frame.h"
#include "vistell/shell/settings.h"

namespace {

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ResetShellGlobals();
    EnvironmentSettings::nReconnect = 5;
  }
  // The options after an address, a port and a password, applied.
  static CommandLine Apply(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"127.0.0.5", "12346", "pw"};
    args.insert(args.end(), options.begin(), options.end());
    const CommandLine line = ParseCommandLine(args);
    ApplyCommandLineOptions(line);
    return line;
  }
};

TEST_F(OptionsTest, NumbersAreRangeCheckedWhole) {
  struct Case {
    std::vector<std::string> args;
    int refresh, delay, tries, endless;
  } cases[] = {
      {{"-Refresh", "20"}, 33, 0, 5, 0},
      {{"-Refresh", "5000"}, 5000, 0, 5, 0},
      {{"-Refresh", "5001"}, 33, 0, 5, 0},
      {{"-Refresh", "65569"}, 33, 0, 5, 0},
      {{"-Refresh", "70000"}, 33, 0, 5, 0},  // never 4464, its low sixteen bits
      {{"-Refresh", std::string(30, '9')}, 33, 0, 5, 0},
      {{"-Reconnect", "65537"}, 0, 0, 3, 0},
      // Ten digits and more never wrap round to a number in range.
      {{"-Reconnect", "4294967296"}, 0, 0, 3, 0},  // never 0, tries without end
      {{"-Reconnect", "4294967297"}, 0, 0, 3, 0},
      {{"-Refresh", "4294967396"}, 33, 0, 5, 0},
      {{"-DelayTime", "4294967396"}, 0, 0, 5, 0},
      {{"-Refresh", "34"}, 34, 0, 5, 0},
      {{"-Refresh", "4999"}, 4999, 0, 5, 0},
      {{"-DelayTime", "999"}, 0, 999, 5, 0},
      {{"-Refresh", "100", "-DelayTime", "1000"}, 100, 1000, 5, 0},
      {{"-DelayTime", "1001"}, 0, 0, 5, 0},
      {{"-Reconnect", "0"}, 0, 0, 5, 1},
      {{"-Reconnect", "10"}, 0, 0, 10, 0},
      {{"-Reconnect", "11"}, 0, 0, 3, 0},
      {{"-Reconnect", "0", "-Reconnect", "7"}, 0, 0, 7, 1},  // in order: each sets its own
      {{"-Refresh", "100", "-Refresh", "20"}, 33, 0, 5, 0},
      {{"-Reconnect"}, 0, 0, 5, 0},  // no value: ignored
  };
  for (const Case& c : cases) {
    SetUp();
    Apply(c.args);
    EXPECT_EQ(c.refresh, EnvironmentSettings::RefreshTimeSpan.load()) << c.args[0];
    EXPECT_EQ(c.delay, EnvironmentSettings::CommDelayTime.load()) << c.args[0];
    EXPECT_EQ(c.tries, EnvironmentSettings::nReconnect.load()) << c.args[0];
    EXPECT_EQ(c.endless, EnvironmentSettings::bReconnect.load()) << c.args[0];
  }
}

TEST_F(OptionsTest, UnlockTextFullScreenAndOutsideInput) {
  EXPECT_TRUE(Apply({"-lsecret", "-FullScr"}).fullScreen);
  EXPECT_EQ(1, g_UnlockRequired.load());
  EXPECT_STREQ("secret", g_UnlockPassword);
  // A separate argument after "-l" is an option of its own, not its value.
  Apply({"-l", "abc"});
  EXPECT_STREQ("", g_UnlockPassword);
  // Any length and any bytes: cut, control characters gone.
  Apply({"-lpw\x01\x7f", std::string(100000, '-'), "\xff\xfe"});
  EXPECT_STREQ("pw", g_UnlockPassword);
  Apply({"-l\x01\x02p\x1bw"});
  EXPECT_STREQ("pw", g_UnlockPassword);
  EXPECT_FALSE(Apply({"-fullscr"}).fullScreen) << "compared exactly";
}

// Options are compared as the program compares them (cut, control characters
// gone). The password is at most the 19 bytes the connection sends; the
// unlock password at most 19 letters and digits, what its dialog takes.
TEST(CommandLineCheck, NamesWhatItIgnoresRefusesAndHelpsWhenAsked) {
  using V = CommandLine::Verdict;
  const std::string usageLine = " ignored: the command line is ADDRESS PORT PASSWORD [OPTION...]";
  const struct {
    std::vector<std::string> args;
    V verdict;
    std::vector<std::string> ignored;
    std::string password = "pw";  // with three words or more
  } cases[] = {
      {{}, V::kRun, {}},
      {{"127.0.0.5"}, V::kRun, {"127.0.0.5" + usageLine}},  // fewer than three: the dialogs open
      {{"127.0.0.5", "12346", "-secret", "-lpw", "-FullScr", "-Refresh", "100", "-DelayTime", "5", "-Reconnect",
        "0"},
       V::kRun,
       {},
       "-secret"},
      {{"-x", "12346", "pw"}, V::kRun, {}},  // an address, as the program takes it
      {{"127.0.0.5", "12346", "pw", "-Full\x01Scr"}, V::kRun, {}},
      // --help and -h ask for the usage only as the one word.
      {{"--help"}, V::kHelp, {}},
      {{"-h"}, V::kHelp, {}},
      {{"-h", "x"}, V::kRun, {"-h" + usageLine, "x" + usageLine}},
      {{"x", "--help"}, V::kRun, {"x" + usageLine, "--help" + usageLine}},
      {{"127.0.0.5", "12346", "--help"}, V::kRun, {}, "--help"},
      {{"127.0.0.5", "12346", "-h", "-FullScr"}, V::kRun, {}, "-h"},
      {{"127.0.0.5", "12346", "pw", "--help"}, V::kRun, {"unknown option --help ignored"}},
      {{"127.0.0.5", "12346", "pw", "-fullscr", "-h"},
       V::kRun,
       {"unknown option -fullscr ignored", "unknown option -h ignored"}},
      {{"--bogus"}, V::kRun, {"--bogus" + usageLine}},
      {{"127.0.0.5", "12346", "pw", "-fullscr"}, V::kRun, {"unknown option -fullscr ignored"}},
      {{"127.0.0.5", "12346", "pw", "-l", "abc"}, V::kRun, {"unknown option abc ignored"}},
      {{"127.0.0.5", "12346", "pw", "-Refresh"}, V::kRun, {"no value after -Refresh; it is ignored"}},
      // An option's value is the next word: one that is no number is refused.
      {{"127.0.0.5", "12346", "pw", "-Reconnect", "-FullScr", "-Bogus"}, V::kRefused, {}},
      {{"127.0.0.5", "12346", "pw", "--bo\x1b[2Jgus", "x"},
       V::kRun,
       {"unknown option --bo\\x1b[2Jgus ignored", "unknown option x ignored"}},
      // The unlock password: what the unlock dialog takes, or refused.
      {{"127.0.0.5", "12346", "pw", "-lAb3dE6g8"}, V::kRun, {}},
      {{"127.0.0.5", "12346", "pw", "-l"}, V::kRun, {}},
      {{"127.0.0.5", "12346", "pw", "-labcdefghij123456789"}, V::kRun, {}},
      {{"127.0.0.5", "12346", "pw", "-l1234567890123456789\x01"}, V::kRun, {}},  // the control character goes first
      {{"127.0.0.5", "12346", "pw", "-l12345678901234567890"}, V::kRefused, {}},
      {{"127.0.0.5", "12346", "pw", "-l" + std::string(200, 'a')}, V::kRefused, {}},  // cut to 125, still too long
      {{"127.0.0.5", "12346", "pw", "-lab-cd"}, V::kRefused, {}},
      {{"127.0.0.5", "12346", "pw", "-lab cd"}, V::kRefused, {}},
      {{"127.0.0.5", "12346", "pw", "-lcaf\xc3\xa9"}, V::kRefused, {}},
      {{"127.0.0.5", "12346", "pw", "-lpw", "-FullScr", "-lpw_2"}, V::kRefused, {}},
      {{"-l12345678901234567890", "x"},  // not read
       V::kRun,
       {"-l12345678901234567890" + usageLine, "x" + usageLine}},
      // The password: whole, or refused before any option is read.
      {{"127.0.0.5", "12346", "abcdefghijklmnopqrs", "-lpw"}, V::kRun, {}, "abcdefghijklmnopqrs"},
      {{"127.0.0.5", "12346", "caf\xc3\xa9-\"123456789012"}, V::kRun, {}, "caf\xc3\xa9-\"123456789012"},
      {{"127.0.0.5", "12346", "abcdefghijklmnopqrsWRONG"}, V::kRefused, {}, "abcdefghijklmnopqrsWRONG"},
      {{"127.0.0.5", "12346", "abcdefghijklmnopqrst", "-lpw"}, V::kRefused, {}, "abcdefghijklmnopqrst"},
      {{"127.0.0.5", "12346", "caf\xc3\xa9-\"1234567890123"}, V::kRefused, {}, "caf\xc3\xa9-\"1234567890123"},
      {{"127.0.0.5", "12346", std::string(25, 'p'), "-bogus"}, V::kRefused, {}, std::string(25, 'p')},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(c.verdict, line.verdict) << shown;
    EXPECT_EQ(c.ignored, line.ignored) << shown;
    EXPECT_EQ(c.verdict == V::kRefused, !line.refusal.empty()) << shown;
    if (c.verdict == V::kRun) {
      EXPECT_EQ(c.args.size() >= 3, line.connect) << shown;
    }
    if (line.connect) {
      EXPECT_EQ(c.password, line.password.bytes) << shown;
    }
  }
}

// Code-page bytes written here by hand from the code-page tables; refused
// with one line (status 2), never a stand-in character.
TEST(ReadCommandLine, ConvertsEachArgumentFromTheLocaleToTheCodePage) {
  const char* const before = std::getenv("LC_ALL");
  const std::string kept = before ? before : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  const std::string pe = "p\xC3\xA9";                        // pé in UTF-8
  const std::string secret = "\xE5\xAF\x86\xE7\xA2\xBC";       // 密碼 in UTF-8
  const std::string tenE = [] {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "\xC3\xA9";
    return s;
  }();
  const struct {
    unsigned codePage;
    std::vector<std::string> args;
    const char* password;  // code-page bytes; null: refused
    const char* refusal;   // what the refusal's line says
  } cases[] = {
      {1252, {"127.0.0.5", "12346", pe}, "p\xE9", ""},
      {950, {"127.0.0.5", "12346", secret}, "\xB1\x4B\xBD\x58", ""},
      {1252, {"127.0.0.5", "12346", tenE}, "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9", ""},
      {1252, {"127.0.0.5", "12346", secret}, nullptr, "the password is refused: it holds a character that code page 1252"},
      {950, {"127.0.0.5", "12346", pe}, nullptr, "the password is refused: it holds a character that code page 950"},
      {1252, {"127.0.0.5", "12346", "pw", "-l" + pe + "\xE5\xAF\x86"}, nullptr, "argument 4 is refused"},
      {1252, {"127.0.0.5", "12346", "p\xE9"}, nullptr, "the password is refused: it is not text of the locale's"},
      {1252, {"127.0.0.5\xFF", "12346", "pw"}, nullptr, "the address is refused"},
      // 932 holds ¢ only as the bytes of another character (U+FFE0).
      {932, {"127.0.0.5", "12346", "\xC2\xA2"}, nullptr, "the password is refused: it holds a character that code page 932"},
      // Full-width digits are no port under either code page.
      {950, {"127.0.0.5", "\xEF\xBC\x93\xEF\xBC\x93", "pw"}, nullptr,
       "the port \xEF\xBC\x93\xEF\xBC\x93 is refused: a port is a number of 1 to 65535"},
      // Bytes that are no text of the locale, named as they came.
      {1252, {"127.0.0.5", "60\xFF", "pw"}, nullptr, "the port 60\xFF is refused: a port is a number of 1 to 65535"},
      {1252, {"127.0.0.5", "\xEF\xBC\x93\xEF\xBC\x93", "pw"}, nullptr,
       "the port \xEF\xBC\x93\xEF\xBC\x93 is refused: a port is a number of 1 to 65535"},
      // 密碼 five times is 20 bytes of code page 950: one too many.
      {950, {"127.0.0.5", "12346", secret + secret + secret + secret + secret}, nullptr, "at most 19"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[2]);
    SetTextCodePageOverride(c.codePage);
    const CommandLine line = ReadCommandLine(c.args);
    if (c.password) {
      EXPECT_EQ(line.verdict, CommandLine::kRun);
      EXPECT_EQ(line.password.bytes, c.password);
      EXPECT_EQ(line.address.bytes, "127.0.0.5");
    } else {
      EXPECT_EQ(line.verdict, CommandLine::kRefused);
      EXPECT_NE(line.refusal.find(c.refusal), std::string::npos) << line.refusal;
      EXPECT_EQ(line.refusal.find('\n'), std::string::npos);
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(AnswerCommandLine(line), 2);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vistell: " + line.refusal + "\n");
    }
  }
  // An option the program does not know is passed over whatever it holds,
  // and named as it was written.
  SetTextCodePageOverride(1252);
  const CommandLine unknown = ReadCommandLine({"127.0.0.5", "12346", "pw", "-x" + secret, "-x" + pe, "-FullScr"});
  EXPECT_EQ(CommandLine::kRun, unknown.verdict) << unknown.refusal;
  EXPECT_TRUE(unknown.fullScreen);
  EXPECT_EQ((std::vector<std::string>{"unknown option -x" + secret + " ignored", "unknown option -x" + pe + " ignored"}),
            unknown.ignored);
  // Fewer than three words are not read, so nothing in them is refused.
  EXPECT_EQ(ReadCommandLine({secret, "x"}).verdict, CommandLine::kRun);
  SetTextCodePageOverride(0);
  if (before)
    setenv("LC_ALL", kept.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// The port one of 1 to 65535, an option's value digits and nothing else; any
// other refused in one line naming it, status 2.
TEST(CommandLineCheck, APortOrAValueOtherThanItsFieldTakesIsRefused) {
  const struct {
    std::vector<std::string> args;
    const char* refusal;  // empty: runs
  } cases[] = {
      {{"127.0.0.5", "70000", "pw"}, "the port 70000 is refused: a port is a number of 1 to 65535"},
      // Never wrapped round to the port 1 or 6020.
      {{"127.0.0.5", "4294967297", "pw"}, "the port 4294967297 is refused: a port is a number of 1 to 65535"},
      {{"127.0.0.5", "4294973316", "pw"}, "the port 4294973316 is refused: a port is a number of 1 to 65535"},
      {{"127.0.0.5", "006020", "pw"}, "the port 006020 is refused: a port is a number of 1 to 65535"},
      // A control character is named as written, in a form a terminal shows.
      {{"127.0.0.5", "60\x01" "20", "pw"}, "the port 60\\x0120 is refused: a port is a number of 1 to 65535"},
      {{"127.0.0.5", "6020\n", "pw"}, "the port 6020\\x0a is refused: a port is a number of 1 to 65535"},
      {{"127.0.0.5", "6020", "pw", "-Refresh", "1\x7f"}, "the value 1\\x7f of -Refresh is refused: it takes a number"},
      {{"127.0.0.5", "abc", "pw"}, "the port abc is refused: a port is a number of 1 to 65535"},
      {{"127.0.0.5", "-1", "pw"}, "the port -1 is refused: a port is a number of 1 to 65535"},
      {{"127.0.0.5", "6020x", "pw"}, "the port 6020x is refused: a port is a number of 1 to 65535"},
      {{"127.0.0.5", "0", "pw"}, "the port 0 is refused: a port is a number of 1 to 65535"},
      {{"127.0.0.5", "", "pw"}, "the port  is refused: a port is a number of 1 to 65535"},
      {{"127.0.0.5", " 6020", "pw"}, "the port  6020 is refused: a port is a number of 1 to 65535"},
      {{"127.0.0.5", "65535", "pw"}, ""},
      {{"127.0.0.5", "1", "pw"}, ""},
      {{"127.0.0.5", "6020", "pw", "-Refresh", "100x"}, "the value 100x of -Refresh is refused: it takes a number"},
      {{"127.0.0.5", "6020", "pw", "-DelayTime", "-1"}, "the value -1 of -DelayTime is refused: it takes a number"},
      {{"127.0.0.5", "6020", "pw", "-Reconnect", ""}, "the value  of -Reconnect is refused: it takes a number"},
      {{"127.0.0.5", "6020", "pw", "-Refresh", "x9"}, "the value x9 of -Refresh is refused: it takes a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(c.refusal, line.refusal);
    EXPECT_EQ(*c.refusal ? CommandLine::kRefused : CommandLine::kRun, line.verdict);
  }
}

TEST(PoolingPeriod, FollowsTheRefreshTime) {
  EXPECT_EQ(100u, PoolingPeriodFor(33));
  EXPECT_EQ(100u, PoolingPeriodFor(200));
  EXPECT_EQ(101u, PoolingPeriodFor(201));
  EXPECT_EQ(900u, PoolingPeriodFor(1000));
}

TEST(ViewCommands, PrintWebSettingsAndRecordingAreGreyedWithoutASession) {
  CMainFrame frame;
  frame.LoadFrame();
  auto* view = new CChildView(&frame);
  frame.SetView(view, view);
  frame.SetSessionOpenQuery([view] { return view->SessionOpen(); });
  frame.UpdateCommandStates();
  EXPECT_FALSE(frame.Action(command::kPrint)->isEnabled());
  EXPECT_FALSE(frame.Action(command::kWebSettings)->isEnabled());
  EXPECT_FALSE(frame.Action(command::kStartRecording)->isEnabled());
  EXPECT_FALSE(frame.Action(command::kStopRecording)->isEnabled());
  EXPECT_TRUE(frame.Action(command::kSettings)->isEnabled());
  EXPECT_TRUE(frame.Action(command::kAbout)->isEnabled());
}

}  // namespace
