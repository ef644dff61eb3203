// panelsim's alarm table and history buffers over the panel protocol, read
// by VirtualComm and by the history tables' reply reader: alarms follow the
// alarm words, every change is an event, samples come oldest first.
#include <gtest/gtest.h>

#include "platform/byte_io.h"
#include "platform/ui_services.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/project_bytes.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/globals.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/elements/history_tables.h"
#include "vistell/link/globals.h"
#include "vistell/link/virtual_comm.h"

namespace {

std::array<uint8_t, 20> Address(uint8_t a, uint8_t b, uint8_t c) {
  std::array<uint8_t, 20> address{};
  address[0] = a;
  address[1] = b;
  address[2] = c;
  return address;
}

struct PanelLogTest : ::testing::Test {
  void SetUp() override {
    ResetLinkGlobals();
    ResetCoreGlobals();
    platform::SetUiServices(&ui);
    panelsim::PanelSimConfig config;
    config.password = "pw";
    config.project = panelsim::MakeProjectFile(
        0xAE640801,
        "[Application]\r\nFirmware=3.0\r\n[Alarm]\r\nRecordNumber=4\r\nHold=0\r\nAlarmCount=3\r\nReadVar=0300A0\r\n"
        "Message1=0\r\nAlarmOn1=1\r\nMessage2=0\r\nAlarmOn2=0\r\nMessage3=0\r\nAlarmOn3=1\r\n"
        "[History]\r\nHistoryCount=1\r\nReadVar1=0300B0\r\nReadMemLen=2\r\nSampleNumber=3\r\nSave=1\r\nHold=1\r\n"
        "[Screen]\r\nID=1\r\n");
    ASSERT_TRUE(panelsim_test::StartSim(config, sim));
    ASSERT_TRUE(panelsim_test::ConnectTo(*sim, vc, "pw"));
  }
  void TearDown() override {
    vc.Client().CloseSocket();
    sim.reset();
    platform::SetUiServices(nullptr);
    ResetLinkGlobals();
    ResetCoreGlobals();
  }
  // Status words of the three alarms (request 35).
  std::vector<uint16_t> Statuses() {
    uint32_t count = 3;
    ReplyBuffer reply;
    const int length = vc.ReadAlarms(35, 1, &count, reply.Out());
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < count && length >= static_cast<int>((i + 1) * 10); ++i)
      out.push_back(platform::LoadU16LE(reply.get() + i * 10 + 6));
    return out;
  }
  std::vector<uint16_t> Events(uint16_t* total) {
    uint32_t count = 125;
    ReplyBuffer reply;
    const int length = vc.ReadAlarms(34, 0, &count, reply.Out());
    std::vector<uint16_t> out;
    *total = length >= 2 ? platform::LoadU16LE(reply.get()) : 0;
    for (uint32_t i = 0; i < count; ++i) out.push_back(platform::LoadU16LE(reply.get() + 2 + count * 6 + i * 2));
    return out;
  }
  platform::RecordingUiServices ui;
  std::unique_ptr<panelsim::PanelSim> sim;
  VirtualComm vc;
};

TEST_F(PanelLogTest, AlarmsFollowTheAlarmWordsAndEveryChangeIsAnEvent) {
  // All off: alarm 2 is on at level 0, so its bit starts at 1.
  sim->SetValues(Address(3, 0, 0xA0), {0b010});
  EXPECT_EQ(Statuses(), (std::vector<uint16_t>{0x00, 0x11, 0x00}));
  uint16_t total = 0;
  EXPECT_TRUE(Events(&total).empty());
  // Alarm 1 comes, alarm 2 comes (its bit drops to 0).
  sim->SetValues(Address(3, 0, 0xA0), {0b001});
  EXPECT_EQ(Statuses(), (std::vector<uint16_t>{0x01, 0x10, 0x00}));
  EXPECT_EQ(Events(&total), (std::vector<uint16_t>{0x8000, 0x0001}));
  EXPECT_EQ(total, 2);
  // Alarm 1 goes, alarm 3 comes and goes, again and again: the ring keeps 4.
  sim->SetValues(Address(3, 0, 0xA0), {0b100});
  Statuses();
  sim->SetValues(Address(3, 0, 0xA0), {0b000});
  Statuses();
  EXPECT_EQ(Events(&total), (std::vector<uint16_t>{0x0001, 0x0000, 0x8002, 0x0002}));
  EXPECT_EQ(total, 4);
  // Occurrences count the comings.
  uint32_t count = 3;
  ReplyBuffer reply;
  ASSERT_EQ(vc.ReadAlarms(35, 1, &count, reply.Out()), 30);
  EXPECT_EQ(platform::LoadU16LE(reply.get() + 8), 1);
  EXPECT_EQ(platform::LoadU16LE(reply.get() + 28), 1);
}

TEST_F(PanelLogTest, HistorySamplesArriveOldestFirstAndTheRingKeepsItsLength) {
  for (uint32_t v : {10u, 20u, 30u, 40u}) {
    sim->SetValues(Address(3, 0, 0xB0), {v, v + 1});
    sim->SampleHistory();
  }
  ReplyBuffer reply;
  const int length = vc.ReadHistory(1, 1, 10, 1, reply.Out());
  ASSERT_GT(length, 0);
  HistoryRecords records;
  ASSERT_TRUE(ReadHistoryRecords(reply.get(), static_cast<size_t>(length), 2, 10, records));
  EXPECT_EQ(records.count, 3u);
  EXPECT_EQ(records.panelTotal, 3u);
  EXPECT_TRUE(records.stamped);
  EXPECT_EQ(records.words, (std::vector<uint16_t>{20, 21, 30, 31, 40, 41}));
  // From the second record, one record.
  ASSERT_GT(vc.ReadHistory(1, 2, 1, 0, reply.Out()), 0);
  ASSERT_TRUE(ReadHistoryRecords(reply.get(), 24 + 4, 2, 1, records));
  EXPECT_FALSE(records.stamped);
  EXPECT_EQ(records.words, (std::vector<uint16_t>{30, 31}));
}

}  // namespace
