// The built-in answers of the simulated panel, one per request.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/mutex.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/panel_sim_curves.h"
#include "tools/panelsim/panel_sim_lists.h"

namespace panelsim {

namespace {

// Turns one decoded request from a viewer into the answer sent back. Respond holds the panel's
// lock while it checks the login, then looks for an answer in a fixed order: canned replies, the
// settings windows, the password table, and last its own switch. Touches take a similar path,
// offered to one window after another until one accepts them. The helpers above it build payloads
// from plain values: test pictures, BMP files, compressed blocks, clock bytes and scrambled
// password tables. RenderedLocked joins the alarm display to the moving background and relies on
// its caller for the lock.
constexpr uint32_t kStatusRefused = 1;
constexpr int kMaxSide = 1024;
constexpr size_t kAccountTable = 25864;
constexpr size_t kLoginBlock = 408;

// A gradient of 16-bit pixels for a w x h rectangle.
std::vector<uint8_t> Picture(int w, int h) {
  // Sides are kept within 1 to 1024, so the divisions below never meet zero and a buffer stays at
  // or under 2 MiB.
  w = std::clamp(w, 1, kMaxSide);
  h = std::clamp(h, 1, kMaxSide);
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 2);
  // Red grows with x in the top five bits and green with y in the middle six; blue stays 0.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) platform::StoreU16LE(&pixels[(static_cast<size_t>(y) * w + x) * 2], static_cast<uint16_t>((x * 31 / w) << 11 | (y * 63 / h) << 5));
  return pixels;
}

// The panel's own rendering of a screen rectangle for requests 58 and 32:
// stripes that wander to the right as time goes on, as a picture record
// (12-byte header, 16-bit rows) or, on CE-series panels, a BMP file.
uint16_t StripeColour(int x, int y, uint32_t phase) {
  // Each stripe is 12 pixels wide and leans by one pixel for every two rows. With phase 0 on row
  // 0, x 0 to 11 gives 0x041F and x 12 to 23 gives 0xFD20.
  return ((x + y / 2 + static_cast<int>(phase)) / 12) % 2 ? 0xFD20 : 0x041F;
}

template <typename ColourAt>
std::vector<uint8_t> RenderedRectangle(int x0, int y0, int x1, int y1, bool bmp, ColourAt colourAt) {
  // The corners are inclusive, so x0 = 10 and x1 = 19 make a width of 10. Corners given in reverse
  // order end up as a single pixel after the clamp.
  const int w = std::clamp(x1 - x0 + 1, 1, kMaxSide), h = std::clamp(y1 - y0 + 1, 1, kMaxSide);
  platform::ByteWriter out;
  if (!bmp) {
    // The sizes go out big-endian but the pixels little-endian. Two sizes, the depth byte and
    // seven zeros add up to the 12 header bytes.
    out.U16BE(static_cast<uint16_t>(w));
    out.U16BE(static_cast<uint16_t>(h));
    out.U8(16);
    for (int i = 0; i < 7; ++i) out.U8(0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.U16LE(colourAt(x0 + x, y0 + y));
    return out.Release();
  }
  // A bottom-up BMP of 16-bit pixels with the RGB565 bit-field masks.
  const uint32_t stride = (static_cast<uint32_t>(w) * 2 + 3) & ~3u;
  out.U8('B');
  out.U8('M');
  // The pixels start at byte 66: 14 bytes of file header, 40 of info header and 12 for the three
  // masks. The same number is the data offset written two fields on, so the two must change
  // together.
  out.U32LE(66 + stride * static_cast<uint32_t>(h));
  out.U32LE(0);
  out.U32LE(66);
  out.U32LE(40);
  out.U32LE(static_cast<uint32_t>(w));
  out.U32LE(static_cast<uint32_t>(h));
  out.U16LE(1);
  out.U16LE(16);
  // Compression type 3 says that bit-field masks follow the info header; without it 16-bit pixels
  // would be read as 5-5-5.
  out.U32LE(3);
  out.U32LE(stride * static_cast<uint32_t>(h));
  for (int i = 0; i < 4; ++i) out.U32LE(0);
  for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) out.U32LE(mask);
  // A positive height in the header means the last row is stored first.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) out.U16LE(colourAt(x0 + x, y0 + y));
    for (uint32_t pad = static_cast<uint32_t>(w) * 2; pad < stride; ++pad) out.U8(0);
  }
  return out.Release();
}

