#include "vistell/core/crash_report.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/folders.h"
#include "vistell/core/output.h"

namespace {

// A store through a wild (not null) pointer, so the sanitizers' null checks
// do not stop it before the fault.
[[gnu::noinline]] void ForceAccessViolation() {
  volatile uintptr_t raw = 16;
  volatile int* wild = reinterpret_cast<volatile int*>(raw);
  *wild = 1;
}

// The undefined-behaviour checker would stop the division before the CPU does.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) int ForceDivideByZero(int divisor) {
  static volatile int quotient;
  volatile int d = divisor;
  quotient = 7 / d;
  return quotient;
}

// Recurses until the stack runs out.
volatile int g_overflowLimit = 1 << 30;
[[gnu::noinline]] int Overflow(int depth) {
  volatile char pad[256];
  pad[0] = static_cast<char>(depth);
  if (depth >= g_overflowLimit) return pad[0];
  return Overflow(depth + 1) + pad[0];
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CrashReportDeathTest, AccessViolationIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ForceAccessViolation(),
               "Exception\nModule : [^\n]*core_tests\n"
               "ACCESS VIOLATION = C0000005\n"
               "Exception address = [ 0-9A-F]{8,}\n"
               "Call Stack :\n");
}

TEST(CrashReportDeathTest, OtherSignalsAndTheCrashLog) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ForceDivideByZero(0), "DIVIDE BY ZERO = C0000094\n");
  EXPECT_DEATH(raise(SIGILL), "Unhandle Exception = C000001D\n");
  // The handler runs on its own stack, so an exhausted stack still reports.
  EXPECT_DEATH(Overflow(0), "Exception\nModule : [^\n]*\nACCESS VIOLATION = C0000005\n");

  // The child must write where this process reads: fork without re-running the test.
  GTEST_FLAG_SET(death_test_style, "fast");
  std::string folder = platform::MakePrivateTempFolder("crash");
  ASSERT_FALSE(folder.empty());
  std::string log = platform::JoinPath(folder, "crash.log");
  EXPECT_DEATH(
      {
        SetCrashLogName(log.c_str());
        ForceAccessViolation();
      },
      "ACCESS VIOLATION");
  std::string written = ReadFile(log);
  EXPECT_EQ(written.rfind("Module : ", 0), 0u) << written;
  EXPECT_NE(written.find("ACCESS VIOLATION = C0000005\n"), std::string::npos);
  EXPECT_NE(written.find("\r\n\r\n:::::::::: Trips of Stack ::::::::::\nCall Stack :\n"), std::string::npos);
  platform::RemoveTree(folder);
}

TEST(Output, AppendsAndCutsItsName) {
  std::string folder = platform::MakePrivateTempFolder("output");
  ASSERT_FALSE(folder.empty());
  std::string path = platform::JoinPath(folder, "out.log");
  COutput out(path.c_str());
  out.Write("one");
  out.WriteLine();
  COutput again(path.c_str());
  again.Write("two");
  EXPECT_EQ(ReadFile(path), "one\r\ntwo");
  EXPECT_STREQ(out.GetName(), path.c_str());

  std::string longName(400, 'n');
  out.SetName(longName.c_str());
  EXPECT_EQ(std::string(out.GetName()), longName.substr(0, 259));

  COutput stamped;
  std::string name = stamped.GetName();
  EXPECT_EQ(name.rfind(platform::TempFolder() + "/", 0), 0u) << name;
  EXPECT_EQ(name.size(), platform::TempFolder().size() + 1 + 19 + 4) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".log");
  platform::RemoveTree(folder);
}

}  // namespace
