// The newer panels' packet protocol: request, information packet, second
// request, then the firmware in CRC-checked blocks or the information text.
#include <algorithm>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/win_types.h"
#include "reflasher/update_session.h"

using namespace session_text;

namespace {
constexpr int kInfoPacketSize = 59;
constexpr int kReplySize = 7;
constexpr uint16_t kInfoBodyMax = 50;
constexpr uint32_t kFirstRate = 9600;
constexpr uint32_t kSecondRate = 115200;
}  // namespace

// The layout is "HMI", the body length 34, the body, and a CRC over the body alone: 3 + 2 + 34 + 4
// = 43 bytes. The body has the same fields as the information packet read by ParseInfoPacket, with
// a rate count of 1 and that one rate.
std::vector<uint8_t> CUpdateSessionDlg::BuildRequestPacket(uint32_t rate, const uint8_t* password9, uint32_t modelCode,
                                                           const uint8_t options[8]) {
  platform::ByteWriter w;
  w.Bytes("HMI");
  w.U16LE(30 + 4);
  w.U32LE(0);
  w.U8(1);
  w.U32LE(rate);
  if (password9) {
    w.Bytes(password9, 9);
  } else {
    w.Zeros(9);
  }
  w.U32LE(modelCode);
  w.U16LE(0);
  w.U16LE(0);
  w.Bytes(options, 8);
  std::vector<uint8_t> packet = w.Release();
  const uint32_t crc = CCrc32().Compute(packet.data() + 5, packet.size() - 5);
  for (int i = 0; i < 4; ++i) packet.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return packet;
}

void CUpdateSessionDlg::StartPacketSession() {
  countdown_ = timings.countdownTicks;
  countdownStopped_ = false;
  expected_ = kInfoPacketSize;
  uint8_t options[8] = {};
  const uint8_t* password = nullptr;
  if (updateFlag) {
    // Bit 0x01 of the first option byte stands for an update and 0x02 for the information text;
    // HandleReply tests the same bits in the options the panel sends back.
    options[0] = 0x11;
    if (passwordStepFlag) password = password_;
    blockSize_ = mode == kModeCom ? 4096 : 8192;
  } else {
    if (infoOption) options[0] = 0x02;
    if (mode != kModeCom) KillTimer(2);
  }
  const std::vector<uint8_t> request = BuildRequestPacket(kFirstRate, password, 0, options);
  bool sent = SendToPanel(request.data(), static_cast<uint32_t>(request.size()));
  if (sent && mode == kModeCom) Sleep(timings.comRequestPauseMs);
  if (!sent) {
    EndSession(1);
    if (updateFlag) Message(WriteFailedText(), MB_ICONERROR);
    return;
  }
  SetTimer(4, timings.tickMs);
  protocolTimer_ = 4;
}

int CUpdateSessionDlg::PollReply() {
  // Waits inside HandleReply can run further events, which may come back here; the nested call
  // reads nothing and reports no failure.
  if (replyBusy_) return 1;
  replyBusy_ = true;
  replyTaken_ = false;
  const int result = HandleReply();
  replyBusy_ = false;
  // A reply was handled: the next one is awaited at once, not a tick later.
  if (result != 0 && replyTaken_ && !ended_) Post(kReplyEvent, 0);
  return result;
}

