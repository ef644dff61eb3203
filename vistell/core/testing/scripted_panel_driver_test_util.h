// The shared panel-driver double with queues of replies for the alarm,
// history, curve, picture and list-page requests, scripted as what the
// caller is to get (a result and the bytes it is handed); each is sent to
// the double as the panel's answer that gives exactly that, so the driver's
// own rules still turn it into the result. Touches, picture requests and window positions
// are recorded.
#pragma once

#include <cstring>
#include <deque>
#include <vector>

#include "platform/byte_io.h"
#include "vistell/core/testing/panel_driver_double.h"

class ScriptedPanelDriver : public PanelDriverDouble {
 public:
  struct Reply {
    int result = 0;              // the length of `payload` unless set otherwise
    uint32_t count = 0;          // the panel's record count (alarms)
    std::vector<uint8_t> payload;
  };
  struct Request {
    uint32_t command, first, count;
  };
  // A picture request: element images carry the screen and element, panel
  // images 0xFFFF for both.
  struct ImageRequest {
    uint16_t screen, element;
    int32_t left, top, right, bottom;
  };
  struct Touch {
    uint32_t event, screen;
    int32_t x, y;
  };

  std::deque<Reply> alarmReplies;
  std::deque<Reply> historyReplies;
  std::deque<Reply> curveReplies;
  std::deque<Reply> elementImageReplies;
  std::deque<Reply> imageReplies;
  std::deque<Reply> curveEnableReplies;
  std::deque<Reply> curveLimitReplies;
  std::deque<Reply> listPageReplies;
  std::vector<Request> requests;
  std::vector<ImageRequest> images;
  std::vector<Touch> touches;
  std::vector<std::vector<uint8_t>> positions;

  static Reply Payload(std::vector<uint8_t> bytes, uint32_t count) {
    Reply r;
    r.result = static_cast<int>(bytes.size());
    r.count = count;
    r.payload = std::move(bytes);
    return r;
  }

  // The curve request names no element: its reply goes to the asker.
  int ReadCurve(uint16_t screen, uint16_t element, uint8_t** out) override {
    curveScreen_ = screen;
    curveElement_ = element;
    return PanelDriverDouble::ReadCurve(screen, element, out);
  }

 protected:
  std::optional<PanelAnswer> Scripted(const PanelRequest& r) override {
    namespace rq = panel_request;
    switch (r.command) {
      case rq::kPenDown:
      case rq::kPenMove:
      case rq::kPenUp:
        touches.push_back({r.command, r.arg0, static_cast<int32_t>(r.arg1), static_cast<int32_t>(r.arg2)});
        return std::nullopt;
      case rq::kWindowPosition:
        positions.push_back(r.payload);
        return std::nullopt;
      case rq::kCurve:
        requests.push_back({31, curveScreen_, curveElement_});
        return Take(curveReplies, [this](const Reply& reply) {
          if (reply.payload.empty()) return PanelAnswer::Bytes({});
          // One record: its length, the screen and element, the data.
          std::vector<uint8_t> record(8);
          platform::StoreU32LE(record.data(), static_cast<uint32_t>(4 + reply.payload.size()));
          platform::StoreU16LE(record.data() + 4, static_cast<uint16_t>(curveScreen_));
          platform::StoreU16LE(record.data() + 6, static_cast<uint16_t>(curveElement_));
          record.insert(record.end(), reply.payload.begin(), reply.payload.end());
          return PanelAnswer::Bytes(record);
        });
      case rq::kImageCompressed:
        images.push_back({0xFFFF, 0xFFFF, Low(r.arg1), High(r.arg1), Low(r.arg2), High(r.arg2)});
        return Take(imageReplies, [](const Reply& reply) { return PanelAnswer::Bytes(Packed(reply.payload)); });
      case rq::kElementImage: {
        platform::ByteReader in(r.payload);
        const uint32_t a = in.U32LE(), b = in.U32LE();
        images.push_back({static_cast<uint16_t>(r.arg1), static_cast<uint16_t>(r.arg2), Low(a), High(a), Low(b),
                          High(b)});
        return Take(elementImageReplies, [](const Reply& reply) {
          if (reply.result == -1) return PanelAnswer{PanelAnswer::Kind::kAnswered, 2, 0, 0, {}};
          return PanelAnswer::Bytes(Packed(reply.payload));
        });
      }
      case rq::kHistory: {
        platform::ByteReader in(r.payload);
        const uint16_t buffer = in.U16LE();
        in.U16LE();
        const uint32_t first = in.U32LE(), count = in.U32LE();
        requests.push_back({33u + 1000u * buffer, first, count});
        return Take(historyReplies, [](const Reply& reply) { return PanelAnswer::Bytes(reply.payload); });
      }
      case rq::kHistoryCurveEnable:
      case rq::kHistoryCurveLimits:
      case rq::kListPage:
        requests.push_back({r.command, r.arg1, r.arg2});
        return Take(r.command == rq::kHistoryCurveEnable  ? curveEnableReplies
                    : r.command == rq::kListPage          ? listPageReplies
                                                          : curveLimitReplies,
                    [](const Reply& reply) { return PanelAnswer::Bytes(reply.payload); });
      case rq::kAlarmHistory:
      case rq::kAlarmStates:
        requests.push_back({r.command, r.arg1, r.arg2});
        return Take(alarmReplies, [](const Reply& reply) {
          // -2: the panel is busy; -3: it asks to start again.
          const uint32_t status = reply.result == -2 ? 1 : reply.result == -3 ? 2 : 0;
          return PanelAnswer{PanelAnswer::Kind::kAnswered, status, 0, reply.count, reply.payload};
        });
      default:
        return std::nullopt;
    }
  }

 protected:
  static int32_t Low(uint32_t packed) { return static_cast<int16_t>(packed & 0xFFFF); }
  static int32_t High(uint32_t packed) { return static_cast<int16_t>(packed >> 16); }
  static std::vector<uint8_t> Packed(const std::vector<uint8_t>& plain) { return PanelCompressed(plain); }
  // The next reply as the panel's answer; with none left the double's own
  // answers apply (by default none comes).
  template <typename Convert>
  static std::optional<PanelAnswer> Take(std::deque<Reply>& script, Convert convert) {
    if (script.empty()) return std::nullopt;
    Reply reply = std::move(script.front());
    script.pop_front();
    return convert(reply);
  }

 private:
  uint16_t curveScreen_ = 0, curveElement_ = 0;
};
