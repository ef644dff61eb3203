/*
 * Exercises the driver without a panel. Most tests register items, build a screen-data reply byte
 * by byte, pass it to ParseScreenData and look at the result through ReadItem, the record list and
 * the global panel status. The order of registration matters, because the values in a reply carry
 * no ids and are dealt out to a screen's items in that order. Much of the state is global, so the
 * fixture resets it around each test. The last tests check which requests mark the link as lost
 * when there is no connection.
 */
#include "vistell/link/virtual_comm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_io.h"
#include "platform/ui_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/globals.h"

namespace {

// The suites below are aliases of this fixture, which gives them separate names but the same clean
// start.
struct Globals : ::testing::Test {
  void SetUp() override {
    ResetLinkGlobals();
    ResetCoreGlobals();
    platform::SetUiServices(&ui);
  }
  void TearDown() override {
    // `ui` is a member of the fixture, so its address has to be withdrawn before the fixture is
    // destroyed.
    platform::SetUiServices(nullptr);
    ResetLinkGlobals();
    ResetCoreGlobals();
  }
  platform::RecordingUiServices ui;
};

// `tag` goes into the address, so that items of equal size code and count still have different
// descriptors.
ItemDescriptor Descriptor(uint8_t memLen, uint16_t count, uint8_t tag = 0) {
  ItemDescriptor d;
  d.address[0] = tag;
  d.memLen = memLen;
  d.count = count;
  return d;
}

// The head of a screen-data reply (H = 44) with the given flag byte and language.
platform::ByteWriter Head(uint8_t flags = 0, uint8_t language = 0) {
  // 44 counts the bytes after this field: 2 for level and language, 20 for the messages, 12 for
  // the focus fields, 8 for the window position and 2 for flags and keypad page. With the field
  // itself the head is 48 bytes.
  platform::ByteWriter w;
  w.U32LE(44);
  w.U8(5);  // level
  w.U8(language);
  for (int i = 0; i < 5; ++i) w.U32LE(100 + i);
  w.U16LE(0);
  w.U32LE(0);
  w.U16LE(0);
  w.U32LE(0);
  // Written as two's complement, which the decoder reads back as the signed -10.
  w.U32LE(static_cast<uint32_t>(-10));
  w.U32LE(20);
  w.U8(flags);
  w.U8(1);
  return w;
}

// Writes the 23-byte record head: 4 + 2 + 1 + 16. The caller appends the values. The length can
// stay 1 because the decoder only refuses 0; it finds the next record by the registered items, not
// by this number.
void Record(platform::ByteWriter& w, uint16_t screen, uint32_t length = 1) {
  w.U32LE(length);
  w.U16LE(screen);
  w.U8(0x80);
  for (int i = 0; i < 4; ++i) w.U32LE(static_cast<uint32_t>(i * 10));
}

std::vector<ScreenRecord> Records(VirtualComm& vc) {
  ReplyBuffer raw;
  int n = vc.GetScreenRecords(raw.Out());
  std::vector<ScreenRecord> out;
  for (int i = 0; i < n; ++i) {
    ScreenRecord r;
    // Records lie 19 bytes apart, with the screen at 0 and the flags at 2. The rectangle is not
    // read back.
    r.screen = platform::LoadU16LE(raw.get() + 19 * i);
    r.flags = raw.get()[19 * i + 2];
    out.push_back(r);
  }
  return out;
}

using VirtualCommRegistry = Globals;

TEST_F(VirtualCommRegistry, SameKeysShareOneValueBufferUntilTheLastGoes) {
  VirtualComm vc;
  EXPECT_STREQ(vc.Name(), "VirtualComm");
  ItemDescriptor d = Descriptor(3, 1);
  vc.RegisterItem(3, 7, &d);
  vc.RegisterItem(3, 7, &d);
  g_TotalLanguage = 1;
  platform::ByteWriter w = Head();
  Record(w, 3);
  w.U32LE(0xA1B2C3D4);
  w.U32LE(0x11111111);  // the second registration takes its own value
  std::vector<uint8_t> reply = w.Release();
  vc.ParseScreenData(reply.data(), reply.size());
  uint8_t value[4] = {};
  ItemDescriptor out = Descriptor(3, 1);
  out.value = value;
  out.valueCapacity = sizeof(value);
  ASSERT_EQ(vc.ReadItem(3, 7, &out), 1);
  // Both registrations consume a value of the reply but write to the same buffer, in reply order,
  // so the second one stays.
  EXPECT_EQ(platform::LoadU32LE(value), 0x11111111u);
  EXPECT_EQ(vc.UnregisterItem(3, 7, nullptr), 1);
  // One of the two registrations is still there, so the item can be read. The next call removes
  // the last one, and the third finds nothing to remove.
  ASSERT_EQ(vc.ReadItem(3, 7, &out), 1);
  EXPECT_EQ(vc.UnregisterItem(3, 7, nullptr), 1);
  EXPECT_EQ(vc.UnregisterItem(3, 7, nullptr), 0);
}

TEST_F(VirtualCommRegistry, ReadItemCopiesCountTimesSizeAndNeverMoreThanTheCallerHolds) {
  VirtualComm vc;
  // Size code 2 takes 4 bytes per value in the reply but keeps 2, so the 12 bytes sent become 6
  // bytes of value.
  ItemDescriptor d = Descriptor(2, 3);
  vc.RegisterItem(1, 1, &d);
  platform::ByteWriter w = Head();
  Record(w, 1);
  for (uint32_t v : {0x0101u, 0x0202u, 0x0303u}) w.U32LE(v);
  std::vector<uint8_t> reply = w.Release();
  vc.ParseScreenData(reply.data(), reply.size());
  uint8_t value[8];
  std::memset(value, 0xEE, sizeof(value));
  ItemDescriptor out = Descriptor(2, 3);
  out.value = value;
  out.valueCapacity = sizeof(value);
  ASSERT_EQ(vc.ReadItem(1, 1, &out), 1);
  EXPECT_EQ(value[0], 1);
  EXPECT_EQ(value[4], 3);
  EXPECT_EQ(value[6], 0xEE);  // 6 bytes copied
  // Room for one value only: the copy must stop after 2 bytes although 6 are there.
  out.valueCapacity = 2;
  std::memset(value, 0xEE, sizeof(value));
  vc.ReadItem(1, 1, &out);
  EXPECT_EQ(value[2], 0xEE);
  uint8_t untouched = 0x5A;
  ItemDescriptor never = Descriptor(1, 1);
  never.value = &untouched;
  never.valueCapacity = 1;
  // This item was never registered, so the read reports 0 and must leave the caller's buffer
  // alone.
  EXPECT_EQ(vc.ReadItem(9, 9, &never), 0);
  EXPECT_EQ(untouched, 0x5A);
}

using ScreenData = Globals;

TEST_F(ScreenData, HeadOnlyUpdatesStatusAndCommitsAnEmptyList) {
  VirtualComm vc;
  g_TotalLanguage = 3;
  g_CurrentScreenId = 42;
  platform::ByteWriter first = Head();
  Record(first, 2);
  std::vector<uint8_t> one = first.Release();
  vc.ParseScreenData(one.data(), one.size());
  ASSERT_EQ(Records(vc).size(), 1u);
  EXPECT_EQ(g_CurrentScreenId, 2);
  // Screen saver and calibration window bits, with the highest language index that three languages
  // allow.
  std::vector<uint8_t> head = Head(0x40 | 0x08, 2).Release();
  ASSERT_EQ(head.size(), 48u);
  vc.ParseScreenData(head.data(), head.size());
  EXPECT_TRUE(Records(vc).empty());
  // A reply without records is valid and empties the list, but the current screen changes only
  // when there is a first record, so the 2 from the reply before remains.
  EXPECT_EQ(g_CurrentScreenId, 2);
  EXPECT_EQ(PanelStatus.currentLevel, 5);
  EXPECT_EQ(PanelStatus.language, 2);
  EXPECT_EQ(PanelStatus.message[2], 102);
  EXPECT_EQ(PanelStatus.windowX, -10);
  EXPECT_EQ(PanelStatus.screenSaver, 1u);
  EXPECT_EQ(PanelStatus.calibrationWindow, 1u);
  EXPECT_EQ(PanelStatus.audioWindow, 0u);
  EXPECT_EQ(PanelStatus.keypadPage, 1);
}

TEST_F(ScreenData, ValuesAreKeptByTheirSizeCode) {
  VirtualComm vc;
  ItemDescriptor a = Descriptor(1, 2, 1), b = Descriptor(3, 1, 2), c = Descriptor(255, 5, 3), other = Descriptor(3, 1, 4);
  vc.RegisterItem(3, 1, &a);
  // Registered between items of screen 3 on purpose: the decoder must pass over it for that record
  // and give it its value from the record of screen 4.
  vc.RegisterItem(4, 9, &other);
  vc.RegisterItem(3, 2, &b);
  vc.RegisterItem(3, 3, &c);
  platform::ByteWriter w = Head();
  Record(w, 3);
  w.U32LE(0x44332211);
  w.U32LE(0x88776655);
  w.U32LE(0xDEADBEEF);
  w.Bytes("\x01\x02\x03\x04\x05", 5);
  Record(w, 4);
  w.U32LE(77);
  std::vector<uint8_t> reply = w.Release();
  // Head 48, then screen 3 with 23 + 8 + 4 + 5, then screen 4 with 23 + 4: 115 bytes. Size code
  // 255 takes one byte per value, the others four.
  ASSERT_EQ(reply.size(), 48u + 23 + 8 + 4 + 5 + 23 + 4);
  vc.ParseScreenData(reply.data(), reply.size());
  uint8_t va[2], vb[4], vcv[5], vo[4];
  ItemDescriptor ra = a, rb = b, rc = c, ro = other;
  ra.value = va, ra.valueCapacity = 2;
  rb.value = vb, rb.valueCapacity = 4;
  rc.value = vcv, rc.valueCapacity = 5;
  ro.value = vo, ro.valueCapacity = 4;
  vc.ReadItem(3, 1, &ra);
  vc.ReadItem(3, 2, &rb);
  vc.ReadItem(3, 3, &rc);
  vc.ReadItem(4, 9, &ro);
  // Size code 1 keeps the first byte of each little-endian word: 0x11 of 0x44332211 and 0x55 of
  // 0x88776655.
  EXPECT_EQ(va[0], 0x11);
  EXPECT_EQ(va[1], 0x55);
  EXPECT_EQ(platform::LoadU32LE(vb), 0xDEADBEEFu);
  EXPECT_EQ(vcv[4], 5);
  EXPECT_EQ(platform::LoadU32LE(vo), 77u);
  std::vector<ScreenRecord> records = Records(vc);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].screen, 3);
  EXPECT_EQ(records[0].flags, 0x80);
  // The first record decides the current screen, not the last.
  EXPECT_EQ(g_CurrentScreenId, 3);
}