// Returns 0 when the session cannot go on. Some failures have called EndSession and shown their
// message by then; "STOP", a text gone silent and a negative result of ReceiveReply return 0
// without that and leave the ending to the caller.
int CUpdateSessionDlg::HandleReply() {
  std::vector<uint8_t> reply(8192, 0);
  const int got = ReceiveReply(reply.data(), expected_);
  if (got < 0) return 0;
  if (ended_) return 1;
  replyTaken_ = got > 0;
  if (collecting_ && expected_ < 0) {
    // The text has the same limit as any reply: a panel that goes silent
    // half-way does not keep the session waiting.
    if (got > 0) {
      infoSince_ = platform::TickCount();
    } else if (platform::TickCount() - infoSince_ > ReplyLimitMs()) {
      return 0;
    }
  }

  if (got == kInfoPacketSize && memcmp(reply.data(), "HMI", 3) == 0) {
    countdownStopped_ = true;
    const uint16_t length = static_cast<uint16_t>(reply[3] | reply[4] << 8);
    const uint32_t stored = platform::ByteReader(reply.data() + 55, 4).U32LE();
    // The CRC lies at offset 55, behind the largest body (5 + 50), even when the body is shorter.
    // The length is tested first, since a 16-bit length from the panel could otherwise take
    // Compute past the 8192-byte buffer.
    if (length > kInfoBodyMax || crc_.Compute(reply.data() + 5, length) != stored) {
      EndSession(1);
      Message(kCrcError, MB_ICONERROR);
      return 0;
    }
    expected_ = kReplySize;
    std::vector<uint8_t> body(reply.begin() + 5, reply.begin() + 5 + length);
    return ParseInfoPacket(body.data(), body.size());
  }

  const bool update = (options_[0] & 0x01) != 0;
  const bool info = (options_[0] & 0x02) != 0;
  if (got == kReplySize) {
    const uint8_t* r = reply.data();
    // The named replies are tested before the bare "ACK" at the end of the chain, which would
    // match those that begin with "ACK" and read their last four bytes as a text length.
    if (memcmp(r, "ACKBAUD", 7) == 0) {
      if (update && !StartFirmwareTransfer()) return 0;
    } else if (memcmp(r, "ACKQMX", 6) == 0 || memcmp(r, "ACKCTRL", 7) == 0) {
      // A total of 0 is announced, and with transfer_ empty OnSendPacketBlock returns at once, so
      // no block follows.
      transferTotal_ = 0;
      transfer_.clear();
      const uint8_t zero[4] = {};
      const bool ok = mode == kModeCom ? port_.QueueWrite(zero, 4) : transport_->WriteBlock(zero, 4) != 0;
      if (!ok) {
        EndSession(1);
        Message(mode == kModeCom ? kComOpenFailed : WriteFailedText(), MB_ICONERROR);
        return 0;
      }
      return 1;
    } else if (memcmp(r, "ACKPRN", 6) == 0) {
      // For an update this reply alone means success; the ACK to the last block merely brings the
      // progress to 100.
      if (protocolTimer_) KillTimer(protocolTimer_);
      protocolTimer_ = 0;
      Succeed();
      EndSession(1);
      return 1;
    } else if (memcmp(r, "ACK\0\0\0\0", 7) == 0) {
      Post(kSendPacketBlock, 1);
      return 1;
    } else if (memcmp(r, "NAK\0\0\0\0", 7) == 0) {
      Post(kSendPacketBlock, 0);
      return 1;
    } else if (memcmp(r, "STOP\0\0\0", 7) == 0) {
      panelSaidStop_ = true;
      return 0;
    } else if (info && memcmp(r, "ACK", 3) == 0) {
      collecting_ = true;
      expected_ = -1;
      infoSince_ = platform::TickCount();
      return CollectInfoReply(r, kReplySize, true) != 0 ? 1 : 0;
    }
  }
  if (!update && collecting_ && info && got > 0) {
    return CollectInfoReply(reply.data(), static_cast<uint32_t>(got), false) != 0 ? 1 : 0;
  }
  return 1;
}

int CUpdateSessionDlg::ParseInfoPacket(const uint8_t* body, size_t length) {
  platform::ByteReader in(body, length);
  in.U32LE();
  const uint8_t rateCount = in.U8();
  // The count comes from the panel: the rates must lie inside the body.
  if (!in.Has(static_cast<size_t>(rateCount) * 4 + 9 + 4 + 2 + 2 + 8)) {
    EndSession(1);
    Message(kCrcError, MB_ICONERROR);
    return 1;
  }
  rates_.clear();
  for (int i = 0; i < rateCount; ++i) rates_.push_back(in.U32LE());
  in.Read(panelPassword_, 9);
  panelModel_ = in.U32LE();
  in.U16LE();
  in.U16LE();
  in.Read(options_, 8);

  options_[2] |= 0x01;
  // In the third option byte 0x80 is the panel's refusal and 0x02 its consent to the password,
  // which is looked at only for an update with the password step on.
  if (options_[2] & 0x80) {
    EndSession(1);
    Message(kStoppedByPanel, MB_ICONERROR);
    return 0;
  }
  if ((options_[0] & 0x01) && passwordStepFlag && !(options_[2] & 0x02)) {
    rates_.clear();
    EndSession(1);
    Message(kPasswordError, MB_ICONERROR);
    return 0;
  }
  // This bit makes StartFirmwareTransfer load an image. The options go back to the panel in the
  // second request, together with its own password field and model.
  options_[0] |= 0x10;
  const uint32_t highest = rates_.empty() ? 0 : *std::max_element(rates_.begin(), rates_.end());
  const std::vector<uint8_t> request = BuildRequestPacket(kSecondRate, panelPassword_, panelModel_, options_);
  if (mode == kModeCom) {
    if (!port_.QueueWrite(request.data(), request.size())) {
      rates_.clear();
      EndSession(1);
      Message(kComWriteFailed, MB_ICONERROR);
      return 1;
    }
    if (!port_.Open(this, comPort, highest, 'E', 8, 1, 0x89) || !port_.StartMonitoring()) {
      rates_.clear();
      EndSession(1);
      Message(kComOpenFailed, MB_ICONERROR);
      return 0;
    }
  } else if (transport_->Write(request.data(), static_cast<uint32_t>(request.size())) == 0) {
    rates_.clear();
    EndSession(1);
    Message(WriteFailedText(), MB_ICONERROR);
    return 0;
  }
  rates_.clear();
  return 1;
}

