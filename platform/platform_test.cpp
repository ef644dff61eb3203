/*
 * Checks byte reading and writing, locks and events, clocks and skipped time-outs, folders, and
 * the recording of user interface calls. Several tests replace process-wide state: the tick and
 * time sources, environment variables and the installed UI services. The sources and the UI
 * services are reset with nullptr, since an installed one would otherwise carry over into later
 * tests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/sync.h"
#include "platform/thread_annotations.h"
#include "platform/testing/timeout_skip.h"
#include "platform/timeout.h"
#include "platform/ui_services.h"

namespace {

using platform::ByteReader;
using platform::ByteWriter;

TEST(ByteReader, ReadsBothByteOrdersAndFailsPastTheEnd) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  ByteReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.U16LE(), 0x0201);
  EXPECT_EQ(r.U16BE(), 0x0304);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 3u);
  // Four bytes wanted, three there: zero, failed, and it stays failed.
  EXPECT_EQ(r.U32LE(), 0u);
  EXPECT_FALSE(r.ok());
  // One byte could be had from the three left, but a failed reader gives zero and reports nothing
  // remaining.
  EXPECT_EQ(r.U8(), 0);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, TakeSkipAndSeekAreBounded) {
  std::string data = "abcdef";
  ByteReader r(data);
  EXPECT_EQ(r.Take(2), "ab");
  EXPECT_TRUE(r.Skip(3));
  // Two taken and three skipped leave one of the six bytes.
  EXPECT_FALSE(r.Has(2));
  EXPECT_TRUE(r.Seek(1));
  EXPECT_EQ(r.U8(), 'b');
  EXPECT_FALSE(r.Seek(7));
  EXPECT_FALSE(r.ok());
  ByteReader empty;
  EXPECT_TRUE(empty.Skip(0));
  EXPECT_EQ(empty.Take(1), "");
  EXPECT_FALSE(empty.ok());
  // A huge length never wraps the bound.
  ByteReader r2(data);
  // From position 1, adding SIZE_MAX would wrap to 0 and look in range.
  r2.U8();
  EXPECT_FALSE(r2.Skip(SIZE_MAX));
}

TEST(ByteWriter, WritesAndPatches) {
  ByteWriter w;
  w.U32LE(0);
  w.U16BE(0x1234);
  w.U32LE(0x01020304);
  // Overwrites the four zero bytes written first; the length stays 4 + 2 + 4 = 10.
  w.PatchU32LE(0, 0xA1B2C3D4);
  const auto& b = w.bytes();
  ASSERT_EQ(b.size(), 10u);
  EXPECT_EQ(b[0], 0xD4);
  EXPECT_EQ(b[3], 0xA1);
  EXPECT_EQ(b[4], 0x12);
  ByteReader r(b);
  r.Skip(6);
  EXPECT_EQ(r.U32LE(), 0x01020304u);
}

TEST(Sync, CriticalSectionIsReentrant) {
  platform::CriticalSection cs;
  // The compiler's lock analysis knows no re-entry, which is what this tries.
  [&]() NO_THREAD_SAFETY_ANALYSIS {
    cs.Lock();
    EXPECT_TRUE(cs.TryLock());
    // One Unlock for each lock taken.
    cs.Unlock();
    cs.Unlock();
  }();
}

TEST(Sync, SemaphoreRespectsItsMaximum) {
  platform::Semaphore s(1, 1);
  // The count starts at its maximum of one, so there is no room for another unit.
  EXPECT_FALSE(s.Release());
  EXPECT_TRUE(s.TryWait());
  EXPECT_FALSE(s.TryWait());
  EXPECT_FALSE(s.WaitFor(10));
  EXPECT_TRUE(s.Release());
  EXPECT_TRUE(s.TryWait()) << "one unit back";
  EXPECT_FALSE(s.TryWait()) << "and only one";
}

TEST(Sync, AutoResetEventClearsItself) {
  // The first argument chooses manual reset, the second whether the event starts set.
  platform::Event manual(true, false), automatic(false, true);
  EXPECT_FALSE(manual.WaitFor(1));
  manual.Set();
  EXPECT_TRUE(manual.WaitFor(1));
  EXPECT_TRUE(manual.WaitFor(0)) << "a manual event stays set";
  EXPECT_TRUE(automatic.WaitFor(1));
  EXPECT_FALSE(automatic.WaitFor(0));
}

TEST(Clock, SourcesCanBeInjected) {
  platform::SetTickSource([] { return 0xFFFFFFF0u; });
  EXPECT_EQ(platform::TickCount(), 0xFFFFFFF0u);
  platform::SetTickSource(nullptr);
  uint32_t a = platform::TickCount();
  platform::SleepMs(5);
  // The unsigned difference holds across a wrap of the counter; 4 rather than 5 leaves room for
  // whole-millisecond rounding.
  EXPECT_GE(static_cast<uint32_t>(platform::TickCount() - a), 4u);

  // The instant set below is one second before the new year, so in a zone ahead of UTC the year,
  // month, day and hour would all differ.
  setenv("TZ", "UTC", 1);
  tzset();
  platform::SetTimeSource([] { return static_cast<time_t>(1735689599); });  // 2024-12-31 23:59:59 UTC
  struct tm t {};
  platform::LocalTime(t);
  EXPECT_EQ(t.tm_year + 1900, 2024);
  EXPECT_EQ(t.tm_mon + 1, 12);
  EXPECT_EQ(t.tm_mday, 31);
  EXPECT_EQ(t.tm_hour, 23);
  platform::SetTimeSource(nullptr);
}

// Waits block as long as asked; while time-outs are skipped, a long wait that
// gets nothing ends after the slice and both clocks move on by the whole wait,
// while a wait that is answered, or is no longer than the slice, moves nothing.
TEST(Clock, SkippedTimeOutsPassAtOnceOnTheClocks) {
  std::vector<uint32_t> asked;
  // Answers at once and notes the real time it was given, so even a 5000 ms wait costs the test
  // nothing.
  auto nothingComes = [&](uint32_t realMs) {
    asked.push_back(realMs);
    return false;
  };
  EXPECT_FALSE(platform::WaitAtMost(3, nothingComes));
  EXPECT_EQ(asked, std::vector<uint32_t>{3}) << "without skipping the whole time is waited";

  platform::SetTickSource([] { return 7u; });  // frozen: the time-out clock runs on
  const uint32_t before = platform::TimeoutTickCount();
  platform::SleepMs(5);
  EXPECT_GE(platform::TimeoutTickCount() - before, 4u);
  platform::SetTickSource(nullptr);

  {
    // The slice is 20 ms: the 5000 ms wait hands only that to the callback, then moves both clocks
    // on by 5000.
    platform::ScopedTimeoutSkip skip(20);
    asked.clear();
    const uint32_t start = platform::TickCount();
    const uint32_t startTimeout = platform::TimeoutTickCount();
    EXPECT_FALSE(platform::WaitAtMost(5000, nothingComes));
    EXPECT_GE(platform::TickCount() - start, 5000u);
    EXPECT_GE(platform::TimeoutTickCount() - startTimeout, 5000u);
    EXPECT_LT(platform::TimeoutTickCount() - startTimeout, 5000u + 2000u) << "no more than the wait is added";

    const uint32_t answeredAt = platform::TimeoutTickCount();
    EXPECT_TRUE(platform::WaitAtMost(5000, [&](uint32_t realMs) {
      asked.push_back(realMs);
      return true;
    }));
    EXPECT_FALSE(platform::WaitAtMost(20, nothingComes));
    // Had the answered wait been skipped, the clock would be 5000 further on.
    EXPECT_LT(platform::TimeoutTickCount() - answeredAt, 1000u);
    // The unanswered long wait, the answered one, and the one equal to the slice.
    EXPECT_EQ(asked, (std::vector<uint32_t>{20, 20, 20}));
  }
  asked.clear();
  EXPECT_FALSE(platform::WaitAtMost(30, nothingComes));
  EXPECT_EQ(asked, std::vector<uint32_t>{30}) << "the skipping ends with the object";
}

TEST(Folders, EnvironmentDecidesTempAndAppData) {
  // Copied, as setenv may invalidate the pointer getenv gave.
  std::string oldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", "/tmp/", 1);
  EXPECT_EQ(platform::TempFolder(), "/tmp");
  std::string dir = platform::MakePrivateTempFolder("vistell-test-");
  ASSERT_FALSE(dir.empty());
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string nested = platform::JoinPath(dir, "a/b/c");
  EXPECT_TRUE(platform::MakeFolders(nested));
  // The temporary stream closes at the end of the statement, so the file is written before the
  // tree is removed.
  std::ofstream(platform::JoinPath(nested, "f")) << "x";
  EXPECT_TRUE(platform::RemoveTree(dir));

  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(platform::AppDataFolder(), "/xdg");
  // A relative path is ignored and HOME decides instead.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(platform::AppDataFolder(), "/home/u/.config");
  unsetenv("XDG_CONFIG_HOME");
  if (oldTmp.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", oldTmp.c_str(), 1);

  EXPECT_EQ(platform::JoinPath("a/", "/b"), "a/b");
  EXPECT_FALSE(platform::ProgramFolder().empty());
}

TEST(UiServices, RecorderIsInstalledAndRecords) {
  platform::RecordingUiServices rec;
  platform::SetUiServices(&rec);
  rec.SetAnswer(6);
  EXPECT_EQ(platform::Ui().MessageBox(u"text", u"Vistell", 4), 6);
  platform::Ui().Beep(0x40);
  // rec is a local, so it must be uninstalled before it goes; what it recorded stays readable.
  platform::SetUiServices(nullptr);
  ASSERT_EQ(rec.Boxes().size(), 1u);
  EXPECT_EQ(rec.Boxes()[0].text, u"text");
  EXPECT_EQ(rec.Beeps().size(), 1u);
}

}  // namespace
