// The command protocol of older panels: "UPL ", the enciphered password, a
// rate request and rate code, the image size, the image in CRC-checked
// blocks, and the end code, each step after one 7-byte "ACK" of the panel.
#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/win_types.h"
#include "reflasher/des.h"
#include "reflasher/update_session.h"

using namespace session_text;

namespace {
constexpr int kReplySize = 7;
constexpr uint32_t kEndCode = 255;
constexpr uint32_t kUsbRateValue = 1000;
constexpr char kCommandWord[] = "UPL ";

void PutU32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

// Zeros are stripped digit by digit, not byte by byte: 12 30 00 00 gives "123" and then "1230".
// Because trailing zero bytes vanish, two bytes from a serial reply and four from a USB reply give
// the same key, "1234", for 12 34.
std::string CUpdateSessionDlg::BytesToHexText(const uint8_t* bytes, size_t count) {
  std::string text;
  char two[3];
  for (size_t i = 0; i < count; ++i) {
    snprintf(two, sizeof two, "%02x", bytes[i]);
    text += two;
  }
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (text.size() < 4) text += '0';
  return text;
}

void CUpdateSessionDlg::SetPhase(int phase) {
  // The USB tick reads commandPhase_ and the serial side is told through the port, so both change
  // together. In phase 2 a reply answers an image block, otherwise a step.
  commandPhase_ = phase;
  port_.SetPhase(phase);
}

void CUpdateSessionDlg::StartCommandSession() {
  protocolFlag_.store(false);
  countdown_ = timings.countdownTicks;
  countdownStopped_ = false;
  // An information session has nothing to ask an older panel: it ends at
  // once, without text, instead of waiting for ever.
  if (!updateFlag) {
    Succeed();
    EndSession(1);
    return;
  }
  std::string text;
  const bool usbMode = mode == kModeUsb;
  uint32_t lastStatus = 0;
  auto keepAlive = [&] {
    if (usbMode && platform::TickCount() - lastStatus >= timings.statusPeriodMs) {
      lastStatus = platform::TickCount();
      transport_->QueryStatus();
    }
  };
  if (!host_->AskPassword(text, keepAlive)) {
    Stopped();
    EndSession(1);
    return;
  }
  // Clearing first pads a short password with zeros, and copying at most 8 of the 9 bytes leaves
  // the last one zero: "abc" becomes 61 62 63 and six zeros.
  memset(password_, 0, sizeof password_);
  memcpy(password_, text.data(), std::min<size_t>(text.size(), 8));

  if (mode == kModeUsb) {
    if (transport_->WriteRaw(kCommandWord, 4) == 0) {
      EndSession(1);
      Message(kUsbWriteFailed, MB_ICONERROR);
      return;
    }
    blockSize_ = 8192;
  } else {
    if (!port_.QueueWrite(kCommandWord, 4)) {
      EndSession(1);
      Message(kComWriteFailed, MB_ICONERROR);
      return;
    }
    blockSize_ = 4096;
  }
  blockBuffer_.assign(blockSize_ + 4, 0);
  SetTimer(1, timings.tickMs);
  protocolTimer_ = 1;
}

// One reply over USB per tick of timer 1.
void CUpdateSessionDlg::CommandTickUsb() {
  // The offered rates are not parsed over USB. The tick after a rate-count reply reads nothing and
  // posts the fixed value 1000 in their place, so if the count led to step 2, this leads to step
  // 3.
  if (commandPhase_ == 0 && pendingRateCount_ != 0) {
    pendingRateCount_ = 0;
    Post(kNextStep, kUsbRateValue);
    return;
  }
  uint8_t reply[1024];
  const int got = transport_->Read(reply, sizeof reply);
  if (got < 0) {
    KillTimer(1);
    protocolTimer_ = 0;
    EndSession(1);
    Message(DisconnectText(), MB_ICONERROR);
    return;
  }
  // Any other count, 0 included, changes nothing, and the next tick reads again. "ACK?" is neither
  // ack nor nak below and is passed over too.
  if (got != kReplySize) return;
  const bool ack = memcmp(reply, "ACK", 3) == 0 && reply[3] != '?';
  const bool nak = memcmp(reply, "NAK", 3) == 0;
  if (commandPhase_ == 2) {
    if (ack) Post(kSendCommandBlock, 1);
    if (nak) Post(kSendCommandBlock, 0);
    return;
  }
  if (ack) {
    // Byte 4 tells what byte 3 means: 1 marks a count of rates, 2 a plain value. Any other nonzero
    // pair is part of a model key, whose image must be loaded before the steps go on, because step
    // 4 sends its size.
    const uint8_t b3 = reply[3], b4 = reply[4];
    uint32_t value = 0;
    if (b3 != 0 && b4 == 1) {
      value = b3;
      pendingRateCount_ = b3;
    } else if (b4 == 2) {
      value = b3;
    } else if (b3 != 0 && b4 != 0 && commandSteps_.load()) {
      const uint8_t key[4] = {b3, b4, reply[5], 0};
      if (!LoadCommandImage(BytesToHexText(key, 4))) {
        KillTimer(1);
        protocolTimer_ = 0;
        PutU32(reply, kEndCode);
        transport_->Write(reply, 4);
        commandSteps_.store(false);
        EndSession(1);
        Message(kImageFailed, MB_ICONERROR);
        return;
      }
    }
    OnNextStep(value);
  } else if (nak && commandSteps_.load()) {
    Post(kPasswordErrorEvent, 0);
  }
}

bool CUpdateSessionDlg::LoadCommandImage(const std::string& key) {
  commandImage_.clear();
  return LoadFirmwareImage(key, commandImage_) == 1;
}

// The serial reply parser, on the port's monitor thread: it only posts
// events, so the session may stop and reopen the port from any of them.
void CUpdateSessionDlg::ParseCommandByte(uint8_t byte, int phase) {
  // After a rate count of n the next 4n bytes are rates, low byte first: 80 25 00 00 is 9600 and
  // 00 C2 01 00 is 115200, so 115200 is posted for these two. With no list pending the byte
  // belongs to a 7-byte reply.
  if (phase != 2 && comRatePosition_ < comRates_.size() * 4) {
    const size_t at = comRatePosition_++;
    comRates_[at / 4] |= static_cast<uint32_t>(byte) << (8 * (at % 4));
    if (comRatePosition_ == comRates_.size() * 4) {
      const uint32_t highest = *std::max_element(comRates_.begin(), comRates_.end());
      comRates_.clear();
      comRatePosition_ = 0;
      Post(kNextStep, highest);
    }
    return;
  }
  comReply_[comReplyCount_++] = byte;
  if (comReplyCount_ < kReplySize) return;
  comReplyCount_ = 0;
  const bool ack = memcmp(comReply_, "ACK", 3) == 0;
  if (phase == 2) {
    Post(kSendCommandBlock, ack ? 1 : 0);
    return;
  }
  if (!ack) {
    if (commandSteps_.load()) Post(kPasswordErrorEvent, 0);
    return;
  }
  const uint8_t b3 = comReply_[3], b4 = comReply_[4];
  uint32_t value = comReply_[6];
  if (b3 != 0 && b4 == 1) {
    comRates_.assign(b3, 0);
    comRatePosition_ = 0;
    value = b3;
  } else if (b4 == 2) {
    value = b3;
  } else if (b3 != 0 && b4 != 0 && commandSteps_.load()) {
    const uint8_t key[2] = {b3, b4};
    // Loading is left to the session's thread, which also reads commandImage_. The next step is
    // taken from OnModelKey, once the image is there.
    Post(kModelKeyEvent, value, BytesToHexText(key, 2));
    return;
  }
  Post(kNextStep, value);
}

void CUpdateSessionDlg::OnModelKey(const std::string& key, uint32_t value) {
  if (!LoadCommandImage(key)) {
    Message(kImageFailed, MB_ICONERROR);
    EndSession(1);
    return;
  }
  OnNextStep(value);
}

// One message of a step: queued on the serial line, or over USB as a raw
// write or a block write. Results are not checked: the panel's reply (or its
// silence) decides what happens next.
void CUpdateSessionDlg::SendCommand(const void* data, uint32_t length, bool asBlock) {
  if (mode == kModeCom) {
    port_.QueueWrite(data, length);
  } else if (asBlock) {
    transport_->WriteBlock(data, length);
  } else {
    transport_->WriteRaw(data, length);
  }
}

// Each call moves one step on; value counts only in step 3, as the rate. The panel's replies drive
// steps 1 to 5, and step 6 comes from OnSendCommandBlock after the last block.
void CUpdateSessionDlg::OnNextStep(uint32_t value) {
  ++step_;
  countdownStopped_ = true;
  if (!commandSteps_.load() || ended_) return;
  uint8_t word[4];
  switch (step_) {
    case 1: {
      SetPhase(0);
      uint8_t block[8];
      EncipherPassword(password_, block);
      SendCommand(block, 8, false);
      break;
    }
    case 2:
      SendCommand("BAUD", 4, false);
      break;
    case 3: {
      // The rate sits above a low byte of 8: 115200 goes out as 08 00 C2 01, the USB value 1000 as
      // 08 E8 03 00.
      PutU32(word, (value << 8) | 8);
      uint8_t tail[4];
      PutU32(tail, 0x20);
      if (mode == kModeCom) {
        // The rate word has to leave at the old speed and the tail at the new one. The pause
        // before Open gives the queued word time to go out.
        port_.QueueWrite(word, 4);
        Sleep(timings.comRatePauseMs);
        // A Stop during a pause of the rate change sends nothing more.
        if (stop_.load()) return;
        if (!port_.Open(this, comPort, value, 'E', 8, 1, 0x89)) {
          EndSession(1);
          Message(kComOpenFailed, MB_ICONERROR);
          return;
        }
        port_.StartMonitoring();
        Sleep(timings.comRatePauseMs);
        if (stop_.load()) return;
        port_.QueueWrite(tail, 4);
      } else {
        transport_->WriteBlock(word, 4);
        transport_->WriteBlock(tail, 4);
      }
      break;
    }
    case 4:
      PutU32(word, static_cast<uint32_t>(commandImage_.size()));
      SendCommand(word, 4, true);
      break;
    case 5:
      bytesLeft_ = static_cast<uint32_t>(commandImage_.size());
      blockOffset_ = 0;
      bytesSent_ = 0;
      // Phase 2 is set before the first block goes out, so that its answer is read as a block
      // answer and not as a step.
      SetPhase(2);
      OnSendCommandBlock(1);
      break;
    case 6:
      step_ = 0;
      PutU32(word, kEndCode);
      SendCommand(word, 4, true);
      Succeed();
      EndSession(1);
      break;
    default:
      break;
  }
}

void CUpdateSessionDlg::OnSendCommandBlock(int64_t param) {
  if (ended_) return;
  uint32_t length;
  // False means that the last block was acknowledged or that the image is empty; step 6 then sends
  // the end code and ends the session.
  if (!CutBlock(param, static_cast<uint32_t>(commandImage_.size()), length)) {
    OnNextStep(0);
    host_->SetProgress(100);
    return;
  }
  SendBlock(commandImage_, length);
}

void CUpdateSessionDlg::OnPasswordError() {
  SetPhase(0);
  Sleep(timings.passwordErrorPauseMs);
  if (host_->ShowMessage(kPasswordErrorRetry, kCaption, MB_RETRYCANCEL | MB_ICONERROR) != IDRETRY) {
    outcome_ = SessionOutcome::kFailed;
    failureText_ = kPasswordErrorRetry;
    EndSession(1);
    return;
  }
  host_->SetProgress(0);
  std::string text;
  if (!host_->AskPassword(text, [] {})) {
    Stopped();
    EndSession(1);
    return;
  }
  // Back to step 0 before the command word goes out again: the ACK to it then leads to step 1,
  // which enciphers the new password.
  step_ = 0;
  memset(password_, 0, sizeof password_);
  memcpy(password_, text.data(), std::min<size_t>(text.size(), 8));
  if (mode == kModeCom) {
    port_.QueueWrite(kCommandWord, 4);
    Sleep(timings.comRatePauseMs);
  } else {
    transport_->WriteRaw(kCommandWord, 4);
  }
}