// "32-bit length, zlib data", with `lead` bytes in front.
std::vector<uint8_t> Compressed(const std::vector<uint8_t>& data, size_t lead) {
  // compressBound gives the worst-case size, so the buffer cannot be too small. compress then
  // replaces size with the bytes really written, and the resize cuts off the rest.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(lead + 4 + size, 0);
  platform::StoreU32LE(out.data() + lead, static_cast<uint32_t>(data.size()));
  compress(out.data() + lead + 4, &size, data.data(), static_cast<uLong>(data.size()));
  out.resize(lead + 4 + size);
  return out;
}

// The clock the displays read: the panel's, which the date window's Save moved.
std::vector<uint8_t> DateTimeBytes(size_t length, int64_t clockOffset) {
  const std::tm t = PanelClock(clockOffset);
  platform::ByteWriter out;
  // Seven 16-bit values make 14 bytes. Month and year are shifted because std::tm counts months
  // from 0 and years from 1900. A longer requested length is filled with zeros.
  for (int v : {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon + 1, t.tm_wday, t.tm_year + 1900})
    out.U16LE(static_cast<uint16_t>(v));
  std::vector<uint8_t> bytes = out.Release();
  bytes.resize(length, 0);
  return bytes;
}

std::vector<uint8_t> PasswordTexts(Codec codec, const std::array<std::string, 8>& passwords) {
  // Four zero bytes come first, then eight slots of nine bytes. At most eight characters are
  // copied, so the ninth byte stays 0 as a terminator; the text at index 2 starts at byte 4 + 18 =
  // 22. Scrambling comes last because it covers the whole table, leading bytes included.
  std::vector<uint8_t> table(4 + 72, 0);
  for (size_t i = 0; i < 8; ++i) std::memcpy(table.data() + 4 + 9 * i, passwords[i].data(), std::min<size_t>(passwords[i].size(), 8));
  Scramble(codec, table.data(), table.size(), 1);
  return table;
}

}  // namespace

std::vector<uint8_t> PanelSim::RenderedLocked(int x0, int y0, int x1, int y1) {
  const bool ce = (modelCode_ & 0xCE000000u) == 0xCE000000u;
  // The time is read once, so the stripes and the alarm display in one picture belong to the same
  // moment. The stripe phase advances by one every 100 ms.
  const uint32_t now = platform::TickCount();
  const uint32_t phase = now / 100;
  const auto stripes = [phase](int x, int y) { return StripeColour(x, y, phase); };
  if (!projectActions_) return RenderedRectangle(x0, y0, x1, y1, ce, stripes);
  // The alarms as they stand now, as the panel's alarm requests see them.
  const PanelStamp stamp = StampNow();
  log_.FollowAlarms(registers_, stamp.packed, stamp.year);
  const AlarmCanvas alarm = alarmDisplays_.Draw(project_, open_, log_, x0, y0, y1, now);
  if (alarm.pixels.empty()) return RenderedRectangle(x0, y0, x1, y1, ce, stripes);
  // The lambda gets panel coordinates, not offsets in the picture, so alarm pixels and stripes
  // line up whichever rectangle is asked for.
  return RenderedRectangle(x0, y0, x1, y1, ce,
                           [&](int x, int y) { return alarm.Covers(x, y) ? alarm.At(x, y) : stripes(x, y); });
}