TEST_F(ScreenData, AnItemRegisteredAgainAtOnceKeepsItsPlaceInTheReply) {
  // A range element that reads its bounds too takes its item out and puts
  // it back with six values; the panel still answers the screen's items in
  // project order, so the later items must not shift.
  VirtualComm vc;
  ItemDescriptor range = Descriptor(2, 4, 1), second = Descriptor(2, 1, 2), third = Descriptor(2, 1, 3);
  vc.RegisterItem(1, 1, &range);
  vc.RegisterItem(1, 2, &second);
  vc.RegisterItem(1, 3, &third);
  EXPECT_EQ(vc.UnregisterItem(1, 1, &range), 1);
  range.count = 6;
  vc.RegisterItem(1, 1, &range);
  platform::ByteWriter w = Head();
  Record(w, 1);
  // Six values for the range, then one each for the other two. Had the range moved to the end, the
  // second item would read 10 and the third 11.
  for (uint32_t v : {10u, 11u, 12u, 13u, 14u, 15u, 200u, 300u}) w.U32LE(v);
  std::vector<uint8_t> reply = w.Release();
  vc.ParseScreenData(reply.data(), reply.size());
  uint8_t words[12] = {}, two[2] = {}, three[2] = {};
  ItemDescriptor r1 = range, r2 = second, r3 = third;
  r1.value = words, r1.valueCapacity = sizeof(words);
  r2.value = two, r2.valueCapacity = sizeof(two);
  r3.value = three, r3.valueCapacity = sizeof(three);
  ASSERT_EQ(vc.ReadItem(1, 1, &r1), 1);
  ASSERT_EQ(vc.ReadItem(1, 2, &r2), 1);
  ASSERT_EQ(vc.ReadItem(1, 3, &r3), 1);
  EXPECT_EQ(platform::LoadU16LE(words), 10);
  EXPECT_EQ(platform::LoadU16LE(words + 10), 15);
  EXPECT_EQ(platform::LoadU16LE(two), 200);
  EXPECT_EQ(platform::LoadU16LE(three), 300);
  // Any other registration goes to the end as before.
  ItemDescriptor fourth = Descriptor(2, 1, 4);
  EXPECT_EQ(vc.UnregisterItem(1, 2, &second), 1);
  // Another item is registered before 1/2 comes back, so 1/2 loses its place. The order is now
  // 1/1, 1/3, 1/4, 1/2, which is why 200 comes last in the reply below.
  vc.RegisterItem(1, 4, &fourth);
  vc.RegisterItem(1, 2, &second);
  platform::ByteWriter w2 = Head();
  Record(w2, 1);
  for (uint32_t v : {10u, 11u, 12u, 13u, 14u, 15u, 300u, 400u, 200u}) w2.U32LE(v);
  reply = w2.Release();
  vc.ParseScreenData(reply.data(), reply.size());
  ASSERT_EQ(vc.ReadItem(1, 2, &r2), 1);
  EXPECT_EQ(platform::LoadU16LE(two), 200);
}

