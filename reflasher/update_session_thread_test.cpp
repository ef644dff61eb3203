// Whole update sessions against fake panels over TCP on loopback, a
// pseudo-terminal and the USB double: what the panel receives is compared
// with images and headers built here from the protocol's description, and
// every fault ends with its own outcome.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <thread>

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/win_types.h"
#include "reflasher/testing/fake_panel.h"
#include "reflasher/update_session.h"
#include "reflasher/updater_constants.h"

namespace {

using session_text::kCaption;

// One message box exactly as ShowMessage received it, so a test can compare text, caption and type
// after the run.
struct Box {
  std::string text;
  std::string caption;
  unsigned type;
};

// Plays the user and doubles as a watchdog. The session calls it during Run: answers and password
// are scripted beforehand, boxes and progress are read afterwards, and onEvents lets a test act in
// the middle of a session.
class RecordingHost : public UpdateSessionHost {
 public:
  void SetProgress(int percent) override { progress.push_back(percent); }
  int ShowMessage(const std::string& text, const std::string& caption, unsigned type) override {
    boxes.push_back(Box{text, caption, type});
    // Scripted answers are used up in order. Once the queue is empty each box is answered with
    // IDOK, so a test queues only the answers that must differ.
    if (answers.empty()) return IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool AskPassword(std::string& text, const std::function<void()>& whileOpen) override {
    ++passwordAsks;
    // Runs once before the cancel check, so the session's work behind the open prompt happens for
    // a cancelled password as well. On cancel, text stays untouched.
    whileOpen();
    if (cancelPassword) return false;
    text = password;
    return true;
  }
  void ProcessEvents() override {
    // Comes before the watchdog's early return, so a scripted action still runs when no session is
    // watched or the watchdog has already fired.
    if (onEvents) onEvents();
    // A session that would run on for ever (a panel that refuses every
    // block, a Stop that does not stop) fails the test instead of hanging it.
    if (session == nullptr || ranOut) return;
    const bool late = platform::TickCount() - started > kSessionLimitMs;
    // An empty refusals function counts as no refusals. The comparison is strict: 20 refusals are
    // tolerated and the 21st stops the session.
    const bool refused = refusals && refusals() > kMostRefusals;
    if (!late && !refused) return;
    // Set before the failure is reported, because ProcessEvents may be called again while the
    // session winds down: one failure and one PostStop are enough.
    ranOut = true;
    ADD_FAILURE() << (late ? "the session ran too long" : "the panel refused block after block") << ": stopped";
    session->PostStop();
  }
  // Arms the watchdog. The clock starts here, when MakeSession creates the session, so time spent
  // starting a panel before Run counts towards the limit too.
  void Watch(CUpdateSessionDlg* watched) {
    session = watched;
    started = platform::TickCount();
  }
  static constexpr uint32_t kSessionLimitMs = 20000;
  static constexpr int kMostRefusals = 20;

  std::vector<Box> boxes;
  std::vector<int> progress;
  std::deque<int> answers;
  std::string password;
  bool cancelPassword = false;
  int passwordAsks = 0;
  std::function<void()> onEvents;
  // Borrowed from the test's unique_ptr. A test that runs several sessions replaces host_ first,
  // which clears this pointer until Watch sets the next one.
  CUpdateSessionDlg* session = nullptr;
  std::function<int()> refusals;  // how many blocks the panel refused
  uint32_t started = 0;
  bool ranOut = false;
};

// Answers the session's questions about USB devices: a reset succeeds and is counted, and disk
// decides whether the panel shows up as a USB disk.
class FakeUsb : public UsbPlatform {
 public:
  bool ResetPanelDevices() override {
    ++resets;
    return true;
  }
  bool FindPanelUsbDisk() override { return disk; }
  bool disk = false;
  int resets = 0;
};

// Repeatable pseudo-random bytes: the same n and seed give the same image. Seed 7, for example,
// first becomes 3429651764, and bits 16 to 23 of that give 108 as byte 0.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of a generator that wraps at 2^32 repeat after a few steps, so the byte is
    // taken from higher up.
    bytes[i] = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

uint32_t ZlibCrc(const std::vector<uint8_t>& bytes) {
  return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Low byte first: 0xB0000001 becomes 01 00 00 B0.
std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// Reads back what Le32 writes; at + 3 must lie inside bytes. Only the top byte needs the cast:
// shifted by 24 as a plain int it could reach the sign bit, while the lower three cannot.
uint32_t Le32At(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Picks both ends of a test: the link StartPanel gives the fake panel and the mode MakeSession
// gives the updater.
enum class Carrier { kTcp, kPty, kUsb };

// Becomes the suffix of the parameterised test names, which googletest limits to letters, digits
// and underscores.
const char* CarrierName(Carrier c) { return c == Carrier::kTcp ? "tcp" : c == Carrier::kPty ? "pty" : "usb"; }

constexpr uint32_t kModelB = 0xB0000001;  // kind 2: the 24-byte header
// The record of edge.img, whose transfer is one byte longer than a block of 8192.
constexpr uint32_t kModelEdge = 0xB0000002;
// No real port is opened: StartPanel maps this number to the pseudo-terminal's path, and TearDown
// clears the mapping.
constexpr int kComPort = 7;
// The helper's request limit in these tests: its transfers give up at 600 ms,
// so an older USB panel's eight silent handshake rounds take seconds, not
// minutes.
constexpr uint32_t kHelperAnswerMs = 1200;

// Builds a firmware package of three images for each test and offers the two halves of a session.
// StartPanel fills in the port, device path or helper pid, and MakeSession copies the port, so a
// TCP test starts the panel first or sets panelPort again afterwards.
class SessionTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::MakePrivateTempFolder("sessiontest");
    // The three images differ in seed and length, so a session that picks the wrong record cannot
    // pass the byte comparison.
    raw_ = Pattern(20000, 7);
    edgeRaw_ = Pattern(8161, 9);  // prepared: 8161 + 4 + 24 = 8189 bytes, a transfer of 8193
    older_ = Pattern(9000, 11);
    WriteFile(folder_ + "/main.img", raw_);
    WriteFile(folder_ + "/edge.img", edgeRaw_);
    WriteFile(folder_ + "/older.img", older_);
    // The single quotes keep each record one shell word. The tests rely on these fields: the
    // hexadecimal codes match kModelB and kModelEdge, the digits of 2.15 and 2.1 reappear in the
    // expected headers, and the record with code 0 is found by its name, 1230.
    const std::string command = platform::JoinPath(platform::ProgramFolder(), "fwpack") + " " + folder_ +
                                "/Firmware.bin 'B0000001,HMI-507,2.15,R1," + folder_ + "/main.img' 'B0000002,HMI-E,2.1,R1," +
                                folder_ + "/edge.img' '00000000,1230,1.5,R2," + folder_ + "/older.img'";
    // A fatal failure in SetUp skips the test body, so no session runs without a package.
    ASSERT_EQ(system(command.c_str()), 0);
    std::string message;
    ASSERT_TRUE(ParsePackageTail(folder_ + "/Firmware.bin", types_, &message));
    usbSocket_ = folder_ + "/usb.sock";
    // The helper is a process of its own and finds the fake panel's socket through the
    // environment, so this must be set before a session launches it. Overwriting replaces the path
    // left by the test before.
    setenv("ZEBUSB_DOUBLE_SOCKET", usbSocket_.c_str(), 1);
  }
  void TearDown() override {
    // The panel is stopped before its folder, which holds the USB socket, is removed. panel_ is
    // null in tests that start none or have already reset it.
    if (panel_) panel_->Stop();
    SetComDevicePath(kComPort, "");
    platform::RemoveTree(folder_);
  }

  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before fwpack reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }

