// The one test double of the panel driver. Tests script what the panel
// answers to each request (PanelAnswer); every operation turns that answer
// into its result and outputs by the same rules the real driver follows,
// and the driver contract test holds both to one table. It also keeps the
// item registry as the real driver does, records every request it sends,
// and registers itself as the session's driver while it lives.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "vistell/core/hmi_driver.h"
#include "vistell/core/testing/panel_answer.h"

class PanelDriverDouble : public CHmiDriver {
 public:
  // Registered in g_Drivers under the name the facade looks for, unless
  // `registered` is false (a driver the test calls directly).
  explicit PanelDriverDouble(bool registered = true);
  ~PanelDriverDouble() override;

  // ---- the script ----
  // The standing answer to a request; unscripted requests get no answer
  // (silent: result 0, outputs untouched).
  void Answer(uint32_t command, PanelAnswer answer) { standing_[command] = std::move(answer); }
  void ClearAnswers();
  // The connection breaks at the next request; Connect and Control(0) mend it.
  void LoseLink() { lost_ = true; }
  // Set by every request that fails on a broken connection where the real
  // driver sets the link-lost flag.
  bool linkLostNoted = false;
  // Called with each request before it is answered (a test's panel that
  // reacts, e.g. moves its state on a pen event).
  std::function<void(const PanelRequest&)> onRequest;

  // The poll's side: the values registered items read, and the 19-byte
  // window records of the last poll.
  void SetItemValue(uint16_t screen, uint16_t item, std::vector<uint8_t> bytes);
  std::vector<std::vector<uint8_t>> screenRecords;
  int polls = 0;

  // ---- what was sent ----
  std::vector<PanelRequest> sent;
  std::vector<PanelRequest> SentOf(uint32_t command) const;
  std::vector<PanelRequest> Touches() const;  // pen down, move and up
  void ClearSent() { sent.clear(); }

  // ---- CHmiDriver ----
  int Connect() override;
  int Disconnect() override;
  int Control(int what, uint32_t* out) override;
  int ReadItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) override;
  int WriteItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) override;
  int RegisterItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) override;
  int UnregisterItem(uint16_t screen, uint16_t item, ItemDescriptor* ignored) override;
  void Poll() override { ++polls; }
  int SendEvent(uint32_t command, uint32_t a0, uint32_t a1, uint32_t a2) override;
  int ReadCurve(uint16_t screen, uint16_t element, uint8_t** out) override;
  int ReadImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t** out) override;
  int ReadHistory(uint16_t buffer, uint32_t first, uint32_t count, uint16_t flag, uint8_t** out) override;
  int ReadAlarms(uint32_t command, uint32_t first, uint32_t* count, uint8_t** out) override;
  int GetScreenRecords(uint8_t** out) override;
  int SendWindowPosition(const uint8_t* record) override;
  int Login(const char* password) override;
  int ReadClock(uint8_t out[14]) override;
  int ReadInputText(uint8_t** out, uint32_t* value) override;
  int ReadPasswordTable(char out[kPasswordTableSize]) override;
  int PressAuxKey(uint32_t key) override;
  int ReadSystemMessage(char* text, size_t textCapacity, char* title, size_t titleCapacity,
                        uint32_t* boxType) override;
  int ReadElementVisibility(uint8_t** out) override;
  int ReadDateTime(uint8_t out[15]) override;
  int ReadLcdSettings(uint8_t out[2]) override;
  int ReadAudioSettings(uint8_t out[4]) override;
  int ReadCalibrationStep(uint32_t* out) override;
  int ReadElementImage(uint16_t screen, uint16_t element, int32_t top, int32_t left, int32_t right, int32_t bottom,
                       uint8_t** out) override;
  int ReadHistoryCurveEnable(uint16_t screen, uint16_t element, uint8_t** out) override;
  int ReadHistoryCurveLimits(uint16_t screen, uint16_t element, uint8_t** out) override;
  int ReadListPage(uint16_t screen, uint16_t element, uint8_t** out) override;
  int ReadAccountTable(uint8_t* buffer, size_t capacity) override;
  int ReadLoginItems(uint8_t** out) override;
  int ReadLoginBlockA(uint8_t** out) override;
  int ReadLoginSettings(uint8_t** out) override;
  int ReadLoginBlockB(uint8_t** out) override;
  int SendLoginWindowPosition(const uint8_t* record) override;
  int ReadPanelInfo(uint32_t* info, uint32_t* firmware) override;

 protected:
  // A subclass's own script, asked first for every request that reaches
  // the panel: an answer, or none to fall back on Answer and AnswerOnce.
  virtual std::optional<PanelAnswer> Scripted(const PanelRequest&) { return std::nullopt; }

 private:
  // One transaction: the transport's result (-1 broken, 0 silent or no
  // payload, else the payload length) and the answer when one came.
  struct Reply {
    int result = 0;
    bool answered = false;
    PanelAnswer answer;
  };
  // A request as the driver makes it: a question asked again in one cycle
  // never reaches the panel (TurnQuestion).
  Reply Ask(uint32_t command, uint32_t arg0, uint32_t arg1, uint32_t arg2, const uint8_t* payload = nullptr,
            size_t length = 0);
  // The request on the wire.
  Reply Wire(uint32_t command, uint32_t arg0, uint32_t arg1, uint32_t arg2, const uint8_t* payload, size_t length);
  // A request whose payload goes to the caller: its length, or 0.
  int ReadPayload(uint32_t command, uint32_t arg1, uint32_t arg2, uint8_t** out, bool notesLinkLost);
  int ReadFixed(uint32_t command, uint8_t* out, size_t size, bool notesLinkLost);
  int SendRecord(uint32_t command, const uint8_t* record, size_t size);

  struct Item {
    uint16_t screen, item;
    std::shared_ptr<std::vector<uint8_t>> value;
  };
  std::vector<Item> items_;
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> polled_;
  std::map<uint32_t, PanelAnswer> standing_;
  std::map<uint32_t, std::deque<PanelAnswer>> once_;
  bool lost_ = false;
  bool registered_;
};