TEST_F(ScreenData, MalformedRepliesKeepThePreviousRecords) {
  VirtualComm vc;
  ItemDescriptor d = Descriptor(3, 2);
  vc.RegisterItem(5, 1, &d);
  platform::ByteWriter good = Head();
  Record(good, 5);
  good.U32LE(1);
  good.U32LE(2);
  std::vector<uint8_t> ok = good.Release();
  vc.ParseScreenData(ok.data(), ok.size());
  ASSERT_EQ(Records(vc).size(), 1u);

  std::vector<std::vector<uint8_t>> bad;
  // The item needs 8 bytes and finds 7.
  bad.push_back(std::vector<uint8_t>(ok.begin(), ok.end() - 1));  // one byte short
  platform::ByteWriter zeroLength = Head();
  Record(zeroLength, 6, 0);
  bad.push_back(zeroLength.Release());
  platform::ByteWriter zeroScreen = Head();
  Record(zeroScreen, 0);
  bad.push_back(zeroScreen.Release());
  platform::ByteWriter cutRecord = Head();
  // Only 3 of the 23 bytes of a record head.
  cutRecord.Bytes("\x01\x00\x00", 3);
  bad.push_back(cutRecord.Release());
  bad.push_back({0, 0, 0, 0});                  // H = 0
  bad.push_back({10, 0, 0, 0, 1, 2});           // H too small for the head fields
  bad.push_back({0xFF, 0xFF, 0xFF, 0x7F, 1});   // H beyond the reply
  bad.push_back({});
  for (const auto& reply : bad) {
    ::testing::internal::CaptureStderr();
    vc.ParseScreenData(reply.data(), reply.size());
    std::string trace = ::testing::internal::GetCapturedStderr();
    // Each refusal must also leave a debug message.
    EXPECT_FALSE(trace.empty());
    std::vector<ScreenRecord> records = Records(vc);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].screen, 5);
  }
}