  // The image as the package stores it: the bytes and their CRC, big-endian.
  static std::vector<uint8_t> Stored(std::vector<uint8_t> raw) {
    // Taken before the loop, which lengthens raw. A CRC of 0x11223344 would be appended as 11 22
    // 33 44.
    const uint32_t crc = ZlibCrc(raw);
    for (int shift = 24; shift >= 0; shift -= 8) raw.push_back(static_cast<uint8_t>(crc >> shift));
    return raw;
  }

  // What a kind-2 panel must receive: the 24-byte header and the stored image.
  static std::vector<uint8_t> PreparedKindTwo(const std::vector<uint8_t>& raw, uint32_t model, char d1, char d2,
                                              char major) {
    const std::vector<uint8_t> stored = Stored(raw);
    // Layout by offset: 4 holds d2, 6 to 9 the model, 10 d1, 12 major, 14 to 17 the header CRC and
    // 20 to 23 the length of the stored image. The digits are characters, so version 2.15 passes
    // '1', '5' and '2'.
    std::vector<uint8_t> header = {'F', 'W', 20, 0, static_cast<uint8_t>(d2), 0};
    for (uint8_t b : Le32(model)) header.push_back(b);
    header.insert(header.end(), {static_cast<uint8_t>(d1), 0, static_cast<uint8_t>(major), 0, 0, 0, 0, 0, 0, 0});
    // The length covers the image and its CRC but not the header: 20004 for the 20000 bytes of
    // raw_.
    for (uint8_t b : Le32(static_cast<uint32_t>(stored.size()))) header.push_back(b);
    // Computed over all 24 bytes while the CRC field is still zero, then written into that field.
    // It goes in low byte first, unlike the CRC behind the image.
    const uint32_t crc = ZlibCrc(header);
    for (int i = 0; i < 4; ++i) header[14 + i] = static_cast<uint8_t>(crc >> (8 * i));
    header.insert(header.end(), stored.begin(), stored.end());
    return header;
  }

  FakePanelConfig PanelFor(Carrier carrier) {
    FakePanelConfig config;
    config.modelCode = kModelB;
    if (carrier == Carrier::kPty) {
      config.blockSize = 4096;
      config.settleMs = 200;
      // The highest rate stands neither first nor last and 9600 appears twice, so a session that
      // simply took an end of the list would fail the line-rate check.
      config.rates = {9600, 57600, 19200, 9600, 4800};
    }
    return config;
  }

  // Makes the carrier, which also reports how to reach it, and starts the panel on it. config is
  // taken by value, so changes must be made before the call.
  void StartPanel(Carrier carrier, FakePanelConfig config) {
    std::unique_ptr<PanelCarrier> link;
    if (carrier == Carrier::kTcp) {
      link = MakeTcpCarrier(&tcpPort_);
    } else if (carrier == Carrier::kPty) {
      std::string path;
      link = MakePtyCarrier(&path);
      SetComDevicePath(kComPort, path);
    } else {
      // The carrier gets the address of helperPid_, through which a test later finds the helper
      // process.
      link = MakeUsbCarrier(usbSocket_, &helperPid_);
    }
    ASSERT_TRUE(link);
    panel_ = std::make_unique<FakePanel>(std::move(link), config);
    panel_->Start();
  }

