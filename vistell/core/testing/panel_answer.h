// What a panel does with one request, as the driver's callers can tell: it
// answers (a status, two arguments and a payload), stays silent until the
// time-out, answers garbled, or the connection breaks. Test doubles of the panel driver are
// scripted in these terms, so they answer as the real driver does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vistell/core/driver_facade.h"

// Panel request numbers the driver sends.
namespace panel_request {
constexpr uint32_t kProjectSize = 17, kProjectCrc = 18, kWriteItem = 20, kPenDown = kTouchPenDown,
                   kPenMove = kTouchPenMove, kPenUp = kTouchPenUp,
                   kClock = 30, kCurve = 31, kImage = 32, kHistory = 33, kAlarmHistory = 34, kAlarmStates = 35, kLogin = 36,
                   kWindowPosition = 37, kInputText = 38, kPasswordNumbers = 40, kAuxKey = 41,
                   kSystemMessage = 42, kElementVisibility = 44, kDateTime = 45, kLcdSettings = 46,
                   kCalibrationStep = 47, kPasswordTexts = 56, kImageCompressed = 58, kPanelInfo = 64,
                   kElementImage = 65, kHistoryCurveEnable = 72, kHistoryCurveLimits = 73, kListPage = 82,
                   kAccountTable = 83, kLoginItems = 84, kLoginWindowPosition = 85, kLoginBlockA = 86,
                   kLoginSettings = 87, kLoginBlockB = 88, kAudioSettings = 89;
}  // namespace panel_request

struct PanelAnswer {
  // kSilent: nothing comes within the time-out (the connection stays);
  // kGarbled: a reply without the protocol's mark, after which the link
  // drops the connection, since it has lost the packet boundaries.
  enum class Kind { kAnswered, kSilent, kGarbled, kLost };
  Kind kind = Kind::kAnswered;
  uint32_t status = 0;
  uint32_t arg1 = 0;
  uint32_t arg2 = 0;
  // As the driver reads it: the password replies (56, 40) already
  // unscrambled, key bytes included.
  std::vector<uint8_t> payload;

  static PanelAnswer Silent() { return {Kind::kSilent, 0, 0, 0, {}}; }
  static PanelAnswer Garbled() { return {Kind::kGarbled, 0, 0, 0, {}}; }
  static PanelAnswer Lost() { return {Kind::kLost, 0, 0, 0, {}}; }
  static PanelAnswer Args(uint32_t arg1, uint32_t arg2 = 0) { return {Kind::kAnswered, 0, arg1, arg2, {}}; }
  static PanelAnswer Bytes(std::vector<uint8_t> payload) { return {Kind::kAnswered, 0, 0, 0, std::move(payload)}; }
};

// A payload as the panel compresses it: `lead` zero bytes, the 32-bit
// length of `plain`, then its zlib data.
std::vector<uint8_t> PanelCompressed(const std::vector<uint8_t>& plain, size_t lead = 0);

// One request as the panel receives it.
struct PanelRequest {
  uint32_t command = 0;
  uint32_t arg0 = 0, arg1 = 0, arg2 = 0;
  std::vector<uint8_t> payload;
};