uint32_t CUpdateSessionDlg::CollectInfoReply(const uint8_t* bytes, uint32_t count, bool first) {
  if (first) {
    // The length comes high byte first, unlike the other numbers here: 00 00 04 D2 announces 1234
    // bytes, and 1235 are set aside to hold the closing NUL. This first reply carries no text; the
    // panel gets an "ACK" padded with spaces, and later replies bring the text.
    const uint32_t announced = platform::ByteReader(bytes + 3, 4).U32BE();
    infoReceived_ = 0;
    // The length comes from the panel; a text beyond the bound is refused.
    if (announced == 0 || announced > kInfoTextMax) {
      infoLength_ = 0;
      return 0;
    }
    collection_.assign(announced + 1, '\0');
    infoExpected_ = announced;
    infoLength_ = announced + 1;
    static const uint8_t kAck[7] = {'A', 'C', 'K', ' ', ' ', ' ', ' '};
    const bool ok = mode == kModeCom ? port_.QueueWrite(kAck, 7) : transport_->WriteRaw(kAck, 7) != 0;
    if (!ok) {
      EndSession(1);
      Message(mode == kModeCom ? kComAckFailed : mode == kModeEthernet ? kEthernetDisconnect : kUsbAckFailed,
              MB_ICONERROR);
      return 0;
    }
    return announced;
  }
  if (count == 0) return 1;
  // Bytes beyond the announced length are dropped: with 1234 expected and 1200 received, a reply
  // of 59 bytes adds 34. The session succeeds once nothing is missing.
  const uint32_t room = infoExpected_ - infoReceived_;
  const uint32_t take = std::min(count, room);
  memcpy(collection_.data() + infoReceived_, bytes, take);
  infoReceived_ += take;
  if (infoReceived_ < infoExpected_) return 1;
  if (visibleFlag) host_->SetProgress(100);
  collection_[infoExpected_] = '\0';
  infoText_.assign(collection_.begin(), collection_.begin() + infoExpected_ + 1);
  infoReceived_ = 0;
  infoExpected_ = 0;
  infoReady_ = true;
  Succeed();
  EndSession(1);
  return 1;
}