PanelSim::Answer PanelSim::Respond(int32_t connection, const RpcPacketHeader& header,
                                   const std::vector<uint8_t>& payload) {
  const uint32_t command = header.command;
  // Login is handled before the lock is taken here and before the login check, which it could not
  // pass yet.
  if (command == kCmdLogin) return RespondLogin(connection, payload);
  Answer a;
  platform::UniqueLock hold(mutex_);
  // Apart from the login itself, only the close notice is answered on a connection that has not
  // logged in.
  if (command != kCmdCloseNotice && !connectionStates_[connection].loggedIn) {
    a.status = kStatusRefused;
    return a;
  }
  // A canned reply wins over the built-in ones, but not over the login check. With times = 2 it
  // serves two requests and is then erased; with times = 0 it stays. The fields are copied out
  // first because erasing invalidates the iterator.
  auto canned = canned_.find(command);
  if (canned != canned_.end()) {
    a.status = canned->second.status;
    a.arg1 = canned->second.arg1;
    a.arg2 = canned->second.arg2;
    a.payload = canned->second.payload;
    if (canned->second.times > 0 && --canned->second.times == 0) canned_.erase(canned);
    return a;
  }
  if (AnswerSettingsLocked(command, &a)) return a;
  if (AnswerCeTableLocked(command, &a)) return a;
  switch (command) {
    case kCmdWindowPosition: {
      // A title drag of the mirror ended: the panel moves its sub-screen
      // window there, and the next poll moves the mirror.
      platform::ByteReader in(payload);
      const uint16_t number = in.U16LE();
      in.U8();
      const auto left = static_cast<int32_t>(in.U32LE()), top = static_cast<int32_t>(in.U32LE());
      // The first open screen is skipped, so only windows above it can be moved. The size test
      // comes first because begin() + 1 is not valid on an empty list.
      const bool shown = open_.size() > 1 && std::find(open_.begin() + 1, open_.end(), number) != open_.end();
      for (SimScreen& s : screens_) {
        // A payload that is too short or a window that is not shown changes nothing, yet the
        // request is not refused.
        if (!in.ok() || !shown || s.number != number) continue;
        s.rect[0] = left;
        s.rect[1] = top;
      }
      break;
    }
    case kCmdCloseNotice:
    case kCmdCommand43:
    case kCmdLoginWindowPosition:
      break;
    case kCmdAuxKey:
      // The key number is argument 1, as the viewer sends it.
      if (projectActions_) PressAuxKeyLocked(header.arg1);
      break;
    case kCmdPenDown:
    case kCmdPenMove:
    case kCmdPenUp:
      // Acted on before the answer goes out, so the next poll shows it.
      if (ActOnKeypadLocked(command, static_cast<int32_t>(header.arg1), static_cast<int32_t>(header.arg2))) break;
      if (ActOnSettingsWindowLocked(command, static_cast<int32_t>(header.arg1), static_cast<int32_t>(header.arg2)))
        break;
      if (ActOnCeLoginLocked(command, static_cast<int32_t>(header.arg1), static_cast<int32_t>(header.arg2))) break;
      if (ActOnCeTableLocked(command, static_cast<int32_t>(header.arg1), static_cast<int32_t>(header.arg2))) break;
      if (projectActions_)
        ActOnPenLocked(command, header.arg0, static_cast<int32_t>(header.arg1), static_cast<int32_t>(header.arg2));
      break;
    case kCmdProjectSize:
      a.arg1 = static_cast<uint32_t>(config_.project.size());
      break;
    case kCmdProjectCrc:
      a.arg1 = static_cast<uint32_t>(crc32(0, config_.project.data(), static_cast<uInt>(config_.project.size())));
      break;
    case kCmdProjectPiece:
      return RespondPiece(config_.project, header.arg1, header.arg2);
    case kCmdBankSize:
      a.arg1 = static_cast<uint32_t>(config_.bank.size());
      break;
    case kCmdBankPiece:
      return RespondPiece(config_.bank, header.arg1, header.arg2);
    case kCmdModelCode:
      a.arg1 = modelCode_;
      break;
    case kCmdPanelInfo:
      a.arg1 = config_.panelInfo;
      a.arg2 = config_.firmware;
      break;
    case kCmdWriteItem:
      // WriteItem and BuildScreenData run without the lock, so nothing guarded by it may be used
      // after this point in either case.
      hold.unlock();
      WriteItem(payload);
      break;
    case kCmdScreenData:
      hold.unlock();
      a.payload = BuildScreenData();
      break;
    case kCmdLoginItems:
      a.payload = loginItems_;
      break;
    case kCmdRemoteLock:
      a.arg1 = remoteLock_;
      break;
    case kCmdClock:
      a.payload = DateTimeBytes(14, settings_.clockOffset);
      break;
    case kCmdImage:
    case kCmdImageCompressed: {
      // Each argument packs x in its low half and y in its high half: 0x00500010 is x 16, y 80.
      // The signed 16-bit casts keep coordinates left of or above the panel negative.
      std::vector<uint8_t> picture =
          RenderedLocked(static_cast<int16_t>(header.arg1 & 0xFFFF), static_cast<int16_t>(header.arg1 >> 16),
                         static_cast<int16_t>(header.arg2 & 0xFFFF), static_cast<int16_t>(header.arg2 >> 16));
      a.payload = command == kCmdImage ? picture : Compressed(picture, 0);
      break;
    }
    case kCmdElementImage: {
      platform::ByteReader in(payload);
      uint32_t a0 = in.U32LE(), a1 = in.U32LE();
      // The payload holds two packed corners, both inclusive. 0x0010000A and 0x001F0027 give a
      // width of 39 - 10 + 1 = 30 and a height of 31 - 16 + 1 = 16. A payload that is too short
      // gives a single pixel.
      int w = in.ok() ? static_cast<int>(a1 & 0xFFFF) - static_cast<int>(a0 & 0xFFFF) + 1 : 1;
      int h = in.ok() ? static_cast<int>(a1 >> 16) - static_cast<int>(a0 >> 16) + 1 : 1;
      const PanelElement* curve = CurveElementLocked(static_cast<uint16_t>(header.arg1), header.arg2);
      a.payload = curve ? Compressed(RenderedCurveBand(w, curve->rect.bottom - curve->rect.top + 1,
                                                       static_cast<int>(a0 >> 16), static_cast<int>(a1 >> 16),
                                                       CurvePhase() / 16),
                                     0)
                        : Compressed(Picture(w, h), 0);
      break;
    }
    case kCmdHistory:
      // A buffer of the project's [History] with the samples taken so far, or
      // made-up records without one.
      if (!log_.History(payload, &a.payload)) a.payload = HistoryRecords(payload, CurvePhase(), project_.historyWords);
      break;
    case kCmdAlarmHistory:
    case kCmdAlarmStates: {
      const PanelStamp now = StampNow();
      // The log must catch up with the registers before it is read, or the answer would miss
      // alarms that changed since the last request.
      log_.FollowAlarms(registers_, now.packed, now.year);
      uint32_t count = 0;
      a.payload = command == kCmdAlarmStates ? log_.States(header.arg1, header.arg2, &count)
                                             : log_.Events(header.arg1, header.arg2, &count);
      a.arg2 = count;
      break;
    }
    case kCmdInputText:
      a.payload.assign(keypad_.text.begin(), keypad_.text.end());
      // Argument 1 carries the selected entry for the password table only; other keypads report 0.
      a.arg1 = keypad_.kind == SimKeypad::kPasswordTable ? static_cast<uint32_t>(keypad_.selected) : 0;
      break;
    case kCmdPasswordTexts:
      a.payload = PasswordTexts(config_.codec, passwords_);
      break;
    case kCmdPasswordNumbers: {
      a.payload.assign(36, 0);
      // After four leading bytes come eight numbers, 1111, 2222 and so on up to 8888, then the
      // whole block is scrambled like the password texts.
      for (int i = 0; i < 8; ++i) platform::StoreU32LE(a.payload.data() + 4 + 4 * i, 1111u * (i + 1));
      Scramble(config_.codec, a.payload.data(), a.payload.size(), 1);
      break;
    }
    case kCmdSystemMessage:
      a.payload.assign(12, 0);  // box type 0, two empty texts carrying 0
      break;
    case kCmdElementVisibility:
      break;
    case kCmdCurve:
      a.payload = CurveRecords(project_, CurvePhase());
      break;
    case kCmdHistoryCurveEnable:
      // Two bytes, then every curve shown.
      a.payload.assign(2 + 16, 1);
      a.payload[0] = a.payload[1] = 0;
      break;
    case kCmdHistoryCurveLimits:
      a.payload.assign(8, 0);
      platform::StoreU32LE(a.payload.data(), 20);
      platform::StoreU32LE(a.payload.data() + 4, 80);
      break;
    case kCmdListPage:
      if (const PanelElement* e = FindPanelElement(project_, static_cast<uint16_t>(header.arg1), header.arg2))
        a.payload = ListPageOf(*e, platform::TickCount());
      // An unknown element or an empty page still gets eight zero bytes, so the payload is never
      // empty.
      if (a.payload.empty()) a.payload.assign(8, 0);
      break;
    case kCmdAccountTable:
      a.payload = Compressed(std::vector<uint8_t>(kAccountTable, 0), 1);
      break;
    case kCmdLoginBlockA:
    case kCmdLoginBlockB:
      a.payload.assign(kLoginBlock, 0);
      break;
    case kCmdLoginSettings:
      a.payload.assign(8, 0);
      a.payload[0] = 1;
      break;
    default:
      // A request that nothing above has answered is refused with the same status as one sent
      // before login.
      a.status = kStatusRefused;
      break;
  }
  return a;
}

}  // namespace panelsim