  // Builds a session that borrows host_, types_ and usb_ from the fixture. It is not yet running,
  // so a test can still change flags, timings or the transport before Run.
  std::unique_ptr<CUpdateSessionDlg> MakeSession(Carrier carrier) {
    auto session = std::make_unique<CUpdateSessionDlg>(&host_);
    session->mode = carrier == Carrier::kTcp ? kModeEthernet : carrier == Carrier::kPty ? kModeCom : kModeUsb;
    // The loopback address as a number, most significant byte first.
    session->panelAddress = 0x7F000001;
    // Copied now: a panel started later gets a port this session does not know until the test sets
    // it again.
    session->panelPort = tcpPort_;
    session->comPort = kComPort;
    session->firmwareTypes = &types_;
    session->programFolder = folder_;
    session->helperPath = platform::JoinPath(platform::ProgramFolder(), "usb_double/Download");
    session->usb = &usb_;
    SessionTimings& t = session->timings;
    t.handshakePauseMs = 50;
    t.probePauseMs = 50;
    t.comRequestPauseMs = 100;
    t.comRatePauseMs = 100;
    t.passwordErrorPauseMs = 10;
    t.drainPauseMs = 5;
    // Below the watchdog's 20 seconds, so a panel that falls silent leads to the session's own
    // outcome before the watchdog steps in.
    t.replyLimitMs = 10000;
    t.usbReplyLimitMs = 3000;
    // The USB double keeps the library's 30 s transfer time-out: only the
    // helper's own setting, derived from this limit, shortens it.
    t.helper.answerMs = kHelperAnswerMs;
    t.helper.postMs = 3000;
    host_.Watch(session.get());
    // Looks at panel_ on each call, so it also works for a panel started after the session, and
    // counts 0 while there is none.
    host_.refusals = [this] { return panel_ ? panel_->Refusals() : 0; };
    return session;
  }

