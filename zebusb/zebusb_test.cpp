/*
 * Runs the ZEBUSB_ calls against a fake bus on which panels are plugged, fed input, unplugged and
 * read back. The typical path is to plug a panel, open the library, queue input or send a block,
 * then compare the returned count with what the bus recorded. The calls take no session handle, so
 * they share one library state, and the init and uninit counts show when it was started or
 * stopped. The last two tests build a UsbSession directly, one over a scripted backend and one
 * over the real libusb backend.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <vector>

#include "zebusb/testing/fake_bus_test.h"
#include "zebusb/libusb_backend.h"
#include "zebusb/usb_session.h"
#include "zebusb/zebusb.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Bytes count up from seed and wrap after 255, so Pattern(100, 7) runs from 7 to 106 while an
// 8192-byte block repeats every 256 bytes. A block shifted by a multiple of 256 would therefore
// still compare equal where the two overlap.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), seed);
  return bytes;
}

using ZebusbTest = zebusb::FakeBusTest;

TEST_F(ZebusbTest, OpensAttachedPanelAndMovesBlocksBothWays) {
  auto* panel = OpenPanel();
  ASSERT_TRUE(bus_.WaitDelivered(milliseconds(2000)));
  EXPECT_TRUE(bus_.Taken(panel));

  const std::vector<uint8_t> sent = Pattern(100, 7);
  bus_.QueueInput(panel, sent);
  // Buffers sized exactly to the length: a write past them is an ASan report.
  std::vector<uint8_t> first(64);
  std::vector<uint8_t> rest(64);
  ASSERT_EQ(ZEBUSB_GetData(first.data(), 64), 64);
  // Of the 100 queued bytes the first read took 64, so this one returns the remaining 36 instead
  // of waiting to fill its buffer.
  ASSERT_EQ(ZEBUSB_GetData(rest.data(), 64), 36);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), sent.begin()));
  EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 36, sent.begin() + 64));

  std::vector<uint8_t> block = Pattern(8192, 1);
  EXPECT_EQ(ZEBUSB_SendData(block.data(), 8192), 8192);
  EXPECT_EQ(bus_.Output(panel), block);
}

TEST_F(ZebusbTest, SecondOpenSaysAlreadyStartedAndKeepsTheDevice) {
  auto* panel = OpenPanel();
  EXPECT_EQ(ZEBUSB_OpenDevice(), 0x20000000);
  // A repeated open must neither start the backend again nor stop it; the send below then shows
  // that the first panel is still the open one.
  EXPECT_EQ(bus_.Inits(), 1);
  EXPECT_EQ(bus_.Uninits(), 0);
  uint8_t byte = 0x5A;
  EXPECT_EQ(ZEBUSB_SendData(&byte, 1), 1);
  EXPECT_EQ(bus_.Output(panel), std::vector<uint8_t>{0x5A});
}

TEST_F(ZebusbTest, WithoutPanelOpenTimesOutClosedAndALaterOpenStartsAfresh) {
  zebusb::SetAttachWait(200);
  bus_.Plug(0x1234, 0x0222);  // someone else's device is not the panel
  const auto start = Clock::now();
  EXPECT_EQ(ZEBUSB_OpenDevice(), ZEBUSB_STATUS_TIMEOUT);
  EXPECT_GE(Clock::now() - start, milliseconds(200));
  // The timed-out open has to undo its own init, otherwise the next open could not start the
  // backend a second time.
  EXPECT_EQ(bus_.Uninits(), 1);
  uint8_t buffer[16] = {};
  EXPECT_EQ(ZEBUSB_GetData(buffer, sizeof buffer), 0);

  auto* panel = OpenPanel();
  EXPECT_EQ(bus_.Inits(), 2);
  bus_.QueueInput(panel, {1, 2, 3});
  EXPECT_EQ(ZEBUSB_GetData(buffer, sizeof buffer), 3);
}

TEST_F(ZebusbTest, FailedStartGivesItsStatusAndNothingStaysOpen) {
  bus_.Plug();
  bus_.FailInit(ZEBUSB_STATUS_USB_UNAVAILABLE);
  EXPECT_EQ(ZEBUSB_OpenDevice(), ZEBUSB_STATUS_USB_UNAVAILABLE);
  // Zero clears the forced failure. The panel is still plugged, so this open succeeds only if the
  // failed one left nothing started.
  bus_.FailInit(0);
  EXPECT_EQ(ZEBUSB_OpenDevice(), ZEBUSB_STATUS_SUCCESS);
}

TEST_F(ZebusbTest, ShortWriteGivesTheBytesTheDeviceTook) {
  auto* panel = bus_.Plug();
  bus_.LimitWrites(panel, 5000);
  ASSERT_EQ(ZEBUSB_OpenDevice(), ZEBUSB_STATUS_SUCCESS);
  std::vector<uint8_t> block = Pattern(8192, 0);
  // A partial write is reported as a count: 8192 bytes asked, 5000 returned.
  EXPECT_EQ(ZEBUSB_SendData(block.data(), 8192), 5000);
}

TEST_F(ZebusbTest, TransfersRefusedWithoutDeviceBufferOrLength) {
  uint8_t buffer[8] = {};
  EXPECT_EQ(ZEBUSB_GetData(buffer, 8), 0);  // never opened
  EXPECT_EQ(ZEBUSB_SendData(buffer, 8), 0);

  auto* panel = OpenPanel();
  // With input waiting, a zero from the reads below comes from the refused arguments and not from
  // an empty queue.
  bus_.QueueInput(panel, {9, 9, 9});
  struct Case {
    unsigned char* buffer;
    int length;
  };
  for (const Case& c : {Case{nullptr, 8}, Case{buffer, 0}, Case{buffer, -1}}) {
    EXPECT_EQ(ZEBUSB_GetData(c.buffer, c.length), 0) << c.length;
    EXPECT_EQ(ZEBUSB_SendData(c.buffer, c.length), 0) << c.length;
  }
  EXPECT_TRUE(bus_.Output(panel).empty());

  ZEBUSB_CloseDevice();
  EXPECT_EQ(ZEBUSB_GetData(buffer, 8), 0);
  EXPECT_EQ(ZEBUSB_SendData(buffer, 8), 0);
}

TEST_F(ZebusbTest, TransferNeedsItsPipe) {
  // The top bit of a USB endpoint address marks the IN direction, so 0x81 can be read and 0x01
  // written. A missing OUT pipe does not fail the open; it only makes sends return 0.
  auto* panel = bus_.Plug(0x6471, 0x0222, {{0x81, 2, 512}, {0x01, 2, 512}});
  ASSERT_EQ(ZEBUSB_OpenDevice(), ZEBUSB_STATUS_SUCCESS);
  bus_.QueueInput(panel, {4});
  uint8_t byte = 0;
  EXPECT_EQ(ZEBUSB_SendData(&byte, 1), 0);  // OUT 0x01 is not the panel's 0x02
  EXPECT_EQ(ZEBUSB_GetData(&byte, 1), 1);
  EXPECT_EQ(byte, 4);
}

TEST_F(ZebusbTest, UnplugOfAnotherPanelLeavesTheOpenOneAndOfTheOpenOneEndsTransfers) {
  auto* first = bus_.Plug();
  auto* second = bus_.Plug();
  ASSERT_EQ(ZEBUSB_OpenDevice(), ZEBUSB_STATUS_SUCCESS);
  // Both attach notices must be handled before the unplug, so that the detach meets a session that
  // already knows its panel.
  ASSERT_TRUE(bus_.WaitDelivered(milliseconds(2000)));

  bus_.Unplug(second);
  ASSERT_TRUE(bus_.WaitDelivered(milliseconds(2000)));
  uint8_t byte = 0x42;
  EXPECT_EQ(ZEBUSB_SendData(&byte, 1), 1);
  EXPECT_EQ(bus_.Output(first), std::vector<uint8_t>{0x42});

  bus_.Unplug(first);
  // Detach notices arrive asynchronously; without this wait the read could start while the panel
  // still counts as open.
  ASSERT_TRUE(bus_.WaitDelivered(milliseconds(2000)));
  const auto start = Clock::now();
  EXPECT_EQ(ZEBUSB_GetData(&byte, 1), 0);
  // At once, not after the 30 s read time-out: halfway between the two.
  EXPECT_LT(Clock::now() - start, milliseconds(15000));
  EXPECT_EQ(ZEBUSB_SendData(&byte, 1), 0);
}

TEST_F(ZebusbTest, CloseAndReopen) {
  auto* panel = OpenPanel();
  ZEBUSB_CloseDevice();
  ZEBUSB_CloseDevice();  // closing a closed library does nothing
  EXPECT_EQ(bus_.Uninits(), 1);
  ASSERT_EQ(ZEBUSB_OpenDevice(), ZEBUSB_STATUS_SUCCESS);
  EXPECT_EQ(bus_.Inits(), 2);
  bus_.QueueInput(panel, {8, 9});
  uint8_t buffer[2] = {};
  EXPECT_EQ(ZEBUSB_GetData(buffer, 2), 2);
  EXPECT_EQ(buffer[1], 9);
}

TEST_F(ZebusbTest, ReadTimeOutCanBeShortenedAndIsKeptAcrossReopen) {
  // Set before any open, the value has to outlast two opens and a close. The call returns the
  // time-out now in force.
  EXPECT_EQ(ZEBUSB_SetTimeout(150), 150);
  bus_.Plug();
  ASSERT_EQ(ZEBUSB_OpenDevice(), ZEBUSB_STATUS_SUCCESS);
  ZEBUSB_CloseDevice();
  ASSERT_EQ(ZEBUSB_OpenDevice(), ZEBUSB_STATUS_SUCCESS);
  uint8_t byte = 0;
  const auto start = Clock::now();
  EXPECT_EQ(ZEBUSB_GetData(&byte, 1), 0);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, milliseconds(150));
  // Well below the 30000 ms default, so a reopen that fell back to the default would fail here.
  EXPECT_LT(waited, milliseconds(5000));

  struct Case {
    int asked;
    int inForce;
  };
  // Values from 1 to 30000 are kept; 30001, 0 and -5 all end up as 30000.
  for (const Case& c : {Case{1, 1}, Case{30000, 30000}, Case{30001, 30000}, Case{0, 30000},
                        Case{-5, 30000}}) {
    EXPECT_EQ(ZEBUSB_SetTimeout(c.asked), c.inForce) << c.asked;
  }
}

// A backend that announces a panel and takes it away again before the
// opener looks: the open must not report success with nothing open.
class ComeAndGoBackend : public zebusb::UsbBackend {
 public:
  // Both events fire on the opener's own thread before Init returns, so the session must not hold
  // a lock across Init that its event handlers also need.
  uint32_t Init(const zebusb::UsbMatch&, zebusb::UsbEvents* events) override {
    events->OnAttach(1, zebusb::UsbDeviceInfo{});
    events->OnDetach(1);
    return 0;
  }
  void Uninit() override { ++uninits; }
  bool GetDeviceInfo(zebusb::UsbHandle, zebusb::UsbDeviceInfo*) override { return false; }
  zebusb::TransferStatus Transfer(zebusb::UsbHandle, uint8_t, bool, uint8_t*, uint32_t, uint32_t,
                                  uint32_t*) override {
    return zebusb::TransferStatus::kFailed;
  }
  int uninits = 0;
};

TEST(UsbSessionTest, PanelGoneBeforeTheWaitEndsIsNoDevice) {
  auto backend = std::make_unique<ComeAndGoBackend>();
  // Taken before the move, because the session owns the backend afterwards. It stays valid below
  // only while the session keeps the backend after a failed open.
  ComeAndGoBackend* raw = backend.get();
  zebusb::UsbSession session(std::move(backend));
  EXPECT_EQ(session.Open(1000), ZEBUSB_STATUS_NO_DEVICE);
  EXPECT_EQ(raw->uninits, 1);
}

// The real USB layer of this machine, without a panel on it: an open ends
// with the time-out (or says USB cannot be used here), and the worker stops
// promptly each time so the library can be opened again. Both ways of
// noticing devices run: hot-plug notifications and polling the device list.
TEST(LibusbBackendTest, OpenWithoutPanelEndsCleanlyAndAgain) {
  // Hot-plug runs again after polling, so each way of noticing devices also has to start after the
  // other has stopped.
  for (const bool hotplug : {true, false, true}) {
    SCOPED_TRACE(hotplug);
    // The session is destroyed at the end of each turn, before the next one is built.
    zebusb::UsbSession session(std::make_unique<zebusb::LibusbBackend>(hotplug));
    const auto start = Clock::now();
    const int status = session.Open(300);
    EXPECT_TRUE(status == ZEBUSB_STATUS_TIMEOUT || status == ZEBUSB_STATUS_USB_UNAVAILABLE)
        << std::hex << status;
    EXPECT_LT(Clock::now() - start, milliseconds(3000));
    uint8_t byte = 0;
    EXPECT_EQ(session.Read(&byte, 1, 100), 0);
  }
}

}  // namespace