// A poll reply written field by field, with where its parts end.
struct PollReply {
  std::vector<uint8_t> bytes;
  std::vector<size_t> wholeAt;  // lengths at which the reply is itself whole; each record starts at one
};

// Two screens: screen 3 with a 32-bit item and two 8-bit values, screen 4
// with three bytes. `base` picks the value of every field.
PollReply MakePollReply(uint8_t base) {
  platform::ByteWriter w;
  w.U32LE(44);
  w.U8(base);                          // level
  // Base 5 gives language 2 and base 6 gives 0; both are valid with three languages.
  w.U8(static_cast<uint8_t>(base % 3));  // language
  for (int i = 0; i < 5; ++i) w.U32LE(base * 100u + static_cast<uint32_t>(i));
  w.U16LE(base);                       // focus 1
  w.U32LE(base + 1u);
  w.U16LE(base + 2u);                  // focus 2
  w.U32LE(base + 3u);
  w.U32LE(static_cast<uint32_t>(-base));  // window x, y
  w.U32LE(base * 2u);
  // 0xFC sets the six bits that CommitHead reads, 0x80 down to 0x04. An odd base sets them all and
  // an even one clears them, so two replies of different parity differ in every window flag.
  w.U8(base & 1 ? 0xFC : 0x00);         // every window flag, or none
  w.U8(base);                          // keypad page
  PollReply reply;
  // The lengths noted are 48 after the head, 83 after screen 3 (23 + 4 + 8) and 109 after screen 4
  // (23 + 3).
  reply.wholeAt.push_back(w.size());
  for (uint16_t screen : {3, 4}) {
    w.U32LE(1);
    w.U16LE(screen);
    w.U8(base);                         // flags
    for (int i = 0; i < 4; ++i) w.U32LE(base + static_cast<uint32_t>(i));
    if (screen == 3) {
      // Repeats the base in every byte: 5 gives 0x05050505.
      w.U32LE(0x01010101u * base);      // the 32-bit item
      w.U32LE(base + 10u);              // two byte values, each in a word
      w.U32LE(base + 20u);
    } else {
      for (int i = 0; i < 3; ++i) w.U8(static_cast<uint8_t>(base + 30 + i));
    }
    reply.wholeAt.push_back(w.size());
  }
  reply.bytes = w.Release();
  return reply;
}

