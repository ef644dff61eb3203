// The panel protocol's 32-byte packet header and its wire encoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/core/driver_facade.h"
#include "vistell/core/link_state.h"
#include "vistell/core/reply_buffer.h"

constexpr uint32_t kRpcMagic = 0x4E584D51;  // "QMXN" on the wire
constexpr size_t kRpcHeaderSize = 32;
// Largest payload accepted from the other side. The biggest real ones are
// compressed screen images; above this is a broken stream, not data.
constexpr uint32_t kRpcMaxPayload = 16u * 1024 * 1024;

// Command numbers.
enum RpcCommand : uint32_t {
  kCmdCloseNotice = 16,
  kCmdProjectSize = 17,
  kCmdProjectCrc = 18,
  kCmdProjectPiece = 19,
  kCmdWriteItem = 20,
  kCmdScreenData = 22,
  kCmdPenDown = kTouchPenDown,
  kCmdPenMove = kTouchPenMove,
  kCmdPenUp = kTouchPenUp,
  kCmdClock = 30,
  kCmdCurve = 31,
  kCmdImage = 32,
  kCmdHistory = 33,
  kCmdAlarmHistory = 34,
  kCmdAlarmStates = 35,
  kCmdLogin = 36,
  kCmdWindowPosition = 37,
  kCmdInputText = 38,
  kCmdPasswordNumbers = 40,
  kCmdAuxKey = 41,
  kCmdSystemMessage = 42,
  kCmdCommand43 = 43,
  kCmdElementVisibility = 44,
  kCmdDateTime = 45,
  kCmdLcdSettings = 46,
  kCmdCalibrationStep = 47,
  kCmdBankSize = 48,
  kCmdBankPiece = 50,
  kCmdModelCode = 51,
  kCmdPasswordTexts = 56,
  kCmdImageCompressed = 58,
  kCmdPanelInfo = 64,
  kCmdElementImage = 65,
  kCmdRemoteLock = 66,
  kCmdHistoryCurveEnable = 72,
  kCmdHistoryCurveLimits = 73,
  kCmdListPage = 82,
  kCmdAccountTable = 83,
  kCmdLoginItems = 84,
  kCmdLoginWindowPosition = 85,
  kCmdLoginBlockA = 86,
  kCmdLoginSettings = 87,
  kCmdLoginBlockB = 88,
  kCmdAudioSettings = 89,
};

// Whether a request's failure may cost the link. The optional questions the
// elements and windows ask (the clock, element visibility, date and time, LCD
// and audio settings, calibration step, element image, history-curve enable and
// limits, list page) may fail or go unanswered for ever: the session goes on
// without their answers, and nothing of them counts towards a lost link.
bool RequestMayLoseLink(uint32_t command);
// Whether a request does something on the panel (a key press, a window's
// position) rather than ask it: it goes each time, as often as it is made.
bool RequestActs(uint32_t command);
// How the session's link state counts the request: the poll, another
// request that may lose the link, or an optional question.
LinkRequest LinkRequestOf(uint32_t command);

struct RpcPacketHeader {
  uint32_t magic = kRpcMagic;
  uint32_t sequence = 0;
  uint32_t reserved = 0;
  uint32_t command = 0;
  uint32_t arg0 = 0;  // in a reply: the status, 0 = done
  uint32_t arg1 = 0;
  uint32_t arg2 = 0;
  uint32_t length = 0;  // payload bytes after the header
};

void EncodeRpcHeader(const RpcPacketHeader& header, uint8_t out[kRpcHeaderSize]);
RpcPacketHeader DecodeRpcHeader(const uint8_t in[kRpcHeaderSize]);
// A header with the magic and command set, everything else 0.
RpcPacketHeader MakeRpcHeader(uint32_t command, uint32_t arg0 = 0, uint32_t arg1 = 0, uint32_t arg2 = 0,
                              uint32_t length = 0);