int CUpdateSessionDlg::StartFirmwareTransfer() {
  transferTotal_ = 0;
  packetImage_.clear();
  if (options_[0] & 0x10) {
    char code[9];
    // Eight digits and the NUL fill the array exactly: 0x1A2B becomes "00001A2B". When no type
    // matches, recordIndex_ keeps its earlier value.
    snprintf(code, sizeof code, "%08X", panelModel_);
    if (firmwareTypes) {
      for (size_t i = 0; i < firmwareTypes->size(); ++i) {
        if (strcasecmp((*firmwareTypes)[i]->modelCode.c_str(), code) == 0) {
          recordIndex_ = static_cast<int>(i);
          break;
        }
      }
    }
    if (!LoadFirmwareImage(std::string(), packetImage_)) {
      EndSession(1);
      Message(kImageFailed, MB_ICONERROR);
      return 0;
    }
    // The 4 extra bytes are the image size put in front of the image, so 10000 image bytes make a
    // total of 10004.
    transferTotal_ = static_cast<uint32_t>(packetImage_.size()) + 4;
  }
  platform::ByteWriter stream;
  if (!packetImage_.empty()) {
    stream.U32LE(static_cast<uint32_t>(packetImage_.size()));
    stream.Bytes(packetImage_.data(), packetImage_.size());
  }
  transfer_ = stream.Release();
  // For an empty image the stream has no bytes although the total is 4; the resize adds four
  // zeros, which read as an image size of 0.
  transfer_.resize(transferTotal_);
  bytesSent_ = 0;
  blockOffset_ = 0;
  blockBuffer_.assign(blockSize_ + 4, 0);
  bytesLeft_ = transferTotal_;
  host_->SetProgress(0);

  uint8_t total[4];
  for (int i = 0; i < 4; ++i) total[i] = static_cast<uint8_t>(transferTotal_ >> (8 * i));
  if (mode == kModeCom) {
    if (!port_.QueueWrite(total, 4)) {
      EndSession(1);
      Message(kComOpenFailed, MB_ICONERROR);
      return 0;
    }
    Sleep(timings.comRequestPauseMs);
    // A Stop in the pause: the block stays; its next event ends the session.
    if (stop_.load()) return 1;
  } else if (transport_->WriteBlock(total, 4) == 0) {
    EndSession(1);
    Message(WriteFailedText(), MB_ICONERROR);
    return 0;
  }
  // The first block follows the total without waiting for a reply; later ones are posted by
  // HandleReply on an ACK or NAK.
  OnSendPacketBlock(1);
  return 1;
}

// Cuts the next block (param 1) or the same block again (other) out of source
// and sends it with its CRC-32 behind it.
bool CUpdateSessionDlg::SendBlock(const std::vector<uint8_t>& source, uint32_t length) {
  if (blockBuffer_.size() < length + 4 || source.size() < static_cast<size_t>(blockOffset_) + length) return true;
  // A panel may ask for the last block again before one was sent (nothing to
  // copy, and an empty image has no bytes at all).
  if (length > 0) memcpy(blockBuffer_.data(), source.data() + blockOffset_, length);
  const uint32_t crc = crc_.Compute(blockBuffer_.data(), length);
  // The CRC sits right behind the data, low byte first, and a short last block is not padded: 1812
  // bytes go out as 1816.
  for (int i = 0; i < 4; ++i) blockBuffer_[length + i] = static_cast<uint8_t>(crc >> (8 * i));
  const bool sent = mode == kModeCom ? port_.QueueWrite(blockBuffer_.data(), length + 4)
                                     : WriteInChunks(length + 4, blockBuffer_.data());
  blockOffset_ += length;
  lastBlockLength_ = length;
  return sent;
}

// Works out the next block (param 1) or the same block again (other); false
// when every byte was sent already.
bool CUpdateSessionDlg::CutBlock(int64_t param, uint32_t total, uint32_t& length) {
  if (param != 1) {
    length = lastBlockLength_;
    // Only the offset goes back, undoing the advance made in SendBlock; bytesSent_ and bytesLeft_
    // already count this block. After two blocks of 4096 it falls from 8192 to 4096, and sending
    // the block again restores it.
    blockOffset_ -= lastBlockLength_;
    return true;
  }
  if (bytesSent_ == total) return false;
  // A total of 10004 in blocks of 4096 is cut into 4096, 4096 and 1812, with the progress at 0 and
  // then 40; the call after that returns false. The division never meets a total of 0, because
  // bytesSent_ would have equalled it above.
  if (bytesLeft_ >= blockSize_) {
    length = blockSize_;
    bytesLeft_ -= blockSize_;
    host_->SetProgress(static_cast<int>(static_cast<double>(bytesSent_) / total * 100.0));
  } else {
    length = bytesLeft_;
    bytesLeft_ = 0;
  }
  bytesSent_ += length;
  return true;
}

void CUpdateSessionDlg::OnSendPacketBlock(int64_t param) {
  if (transfer_.empty() && transferTotal_ == 0) return;
  uint32_t length;
  if (!CutBlock(param, transferTotal_, length)) {
    host_->SetProgress(100);
    return;
  }
  if (!SendBlock(transfer_, length)) {
    // The panel cannot get the block: waiting for its answer would be in vain.
    EndSession(1);
    Message(mode == kModeCom ? kComDisconnect : WriteFailedText(), MB_ICONERROR);
  }
}
