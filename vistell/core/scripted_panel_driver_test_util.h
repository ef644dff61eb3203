// A panel driver for tests: replies to the alarm and history requests are
// scripted in advance, and every touch and window position sent is recorded.
#pragma once

#include <cstring>
#include <deque>
#include <vector>

#include "vistell/core/driver_facade.h"
#include "vistell/link/hmi_driver.h"
#include "vistell/link/rpc_packet.h"

// Stands in for the panel connection. A call that has a reply queue first records its arguments
// and then lets Play hand out the front reply of that queue, so a test fills the queues in the
// order the code under test will ask.
class ScriptedPanelDriver : public CHmiDriver {
 public:
  struct Reply {
    int result = 0;              // the length of `payload` unless set otherwise
    uint32_t count = 0;          // what the driver writes to the in/out count
    std::vector<uint8_t> payload;
  };
  struct Request {
    // The curve calls reuse these fields: first holds the screen and count the element.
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

  // Registers the object in the global driver list under the panel driver's name, so a test only
  // has to create it.
  ScriptedPanelDriver() {
    SetName(kPanelDriverName);
    g_Drivers.push_back(this);
  }
  // Empties the whole list, so no pointer to this object stays behind; other drivers entered there
  // drop out too.
  ~ScriptedPanelDriver() override { g_Drivers.clear(); }

  std::deque<Reply> alarmReplies;
  std::deque<Reply> historyReplies;
  std::deque<Reply> curveReplies;
  std::deque<Reply> elementImageReplies;
  std::deque<Reply> imageReplies;
  std::deque<Reply> curveEnableReplies;
  std::deque<Reply> curveLimitReplies;
  std::vector<Request> requests;
  std::vector<ImageRequest> images;
  std::vector<Touch> touches;
  std::vector<std::vector<uint8_t>> positions;

  static Reply Payload(std::vector<uint8_t> bytes, uint32_t count) {
    Reply r;
    // The size must be taken before the bytes are moved away below.
    r.result = static_cast<int>(bytes.size());
    r.count = count;
    r.payload = std::move(bytes);
    return r;
  }

  int Connect() override { return 1; }
  int Disconnect() override { return 1; }
  int Control(int, uint32_t*) override { return 0; }
  int ReadItem(uint16_t, uint16_t, ItemDescriptor*) override { return 0; }
  int WriteItem(uint16_t, uint16_t, ItemDescriptor*) override { return 0; }
  void Poll() override {}
  int SendEvent(uint32_t command, uint32_t a0, uint32_t a1, uint32_t a2) override {
    // The coordinates arrive as unsigned words and are turned back to signed ones: 0xFFFFFFFF is
    // recorded as -1.
    touches.push_back({command, a0, static_cast<int32_t>(a1), static_cast<int32_t>(a2)});
    return 1;
  }
  int ReadCurve(uint16_t screen, uint16_t element, uint8_t** out) override {
    requests.push_back({31, screen, element});
    return Play(curveReplies, nullptr, out);
  }
  int ReadImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t** out) override {
    images.push_back({0xFFFF, 0xFFFF, x0, y0, x1, y1});
    return Play(imageReplies, nullptr, out);
  }
  int ReadHistoryCurveEnable(uint16_t screen, uint16_t element, uint8_t** out) override {
    requests.push_back({72, screen, element});
    return Play(curveEnableReplies, nullptr, out);
  }
  int ReadHistoryCurveLimits(uint16_t screen, uint16_t element, uint8_t** out) override {
    requests.push_back({73, screen, element});
    return Play(curveLimitReplies, nullptr, out);
  }
  int ReadHistory(uint16_t buffer, uint32_t first, uint32_t count, uint16_t, uint8_t** out) override {
    // The buffer number is folded into the command, so buffer 2 is recorded as 2033.
    requests.push_back({33u + 1000u * buffer, first, count});
    return Play(historyReplies, nullptr, out);
  }
  int ReadAlarms(uint32_t command, uint32_t first, uint32_t* count, uint8_t** out) override {
    // The count asked for has to be noted before Play overwrites it with the scripted one.
    requests.push_back({command, first, count ? *count : 0});
    return Play(alarmReplies, count, out);
  }
  int SendWindowPosition(const uint8_t* record) override {
    // Copies the bytes, so the record stays readable after the caller's buffer is gone; the caller
    // must supply kWindowPositionSize of them.
    positions.emplace_back(record, record + kWindowPositionSize);
    return 1;
  }
  int ReadClock(uint8_t[14]) override { return 0; }
  int ReadInputText(uint8_t**, uint32_t*) override { return 0; }
  int ReadPasswordTable(char[kPasswordTableSize]) override { return 0; }
  int ReadSystemMessage(char*, size_t, char*, size_t, uint32_t*) override { return 0; }
  int ReadElementImage(uint16_t screen, uint16_t element, int32_t top, int32_t left, int32_t right, int32_t bottom,
                       uint8_t** out) override {
    // The call passes top before left, while the record lists left first.
    images.push_back({screen, element, left, top, right, bottom});
    return Play(elementImageReplies, nullptr, out);
  }

 private:
  // An exhausted script answers 0 with a count of 0. A reply without payload leaves *out
  // untouched, whatever its result says; otherwise the bytes go into a new buffer, because the
  // reply itself ends with this call.
  static int Play(std::deque<Reply>& script, uint32_t* count, uint8_t** out) {
    if (script.empty()) {
      if (count) *count = 0;
      return 0;
    }
    Reply r = std::move(script.front());
    script.pop_front();
    if (count) *count = r.count;
    if (out && !r.payload.empty()) {
      *out = AllocRpcBuffer(r.payload.size());
      std::memcpy(*out, r.payload.data(), r.payload.size());
    }
    return r.result;
  }
};