// Commits one good reply, then feeds damaged forms of a second one and checks after each that
// status, values, records and generation are still those of the first. This guards the rule that
// decoding finishes before anything is committed.
TEST_F(ScreenData, AReplyCutShortOrGarbledAnywhereChangesNothing) {
  VirtualComm vc;
  g_TotalLanguage = 3;
  ItemDescriptor word = Descriptor(3, 1, 1), bytes = Descriptor(1, 2, 2), three = Descriptor(255, 3, 3);
  vc.RegisterItem(3, 1, &word);
  vc.RegisterItem(3, 2, &bytes);
  vc.RegisterItem(4, 1, &three);
  const PollReply before = MakePollReply(5);
  vc.ParseScreenData(before.bytes.data(), before.bytes.size());

  // What the first reply (base 5) put in place, field by field.
  const auto expectAsBefore = [&](const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(PanelStatus.currentLevel, 5);
    EXPECT_EQ(g_StartLevel, 5);
    EXPECT_EQ(PanelStatus.language, 2);
    EXPECT_EQ(g_CurrentLanguage, 2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(PanelStatus.message[i], 500 + i);
    EXPECT_EQ(PanelStatus.focus1Screen, 5);
    EXPECT_EQ(PanelStatus.focus1Element, 6u);
    EXPECT_EQ(PanelStatus.focus2Screen, 7);
    EXPECT_EQ(PanelStatus.focus2Element, 8u);
    EXPECT_EQ(PanelStatus.windowX, -5);
    EXPECT_EQ(PanelStatus.windowY, 10);
    // Bit 0x80 of the flags reaches this global only because the model is not of the CE series.
    EXPECT_EQ(g_LoginWindowOpen, 1);
    EXPECT_EQ(PanelStatus.screenSaver, 1u);
    EXPECT_EQ(PanelStatus.dateTimeWindow, 1u);
    EXPECT_EQ(PanelStatus.lcdWindow, 1u);
    EXPECT_EQ(PanelStatus.calibrationWindow, 1u);
    EXPECT_EQ(PanelStatus.audioWindow, 1u);
    EXPECT_EQ(PanelStatus.keypadPage, 5);
    uint8_t w[4] = {}, b[2] = {}, t[3] = {};
    ItemDescriptor rw = word, rb = bytes, rt = three;
    rw.value = w, rw.valueCapacity = sizeof w;
    rb.value = b, rb.valueCapacity = sizeof b;
    rt.value = t, rt.valueCapacity = sizeof t;
    ASSERT_EQ(vc.ReadItem(3, 1, &rw), 1);
    ASSERT_EQ(vc.ReadItem(3, 2, &rb), 1);
    ASSERT_EQ(vc.ReadItem(4, 1, &rt), 1);
    EXPECT_EQ(platform::LoadU32LE(w), 0x05050505u);
    EXPECT_EQ(b[0], 15);
    EXPECT_EQ(b[1], 25);
    EXPECT_EQ(t[0], 35);
    EXPECT_EQ(t[2], 37);
    const std::vector<ScreenRecord> records = Records(vc);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].screen, 3);
    EXPECT_EQ(records[0].flags, 5);
    EXPECT_EQ(records[1].screen, 4);
    EXPECT_EQ(g_CurrentScreenId, 3);
  };
  expectAsBefore("the first reply");
  // Taken after the good reply. A committed value that differs moves it on, so an equal number
  // later shows that no value was written.
  const uint64_t generation = vc.DataGeneration();

  // Every field of this one differs from the first.
  const PollReply next = MakePollReply(6);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
  for (size_t n = 0; n < next.bytes.size(); ++n) {
    // Cuts at 48 and 83 are left out: they end exactly at a part's end, so they are valid shorter
    // replies and would be committed.
    if (std::find(next.wholeAt.begin(), next.wholeAt.end(), n) != next.wholeAt.end()) continue;
    bad.emplace_back("cut to " + std::to_string(n), std::vector<uint8_t>(next.bytes.begin(), next.bytes.begin() + n));
  }
  // Overwrites bytes in place and keeps the length, so only the field named is wrong.
  const auto garbled = [&](const char* what, size_t at, std::initializer_list<uint8_t> with) {
    std::vector<uint8_t> b = next.bytes;
    std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    bad.emplace_back(what, std::move(b));
  };
  const size_t first = next.wholeAt[0], second = next.wholeAt[1];
  garbled("head length 0", 0, {0, 0, 0, 0});
  // One less than the 44 bytes that the head fields take.
  garbled("head too short for its fields", 0, {43, 0, 0, 0});
  garbled("head past the reply", 0, {0xFF, 0xFF, 0, 0});
  garbled("first record of length 0", first, {0, 0, 0, 0});
  garbled("first record of screen 0", first + 4, {0, 0});
  garbled("second record of length 0", second, {0, 0, 0, 0});
  garbled("second record of screen 0", second + 4, {0, 0});
  // Naming screen 3 a second time brings in that screen's items: the first needs 4 bytes, but only
  // the three bytes meant for screen 4 follow.
  garbled("second record of a screen whose item outruns the reply", second + 4, {3, 0});
  for (const auto& [what, reply] : bad) {
    ::testing::internal::CaptureStderr();
    vc.ParseScreenData(reply.data(), reply.size());
    ::testing::internal::GetCapturedStderr();
    expectAsBefore(what);
    EXPECT_EQ(vc.DataGeneration(), generation) << what;
  }
  // The whole reply still goes through.
  vc.ParseScreenData(next.bytes.data(), next.bytes.size());
  EXPECT_EQ(PanelStatus.currentLevel, 6);
  EXPECT_EQ(g_CurrentLanguage, 0);
  EXPECT_EQ(PanelStatus.audioWindow, 0u);
  EXPECT_NE(vc.DataGeneration(), generation);
}