  std::string folder_;
  std::vector<uint8_t> raw_, edgeRaw_, older_;
  CFirmwareTypeArray types_;
  std::string usbSocket_;
  // Replaced when a TCP carrier is made; the other carriers leave it alone.
  uint16_t tcpPort_ = 1;
  // 0 means no helper has been reported, a positive value is its pid, and -1 marks one the test
  // killed itself, which keeps it from being signalled or probed again.
  std::atomic<pid_t> helperPid_{0};
  RecordingHost host_;
  FakeUsb usb_;
  // Declared last and so destroyed first, while helperPid_, whose address its carrier was given,
  // still exists.
  std::unique_ptr<FakePanel> panel_;
};

class UpdateOverCarrier : public SessionTest, public testing::WithParamInterface<Carrier> {};

// The complete successful update, run once per carrier. The panel's log is compared with an image
// built here, so the updater's own packing code is not used to check itself.
TEST_P(UpdateOverCarrier, PanelReceivesThePreparedImageByteForByte) {
  const Carrier carrier = GetParam();
  StartPanel(carrier, PanelFor(carrier));
  auto session = MakeSession(carrier);
  EXPECT_EQ(session->Run(), IDOK);
  EXPECT_EQ(session->Outcome(), SessionOutcome::kSucceeded);
  // Stopped before the log is read, so the panel has taken in all that the session wrote.
  panel_->Stop();
  const FakePanelLog log = panel_->Log();
  EXPECT_EQ(log.failure, "");
  EXPECT_TRUE(log.finished);
  // The streamed text is evaluated only when the check fails, which is when boxes[0] exists.
  EXPECT_TRUE(host_.boxes.empty()) << host_.boxes[0].text;

  const std::vector<uint8_t> prepared = PreparedKindTwo(raw_, kModelB, '1', '5', '2');
  // A four-byte length precedes the prepared image and is counted in the total: 20000 + 4 + 24 =
  // 20028, announced as 20032.
  EXPECT_EQ(log.announcedTotal, prepared.size() + 4);
  ASSERT_EQ(log.stream.size(), prepared.size() + 4);
  EXPECT_EQ(Le32At(log.stream, 0), prepared.size());
  EXPECT_TRUE(std::equal(prepared.begin(), prepared.end(), log.stream.begin() + 4));

  // The rate announcements: 9600 in the first request, 115200 in the second;
  // a serial line runs the transfer at the highest rate the panel offered.
  ASSERT_EQ(log.requests.size(), 2u);
  EXPECT_EQ(Le32At(log.requests[0], 10), 9600u);
  EXPECT_EQ(Le32At(log.requests[1], 10), 115200u);
  EXPECT_EQ(log.requests[0][31], 0x11);
  EXPECT_EQ(log.requests[1][31], 0x11 | 0x10);
  EXPECT_EQ(log.requests[1][33], 0x03);
  // The first request goes out before the updater knows the panel, so its model field is zero. The
  // second repeats the code that the panel reported.
  EXPECT_EQ(Le32At(log.requests[0], 23), 0u);
  EXPECT_EQ(Le32At(log.requests[1], 23), kModelB);
  // Bytes 14 to 22 are the password field, empty here because no password step was asked for. The
  // second request carries the text "panel" in the same place.
  EXPECT_EQ(std::vector<uint8_t>(log.requests[0].begin() + 14, log.requests[0].begin() + 23),
            std::vector<uint8_t>(9, 0));
  EXPECT_EQ(0, memcmp(log.requests[1].data() + 14, "panel", 5));
  if (carrier == Carrier::kPty) {
    // The requests travel at 9600 and only the transfer switches to 57600, although the second
    // request announces 115200.
    EXPECT_EQ(log.requestLineRates[0], 9600u);
    EXPECT_EQ(log.transferLineRate, 57600u);
  }
  ASSERT_FALSE(host_.progress.empty());
  EXPECT_EQ(host_.progress.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(Carriers, UpdateOverCarrier, testing::Values(Carrier::kTcp, Carrier::kPty, Carrier::kUsb),
                         [](const testing::TestParamInfo<Carrier>& info) { return CarrierName(info.param); });

// The counterpart of the ordinary USB update: when the panel is already visible as a disk, the
// session must leave the USB devices alone and still deliver the same image.
TEST_F(SessionTest, PanelAsUsbDiskIsUpdatedWithoutADeviceReset) {
  usb_.disk = true;
  StartPanel(Carrier::kUsb, PanelFor(Carrier::kUsb));
  auto session = MakeSession(Carrier::kUsb);
  EXPECT_EQ(session->Run(), IDOK);
  panel_->Stop();
  const FakePanelLog log = panel_->Log();
  EXPECT_TRUE(host_.boxes.empty()) << host_.boxes[0].text;
  EXPECT_TRUE(log.finished) << log.failure;
  EXPECT_EQ(usb_.resets, 0);
  const std::vector<uint8_t> prepared = PreparedKindTwo(raw_, kModelB, '1', '5', '2');
  ASSERT_EQ(log.stream.size(), prepared.size() + 4);
  EXPECT_TRUE(std::equal(prepared.begin(), prepared.end(), log.stream.begin() + 4));
}

TEST_F(SessionTest, TransferOfOneBlockPlusOneByteGoesInTwoBlocks) {
  FakePanelConfig config = PanelFor(Carrier::kTcp);
  config.modelCode = kModelEdge;
  StartPanel(Carrier::kTcp, config);
  auto session = MakeSession(Carrier::kTcp);
  EXPECT_EQ(session->Run(), IDOK);
  panel_->Stop();
  const FakePanelLog log = panel_->Log();
  EXPECT_EQ(log.announcedTotal, 8193u);
  // 8193 bytes split into a full block and a single byte, which catches a block count that is
  // rounded down.
  EXPECT_EQ(log.blockLengths, (std::vector<uint32_t>{8192, 1}));
  // Compared as a whole, so one SetProgress call more or fewer fails too.
  EXPECT_EQ(host_.progress, (std::vector<int>{0, 0, 0, 100}));
  // Version 2.1 has no second digit after the point, and the header then holds a zero byte there,
  // not the character '0'.
  const std::vector<uint8_t> prepared = PreparedKindTwo(edgeRaw_, kModelEdge, '1', 0, '2');
  ASSERT_EQ(log.stream.size(), prepared.size() + 4);
  EXPECT_TRUE(std::equal(prepared.begin(), prepared.end(), log.stream.begin() + 4));
}

TEST_F(SessionTest, InformationTextArrivesInPieces) {
  FakePanelConfig config = PanelFor(Carrier::kTcp);
  config.infoText.assign(300, 'x');
  // Every seventh character is changed (a, h, o, v, then c at position 28), so a piece lost,
  // repeated or out of place shows up in the comparison.
  for (size_t i = 0; i < 300; i += 7) config.infoText[i] = static_cast<char>('a' + i % 26);
  StartPanel(Carrier::kTcp, config);
  auto session = MakeSession(Carrier::kTcp);
  // Information without an update: the request then carries 0x02 instead of the 0x11 of an update.
  session->updateFlag = false;
  session->infoOption = true;
  // A null buffer asks for the size needed. That is 0 before any text has arrived and 301
  // afterwards, 300 characters and the terminator, while a real copy returns 300 without the
  // terminator.
  EXPECT_EQ(session->CopyInfoText(nullptr, 0), 0u);
  EXPECT_EQ(session->Run(), IDOK);
  EXPECT_EQ(session->Outcome(), SessionOutcome::kSucceeded);
  EXPECT_TRUE(panel_->Log().textAcknowledged);
  EXPECT_EQ(panel_->Log().requests[0][31], 0x02);
  EXPECT_EQ(session->CopyInfoText(nullptr, 0), 301u);
  char text[400] = {};
  EXPECT_EQ(session->CopyInfoText(text, sizeof text), 300u);
  EXPECT_EQ(std::string(text), config.infoText);
  EXPECT_EQ(session->GetModelKind(), 2);
}

TEST_F(SessionTest, PasswordStepSendsTheEncipheredPassword) {
  // The typed text is padded with zeros to the eight bytes of one DES block.
  const uint8_t typed[8] = {'s', 'e', 'c', 'r', 'e', 't', 0, 0};
  const std::vector<uint8_t> block = OpensslDesEncrypt(kPasswordDesKey, typed);
  // One DES block is eight bytes; any other size means the expected value could not be made and
  // the comparisons below would prove nothing.
  ASSERT_EQ(block.size(), 8u);
  FakePanelConfig config = PanelFor(Carrier::kTcp);
  config.acceptedPassword = block;
  StartPanel(Carrier::kTcp, config);
  auto session = MakeSession(Carrier::kTcp);
  session->passwordStepFlag = true;
  host_.password = "secret";
  EXPECT_EQ(session->Run(), IDOK);
  panel_->Stop();
  const FakePanelLog log = panel_->Log();
  EXPECT_TRUE(log.finished);
  ASSERT_FALSE(log.requests.empty());
  // With the password step the enciphered block already travels in the first request, and the
  // ninth byte of the field stays zero.
  EXPECT_EQ(std::vector<uint8_t>(log.requests[0].begin() + 14, log.requests[0].begin() + 22), block);
  EXPECT_EQ(log.requests[0][22], 0);
}

// The panel accepts only the block made with this other key, so a finished update shows that the
// session enciphered with its passwordKey member and not with the constant.
TEST_F(SessionTest, PasswordKeyIsASetting) {
  const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t typed[8] = {'s', 'e', 'c', 'r', 'e', 't', 0, 0};
  const std::vector<uint8_t> block = OpensslDesEncrypt(key, typed);
  ASSERT_EQ(block.size(), 8u);
  FakePanelConfig config = PanelFor(Carrier::kTcp);
  config.acceptedPassword = block;
  StartPanel(Carrier::kTcp, config);
  auto session = MakeSession(Carrier::kTcp);
  session->passwordStepFlag = true;
  std::copy(key, key + 8, session->passwordKey.begin());
  host_.password = "secret";
  EXPECT_EQ(session->Run(), IDOK);
  panel_->Stop();
  EXPECT_TRUE(panel_->Log().finished);
  EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(SessionTest, CancelledPasswordEndsBeforeAnythingIsSent) {
  StartPanel(Carrier::kTcp, PanelFor(Carrier::kTcp));
  auto session = MakeSession(Carrier::kTcp);
  session->passwordStepFlag = true;
  host_.cancelPassword = true;
  // Run returns IDOK for a cancelled password as well; only Outcome tells a stop from a success.
  EXPECT_EQ(session->Run(), IDOK);
  EXPECT_EQ(session->Outcome(), SessionOutcome::kStopped);
  EXPECT_TRUE(host_.boxes.empty());
  // No "$" arrived, so the password is asked for before the handshake begins.
  EXPECT_EQ(panel_->Log().dollars, 0);
}

// Runs over the serial line and USB only. Over TCP a panel that ignores "$" ends the session with
// kNoResponse, as the fault table checks.
class OlderPanel : public SessionTest, public testing::WithParamInterface<Carrier> {};

// The fallback path: "$" stays unanswered, the session turns to the command protocol, and then
// password, rate change, image and end code follow.
TEST_P(OlderPanel, CommandProtocolSendsTheStoredImage) {
  const Carrier carrier = GetParam();
  FakePanelConfig config;
  config.newer = false;
  config.usbProbe = carrier == Carrier::kUsb;
  config.sendRateValues = carrier == Carrier::kPty;
  config.blockSize = carrier == Carrier::kPty ? 4096 : 8192;
  config.settleMs = 200;
  StartPanel(carrier, config);
  auto session = MakeSession(carrier);
  host_.password = "abc";
  EXPECT_EQ(session->Run(), IDOK);
  EXPECT_EQ(session->Outcome(), SessionOutcome::kSucceeded);
  panel_->Stop();
  const FakePanelLog log = panel_->Log();
  EXPECT_EQ(log.failure, "");
  EXPECT_TRUE(log.finished);
  EXPECT_TRUE(host_.boxes.empty()) << host_.boxes[0].text;
  // All eight handshake rounds are spent before the older protocol is tried.
  EXPECT_EQ(log.dollars, 8);

  const uint8_t typed[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
  ASSERT_EQ(log.passwords.size(), 1u);
  EXPECT_EQ(log.passwords[0], OpensslDesEncrypt(kPasswordDesKey, typed));
  EXPECT_TRUE(log.sawBaud);
  // Serial: the highest of 9600, 38400, 19200; USB: the fixed value 1000.
  const std::vector<uint8_t> code = carrier == Carrier::kPty ? std::vector<uint8_t>{0x08, 0x00, 0x96, 0x00}
                                                             : std::vector<uint8_t>{0x08, 0xE8, 0x03, 0x00};
  EXPECT_EQ(log.rateCode, code);
  EXPECT_EQ(log.afterRateCode, 0x20u);
  if (carrier == Carrier::kPty) {
    EXPECT_EQ(log.transferLineRate, 38400u);
  }
  // The key 0x12 0x30 names the record "1230", whose image goes as stored.
  const std::vector<uint8_t> stored = Stored(older_);
  // The older protocol has neither the 24-byte header nor the leading length: 9000 + 4 = 9004
  // bytes are announced and sent.
  EXPECT_EQ(log.announcedTotal, stored.size());
  EXPECT_EQ(log.stream, stored);
  EXPECT_TRUE(log.sawEndCode);
}

INSTANTIATE_TEST_SUITE_P(Carriers, OlderPanel, testing::Values(Carrier::kPty, Carrier::kUsb),
                         [](const testing::TestParamInfo<Carrier>& info) { return CarrierName(info.param); });

// One row per fault: what the panel (or the user) does, and how the session
// must end.
struct Fault {
  const char* name;
  Carrier carrier;
  // Called after MakeSession and before StartPanel, so it can change the panel's configuration,
  // the host and the session, and its changes take effect before Run.
  std::function<void(FakePanelConfig&, RecordingHost&, CUpdateSessionDlg&)> arrange;
  // What Run returns. In this table IDCANCEL marks a panel that never answered; a failure after
  // contact still returns IDOK.
  int result;
  const char* message;  // null: no message
  // May be empty, in which case the panel's log is not examined.
  std::function<void(const FakePanelLog&)> check;
  // Last and with a default, so rows that end in failure can leave it out.
  SessionOutcome outcome = SessionOutcome::kFailed;
};

class FaultTable : public SessionTest {};

TEST_F(FaultTable, EachFaultEndsWithItsOutcome) {
  const std::vector<Fault> faults = {
      {"bad information CRC", Carrier::kTcp, [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg&) {
         // Only one request is expected: damaged information must end the session before the
         // update is requested.
         c.badInfoCrc = true;
       }, IDOK, session_text::kCrcError, [](const FakePanelLog& log) { EXPECT_EQ(log.requests.size(), 1u); }},
      {"refusal", Carrier::kTcp, [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg&) { c.refuse = true; },
       IDOK, session_text::kStoppedByPanel, nullptr},
      {"wrong password, packet protocol", Carrier::kTcp,
       [](FakePanelConfig& c, RecordingHost& h, CUpdateSessionDlg& s) {
         // A block that the enciphered "wrong" does not match. The packet protocol offers no
         // retry, so a single request is logged.
         c.acceptedPassword = std::vector<uint8_t>(8, 0x42);
         s.passwordStepFlag = true;
         h.password = "wrong";
       },
       IDOK, session_text::kPasswordError, [](const FakePanelLog& log) { EXPECT_EQ(log.requests.size(), 1u); }},
      {"wrong password, command protocol, cancelled", Carrier::kPty,
       [](FakePanelConfig& c, RecordingHost& h, CUpdateSessionDlg&) {
         c.newer = false;
         c.rejectPasswordOnce = true;
         h.password = "abc";
         // Declining the retry ends the session before the rate change, as the check on sawBaud
         // shows.
         h.answers = {IDCANCEL};
       },
       IDOK, session_text::kPasswordErrorRetry,
       [](const FakePanelLog& log) {
         EXPECT_EQ(log.passwords.size(), 1u);
         EXPECT_FALSE(log.sawBaud);
       }},
      {"wrong password, command protocol, retried", Carrier::kPty,
       [](FakePanelConfig& c, RecordingHost& h, CUpdateSessionDlg&) {
         c.newer = false;
         c.rejectPasswordOnce = true;
         c.settleMs = 200;
         h.password = "abc";
         // The panel rejects only the first password, so retrying with the same text succeeds. A
         // message is expected here even though the session ends well.
         h.answers = {IDRETRY};
       },
       IDOK, session_text::kPasswordErrorRetry,
       [](const FakePanelLog& log) {
         EXPECT_EQ(log.passwords.size(), 2u);
         EXPECT_TRUE(log.finished);
       },
       SessionOutcome::kSucceeded},
      {"STOP", Carrier::kTcp, [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg&) { c.stopAtBlock = 1; },
       IDOK, nullptr, [](const FakePanelLog& log) { EXPECT_FALSE(log.finished); }},
      {"ACKCTRL", Carrier::kTcp, [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg&) { c.askControl = true; },
       IDOK, nullptr,
       [](const FakePanelLog& log) {
         EXPECT_TRUE(log.sawControlZero);
         EXPECT_TRUE(log.finished);
       },
       SessionOutcome::kSucceeded},
      {"NAK resend", Carrier::kUsb, [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg&) { c.nakBlock = 1; },
       IDOK, nullptr,
       [](const FakePanelLog& log) {
         EXPECT_TRUE(log.finished);
         ASSERT_GE(log.blockLengths.size(), 3u);
         // Without a resend the lengths would be 8192, 8192 and 3648, and these two entries would
         // differ. A full block sent twice makes them equal.
         EXPECT_EQ(log.blockLengths[1], log.blockLengths[2]);
       },
       SessionOutcome::kSucceeded},
      {"silent panel", Carrier::kTcp,
       [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg& s) {
         c.silentAfterHandshake = true;
         // A short countdown lets the session give up within the 15 seconds that the loop below
         // allows.
         s.timings.countdownTicks = 10;
       },
       IDOK, session_text::kEthernetDisconnect, nullptr},
      {"silent panel on the serial line", Carrier::kPty,
       [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg& s) {
         c.silentAfterHandshake = true;
         s.timings.countdownTicks = 10;
       },
       IDOK, session_text::kComDisconnect, nullptr},
      {"no answer to the handshake", Carrier::kTcp,
       [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg&) { c.newer = false; }, IDCANCEL,
       session_text::kNoResponse, [](const FakePanelLog& log) { EXPECT_EQ(log.dollars, 8); }},
      {"no answer to the handshake or the probe over USB", Carrier::kUsb,
       [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg& s) {
         // usbProbe is not set, so the panel ignores the USB probe as well as "$".
         c.newer = false;
         // The panel never sends a byte, so no read can miss an answer by
         // giving up early: eleven silent reads need not take 600 ms each.
         s.timings.helper.transferMs = 100;
       },
       IDCANCEL,
       session_text::kNoResponse, nullptr},
      {"information text stalls half-way", Carrier::kTcp,
       [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg& s) {
         c.infoText.assign(300, 't');
         // 100 of the 300 characters arrive. The session acknowledges the text, then fails without
         // a message when infoReplyLimitMs runs out.
         c.infoStallAt = 100;
         s.updateFlag = false;
         s.infoOption = true;
         s.timings.infoReplyLimitMs = 1000;
       },
       IDOK, nullptr, [](const FakePanelLog& log) { EXPECT_TRUE(log.textAcknowledged); }},
      {"panel closes the connection mid-transfer", Carrier::kTcp,
       [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg& s) {
         c.hangUpAtBlock = 1;
         // Longer than both the watchdog and the loop's 15 seconds: the row passes only if the
         // session notices the closed connection itself instead of waiting for a reply limit.
         s.timings.replyLimitMs = 60000;
       },
       IDOK, session_text::kEthernetDisconnect, [](const FakePanelLog& log) { EXPECT_FALSE(log.finished); }},
      {"next block written to a closed connection", Carrier::kTcp,
       [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg& s) {
         // Here the link closes after a block rather than at one, so the session meets the closure
         // when it goes on to the next block.
         c.hangUpAfterBlock = 0;
         s.timings.replyLimitMs = 60000;
       },
       IDOK, session_text::kEthernetDisconnect, nullptr},
      {"serial line hangs up mid-transfer", Carrier::kPty,
       [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg& s) {
         c.hangUpAtBlock = 1;
         s.timings.replyLimitMs = 60000;
       },
       IDOK, session_text::kComDisconnect, [](const FakePanelLog& log) { EXPECT_FALSE(log.finished); }},
      {"serial device gone before the next block", Carrier::kPty,
       [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg& s) {
         // The serial form of the same case: the device is gone when the next block is due.
         c.hangUpAfterBlock = 0;
         s.timings.replyLimitMs = 60000;
       },
       IDOK, session_text::kComDisconnect, nullptr},
      {"USB answer later than the helper's request limit", Carrier::kUsb,
       [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg& s) {
         c.lateBlock = 1;
         // 1200 + 800 = 2000 ms, so the helper's request runs out while the panel is still about
         // to answer. The session must go on waiting and must not send the block again.
         c.lateMs = kHelperAnswerMs + 800;
         // Only the helper's limit is passed: the session's own leaves room
         // for a loaded machine.
         s.timings.usbReplyLimitMs = 60000;
       },
       IDOK, nullptr,
       [](const FakePanelLog& log) {
         EXPECT_TRUE(log.finished) << log.failure;
         EXPECT_EQ(log.blockLengths.size(), 3u);  // no block sent twice, none skipped
       },
       SessionOutcome::kSucceeded},
      {"USB panel gone mid-transfer", Carrier::kUsb,
       [](FakePanelConfig& c, RecordingHost&, CUpdateSessionDlg& s) {
         c.hangUpAtBlock = 1;
         // Nothing comes after the hang-up: the reply limit ends the session
         // the same way after two silent reads as after five.
         s.timings.usbReplyLimitMs = 1000;
       },
       IDOK, nullptr,
       [](const FakePanelLog& log) { EXPECT_FALSE(log.finished); }},
      {"stop by the user", Carrier::kTcp,
       [](FakePanelConfig& c, RecordingHost& h, CUpdateSessionDlg& s) {
         // Keeps the session waiting for an answer, so that Stop arrives in the middle of a wait.
         c.silentAfterHandshake = true;
         const uint32_t start = platform::TickCount();
         h.onEvents = [start, &s] {
           // Once 500 ms have passed this is posted at every further event round until Run
           // returns, so PostStop has to bear repeated calls.
           if (platform::TickCount() - start > 500) s.PostStop();
         };
       },
       IDOK, nullptr, nullptr, SessionOutcome::kStopped},
      {"killed helper", Carrier::kUsb,
       [this](FakePanelConfig& c, RecordingHost& h, CUpdateSessionDlg&) {
         c.silentAfterHandshake = true;
         h.onEvents = [this] {
           const pid_t pid = helperPid_.load();
           // Waits until the panel has logged a request, so the helper is killed while it is in
           // use and not during start-up.
           if (pid > 0 && !panel_->Log().requests.empty()) {
             kill(pid, SIGKILL);
             // Keeps later event rounds from signalling the pid again and makes the loop skip its
             // final probe.
             helperPid_.store(-1);
           }
         };
       },
       IDOK, session_text::kUsbDisconnect, nullptr},
  };

  // All rows share one fixture, so each must undo what the last one left. A failed ASSERT in this
  // body ends the whole table, while one inside a check lambda leaves only that lambda.
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Before MakeSession, which installs the watchdog on it. This also drops the last row's
    // onEvents, which may refer to a session already destroyed.
    host_ = RecordingHost();
    helperPid_.store(0);
    FakePanelConfig config = PanelFor(fault.carrier);
    auto session = MakeSession(fault.carrier);
    fault.arrange(config, host_, *session);
    StartPanel(fault.carrier, config);
    // The session was made before its panel because arrange needs it, so the port it copied may be
    // an old one.
    session->panelPort = tcpPort_;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session->Run(), fault.result);
    // Tighter than the watchdog's 20 seconds, so a session that ends too slowly on its own is
    // reported as well.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(session->Outcome(), fault.outcome);
    // A row may show a message and still succeed, as the retried password does; the failure text
    // is compared only for failures.
    if (fault.outcome == SessionOutcome::kFailed && fault.message) {
      EXPECT_EQ(session->FailureText(), fault.message);
    }
    panel_->Stop();
    if (fault.message) {
      ASSERT_EQ(host_.boxes.size(), 1u);
      EXPECT_EQ(host_.boxes[0].text, fault.message);
      EXPECT_EQ(host_.boxes[0].caption, kCaption);
    } else {
      EXPECT_TRUE(host_.boxes.empty()) << host_.boxes[0].text;
    }
    if (fault.check) fault.check(panel_->Log());
    // Destroyed before the probe below, so that the session has finished with its helper by then.
    session.reset();
    // Nothing is left behind: the helper has ended and was reaped.
    if (helperPid_.load() > 0) {
      // Signal 0 delivers nothing and only asks whether the process exists. An ended process that
      // nobody has reaped still exists, so a failing call shows that it was reaped too.
      EXPECT_NE(kill(helperPid_.load(), 0), 0);
    }
    // Removed now, because StartPanel makes the next carrier before it replaces panel_, and the
    // USB carrier uses the same socket path again.
    panel_.reset();
  }
}

// The panel's Ethernet link, counting what the session writes once the user
// pressed Stop; it can also damage every block it carries, as a line that
// makes the panel refuse each one.
class WatchedLink : public CExternalEthIO {
 public:
  // Counts first and then passes the write on, so anything sent after Stop shows even if the panel
  // would ignore it.
  int WriteRaw(const void* buffer, uint32_t length) override {
    if (stopped) ++writesAfterStop;
    // Blocks go out in chunks of 1024 bytes; a changed byte in each makes
    // every block fail its CRC.
    if (damageBlocks && length == 1024) {
      // Damages a copy: the session's own buffer stays intact for the resend, and inverting all
      // bits guarantees that the byte differs.
      std::vector<uint8_t> damaged(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + length);
      damaged[0] ^= 0xFF;
      return CExternalEthIO::WriteRaw(damaged.data(), length);
    }
    return CExternalEthIO::WriteRaw(buffer, length);
  }
  int ReadRaw(void* buffer, uint32_t capacity) override {
    const int got = CExternalEthIO::ReadRaw(buffer, capacity);
    // Counts reads that begin with NAK. The length test comes first, so short or failed reads are
    // not compared.
    if (got >= 3 && memcmp(buffer, "NAK", 3) == 0) ++refusals;
    return got;
  }
  bool damageBlocks = false;
  bool stopped = false;
  int writesAfterStop = 0;
  int refusals = 0;
};

// Stop pressed while the handshake pauses between two "$", and just as the
// panel refuses a block once more (its resend already asked for): the session
// ends at once and sends the panel nothing more.
TEST_F(SessionTest, StopEndsTheSessionAtOnceAndSendsNothingMore) {
  const struct {
    const char* name;
    bool olderPanel;    // the panel does not answer "$"
    bool damageBlocks;  // the panel refuses every block
    std::function<bool(const WatchedLink&, const FakePanelLog&)> stopNow;
  } cases[] = {
      {"between two handshake rounds", true, false,
       [](const WatchedLink&, const FakePanelLog& log) { return log.dollars >= 2; }},
      {"as a block is refused once more", false, true,
       [](const WatchedLink& link, const FakePanelLog&) { return link.refusals >= 5; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = RecordingHost();
    FakePanelConfig config = PanelFor(Carrier::kTcp);
    config.newer = !c.olderPanel;
    StartPanel(Carrier::kTcp, config);
    auto session = MakeSession(Carrier::kTcp);
    session->panelPort = tcpPort_;
    // A long pause gives Stop room to fall between two rounds. With two "$" logged, further rounds
    // are still due and would show up as writes.
    session->timings.handshakePauseMs = 500;
    WatchedLink* link = nullptr;
    // The session owns the transport; link only looks at it and is valid until session.reset(), so
    // the checks on link come before that.
    session->makeTransport = [&link, &c] {
      auto made = std::make_unique<WatchedLink>();
      made->damageBlocks = c.damageBlocks;
      link = made.get();
      return made;
    };
    uint32_t stoppedAt = 0;
    host_.onEvents = [&] {
      // Does nothing before the transport exists, after Stop has been pressed, or while the case's
      // moment has not come. Five refusals are well below the watchdog's 20, so it does not
      // interfere.
      if (link == nullptr || link->stopped || !c.stopNow(*link, panel_->Log())) return;
      // Set before PostStop, so a write made by PostStop itself would be counted too.
      link->stopped = true;
      stoppedAt = platform::TickCount();
      session->PostStop();
    };
    EXPECT_EQ(session->Run(), IDOK);
    const uint32_t ended = platform::TickCount();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->stopped) << "the moment to press Stop never came";
    // An unsigned difference stays right even if the tick counter wraps between the two readings.
    EXPECT_LT(ended - stoppedAt, 1000u);
    EXPECT_EQ(link->writesAfterStop, 0);
    EXPECT_EQ(session->Outcome(), SessionOutcome::kStopped);
    EXPECT_TRUE(host_.boxes.empty());
    session.reset();
    panel_->Stop();
    EXPECT_FALSE(panel_->Log().finished);
    panel_.reset();
  }
}

// Over a serial line the updater pauses after it sends the transfer total,
// and between the steps of an older panel's rate change: a Stop pressed in
// such a pause sends the panel nothing more (no first block, no rate tail).
TEST_F(SessionTest, StopInASerialPauseSendsNothingMore) {
  const struct {
    const char* name;
    bool newer;
    // Recognises the pause by what the panel has already received: the total, or the four bytes of
    // the rate code with nothing sent after them yet.
    std::function<bool(const FakePanelLog&)> inThePause;
  } cases[] = {
      {"after the transfer total", true, [](const FakePanelLog& log) { return log.announcedTotal != 0; }},
      {"inside the rate change", false, [](const FakePanelLog& log) { return log.rateCode.size() == 4; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = RecordingHost();
    FakePanelConfig config = PanelFor(Carrier::kPty);
    config.newer = c.newer;
    StartPanel(Carrier::kPty, config);
    auto session = MakeSession(Carrier::kPty);
    // Long enough for a loaded machine's panel thread to log what it read
    // before the pause ends, which the Stop waits out.
    session->timings.comRequestPauseMs = 5000;
    session->timings.comRatePauseMs = 5000;
    bool stopped = false;
    size_t bytesAtStop = 0;
    host_.onEvents = [&] {
      if (stopped) return;
      const FakePanelLog log = panel_->Log();
      if (!c.inThePause(log)) return;
      stopped = true;
      // Taken from the same copy of the log that showed the pause, so no byte can slip in between
      // the condition and the count.
      bytesAtStop = log.bytesReceived;
      session->PostStop();
    };
    EXPECT_EQ(session->Run(), IDOK);
    ASSERT_TRUE(stopped) << "the pause never came";
    // The session has ended, so all it wrote is on the line; the panel
    // stops only once it has read the line empty.
    panel_->Stop();
    const FakePanelLog log = panel_->Log();
    // Equality is the actual test: one byte written after Stop, on either path, makes the counts
    // differ.
    EXPECT_EQ(log.bytesReceived, bytesAtStop);
    EXPECT_TRUE(log.blockLengths.empty());
    EXPECT_EQ(session->Outcome(), SessionOutcome::kStopped);
    session.reset();
    panel_.reset();
  }
}

TEST_F(SessionTest, EthernetThatCannotConnectIsCancelled) {
  uint16_t closedPort = 0;
  { auto probe = MakeTcpCarrier(&closedPort); }  // bound, then closed again
  auto session = MakeSession(Carrier::kTcp);
  // Replaces the port that MakeSession copied. The probe's carrier was destroyed at its closing
  // brace, so the port was free a moment ago and nothing should be listening on it.
  session->panelPort = closedPort;
  // No connection was made, so Run returns IDCANCEL, as it does for a panel that never answers.
  EXPECT_EQ(session->Run(), IDCANCEL);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, session_text::kEthernetFailed);
  EXPECT_EQ(host_.boxes[0].type, MB_OK);
}

TEST_F(SessionTest, OlderPanelInformationSessionEndsAtOnce) {
  FakePanelConfig config;
  config.newer = false;
  StartPanel(Carrier::kPty, config);
  auto session = MakeSession(Carrier::kPty);
  // An older panel has no information text to give, so without an update the session ends with
  // IDOK, no text and no message.
  session->updateFlag = false;
  EXPECT_EQ(session->Run(), IDOK);
  EXPECT_EQ(session->CopyInfoText(nullptr, 0), 0u);
  EXPECT_TRUE(host_.boxes.empty());
}

}  // namespace