TEST_F(ScreenData, LanguageOutOfRangeBecomesZeroAndCeIgnoresTheKeypadBit) {
  VirtualComm vc;
  g_TotalLanguage = 2;
  // With two languages the valid indexes are 0 and 1, so 2 must become 0.
  std::vector<uint8_t> reply = Head(0x80, 2).Release();
  vc.ParseScreenData(reply.data(), reply.size());
  EXPECT_EQ(PanelStatus.language, 0);
  EXPECT_EQ(g_LoginWindowOpen, 1);
  // Cleared by hand so that the second parse shows whether bit 0x80 is taken over. With the CE
  // model id it is ignored and the 0 stays.
  g_LoginWindowOpen = 0;
  g_ModelId = 0xCE000001;
  vc.ParseScreenData(reply.data(), reply.size());
  EXPECT_EQ(g_LoginWindowOpen, 0);
}

using Connection = Globals;

TEST_F(Connection, ConnectWithoutPanelSucceedsWithoutTraffic) {
  VirtualComm vc;
  ConnectionSettings::Connect = 0;
  // With Connect set to 0 the call reports success and opens no handle.
  EXPECT_EQ(vc.Connect(), 1);
  EXPECT_FALSE(vc.Client().HasHandle());
}

TEST_F(Connection, FailedRequestsSetTheLinkLostFlagOnlyWhereTheyShould) {
  VirtualComm vc;  // never connected: every transaction fails with -1
  uint8_t dt[15] = {};
  EXPECT_EQ(vc.ReadDateTime(dt), 0);
  EXPECT_FALSE(g_SessionLink.Lost());
  uint32_t value = 77;
  // A failed request must leave the caller's value as it was and must not touch the link state.
  vc.Control(1, &value);
  EXPECT_EQ(value, 77u);
  EXPECT_FALSE(g_SessionLink.Lost());
  // This request goes through AskNoting, so its failure marks the link. It comes last so that the
  // checks above still see the flag clear.
  EXPECT_EQ(vc.PressAuxKey(3), 0);
  EXPECT_TRUE(g_SessionLink.Lost());
}

}  // namespace
