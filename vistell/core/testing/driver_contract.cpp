/*
 * Builds a table of driver operations, each with the panel's scripted answers, the first request
 * expected on the wire and the outcome expected under four panel conditions, then runs a driver
 * through it and returns the differences as text. RunDriverContract calls the subject's arrange
 * hook before each operation, so a link broken by one check does not spoil the next, and then
 * compares result, outputs and the link-lost note. Outputs are compared as text, so one comparison
 * covers buffers, counts and words alike. DoubleSubject fits the test double to these hooks, and
 * AnswerUnder turns a row's good answers into refused, garbled or lost ones.
 */
#include "vistell/core/testing/driver_contract.h"

#include <cstdio>
#include <cstring>
#include <tuple>

#include "vistell/core/reply_buffer.h"
#include "vistell/core/testing/panel_driver_double.h"

namespace {

namespace rq = panel_request;
using Bytes = std::vector<uint8_t>;

// Fills output memory before a call, so a byte the operation did not write prints as "ee" and
// differs from a written zero.
constexpr uint8_t kUnset = 0xEE;
// What Word prints for a 32-bit output still holding 0xEEEEEEEE.
const std::string kUnsetWord = "eeeeeeee";

// A count of zero or less gives an empty string, which the padding of the printed password cells
// relies on being harmless.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// "buf=<hex of count bytes>", or "buf=-" when no buffer came.
std::string Handed(const ReplyBuffer& buffer, int count, const char* name = "buf") {
  // A zero or negative count with a buffer present prints "buf=", which stays distinct from
  // "buf=-" for no buffer. Callers pass the operation's result as the count, so the clamp keeps a
  // negative code from turning into a huge size.
  return std::string(name) + "=" +
         (buffer ? HexOf(buffer.get(), count > 0 ? static_cast<size_t>(count) : 0) : "-");
}

// Lower-case hex without prefix or leading zeros, so 0x30068 prints as "30068"; the expected texts
// in the rows must be written the same way.
std::string Word(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// The payload starts with `lead` zero bytes and the plain length; "xyz" with no lead therefore
// begins 03 00 00 00, followed by the zlib data.
Bytes Packed(const std::string& plain, size_t lead = 0) { return PanelCompressed({plain.begin(), plain.end()}, lead); }

// Neighbouring bytes differ, so a shifted or swapped copy shows up in the comparison. Counting(1,
// 14) gives 01 to 0e; values past 0xFF wrap to 0.
Bytes Counting(uint8_t first, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

// For rows that need a status or arguments together with a payload, which PanelAnswer::Args and
// PanelAnswer::Bytes cannot express.
PanelAnswer Full(uint32_t status, uint32_t arg1, uint32_t arg2, Bytes payload) {
  return {PanelAnswer::Kind::kAnswered, status, arg1, arg2, std::move(payload)};
}

// A row whose outputs the panel's status leaves alone: answered and refused
// alike; a garbled answer or a broken link leaves them unset.
std::array<ContractOutcome, 4> StatusBlind(int result, const std::string& answered, const std::string& unset,
                                           bool lostSetsFlag, int failed = 0) {
  // The entries follow the order of kPanelConditions: answers, refuses, garbled, link lost. Only
  // the last takes lostSetsFlag, because a garbled reply breaks the link without itself reporting
  // a lost one; that shows at the next request.
  return {ContractOutcome{result, answered, false}, ContractOutcome{result, answered, false},
          ContractOutcome{failed, unset, false}, ContractOutcome{failed, unset, lostSetsFlag}};
}

// The same for an operation that asks a second request when the first
// yields nothing: after a garbled answer that one finds the link dropped.
std::array<ContractOutcome, 4> AsksTwice(int result, const std::string& answered, const std::string& unset) {
  // Starts from the single-request outcomes and changes the garbled entry alone: the first
  // request's garbled reply drops the link, so the second fails as lost and the operation notes
  // it.
  std::array<ContractOutcome, 4> e = StatusBlind(result, answered, unset, true);
  e[2].linkLost = true;
  return e;
}

// Rows of the requests that hand over their payload as it came.
ContractRow PayloadRow(const char* name, uint32_t command, uint32_t arg1, uint32_t arg2, bool lostSetsFlag,
                       std::function<int(CHmiDriver&, uint8_t**)> call) {
  // The expected result 2 is the length of the two-byte payload. The row's lambda holds `call` by
  // value because the row outlives this function's parameters. The call runs before Handed reads
  // the buffer, since its result is also the number of bytes to print.
  return {name,
          {{command, PanelAnswer::Bytes({0x00, 0x01})}},
          {command, 0, arg1, arg2, {}},
          [call](CHmiDriver& d) {
            ReplyBuffer buffer;
            const int result = call(d, buffer.Out());
            return ContractOutcome{result, Handed(buffer, result)};
          },
          StatusBlind(2, "buf=0001", "buf=-", lostSetsFlag)};
}

// The 72 bytes of password texts: "11111111", ... each terminated.
Bytes PasswordCells() {
  Bytes cells;
  // Eight cells of eight equal digits and a terminator make 8 x 9 = 72 bytes. Each cell has its
  // own digit, so a cell read from the wrong offset is visible.
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 8; ++k) cells.push_back(static_cast<uint8_t>('1' + i));
    cells.push_back(0);
  }
  return cells;
}

}  // namespace

const char* PanelConditionName(PanelCondition condition) {
  switch (condition) {
    case PanelCondition::kAnswers: return "answers";
    case PanelCondition::kRefuses: return "refuses";
    case PanelCondition::kGarbled: return "answers garbled";
    case PanelCondition::kLinkLost: return "link lost";
  }
  // Reached only for a value outside the enumeration; the switch has no default, so a compiler can
  // still warn about an enumerator left out.
  return "?";
}

// A refusal keeps the arguments and payload of the good answer and changes the status alone. That
// is why StatusBlind can expect the same outputs for both, and why a row scripted with status 2 is
// tested with status 1 when refused. Garbled and lost answers drop the content altogether.
PanelAnswer AnswerUnder(const PanelAnswer& answer, PanelCondition condition) {
  switch (condition) {
    case PanelCondition::kAnswers: return answer;
    case PanelCondition::kRefuses: {
      PanelAnswer refused = answer;
      refused.status = 1;
      return refused;
    }
    case PanelCondition::kGarbled: return PanelAnswer::Garbled();
    case PanelCondition::kLinkLost: return PanelAnswer::Lost();
  }
  return answer;
}

// Two lower-case digits a byte, high half first, so {0x0a, 0xff} gives "0aff". With a count of 0
// the pointer is not read and may be null.
std::string HexOf(const void* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

// Also serves as the equality test in RunDriverContract, so it has to include each field of
// PanelRequest. A field left out here would no longer be checked, not merely go unreported.
std::string DescribeRequest(const PanelRequest& r) {
  return "request " + std::to_string(r.command) + " (" + std::to_string(r.arg0) + ", " + std::to_string(r.arg1) +
         ", " + std::to_string(r.arg2) + ") payload " + HexOf(r.payload.data(), r.payload.size());
}

// The link-lost part is appended only when set, so a report in which just the flag differs shows
// it on one side only.
std::string DescribeOutcome(const ContractOutcome& o) {
  return "result " + std::to_string(o.result) + ", " + o.outputs + (o.linkLost ? ", link lost" : "");
}

// Builds the rows afresh on each call. Lambdas that need local data capture it by value, since the
// rows are used after this function has returned. The expected outcomes are written out here and
// not computed from the driver, so changing one changes what each driver under the contract must
// do.
std::vector<ContractRow> DriverContract() {
  std::vector<ContractRow> rows;
  const std::string unset2 = Repeat("ee", 2), unset4 = Repeat("ee", 4);

  // The three event values travel as the request's three arguments. The result is the reply's
  // payload length, 0 here, so only the link-lost flag tells the conditions apart.
  rows.push_back({"SendEvent (pen up)",
                  {{rq::kPenUp, PanelAnswer::Args(0)}},
                  {rq::kPenUp, 7, 100, 50, {}},
                  [](CHmiDriver& d) { return ContractOutcome{d.SendEvent(rq::kPenUp, 7, 100, 50), ""}; },
                  StatusBlind(0, "", "", true)});

  // Records for (1, 5) and (1, 7); the one asked for is copied.
  rows.push_back({"ReadCurve",
                  {{rq::kCurve, PanelAnswer::Bytes({6, 0, 0, 0, 1, 0, 5, 0, 0xAA, 0xBB, 7, 0, 0, 0, 1, 0, 7, 0, 1, 2, 3})}},
                  {rq::kCurve, 0, 0, 0, {}},
                  [](CHmiDriver& d) {
                    // The first record has length 6, screen 1 and element 5, and must be passed
                    // over. The second has length 7 and matches (1, 7); less the 4 bytes of its
                    // two numbers, it leaves 01 02 03 and the result 3.
                    ReplyBuffer b;
                    const int r = d.ReadCurve(1, 7, b.Out());
                    return ContractOutcome{r, Handed(b, r)};
                  },
                  StatusBlind(3, "buf=010203", "buf=-", true)});

  // Corners packed y in the high, x in the low 16 bits.
  const auto image = [](CHmiDriver& d) {
    // Shared by the next two rows, which differ only in what the panel has scripted. Corner (1, 2)
    // becomes 0x00020001 and corner (3, 4) becomes 0x00040003.
    ReplyBuffer b;
    const int r = d.ReadImage(1, 2, 3, 4, b.Out());
    return ContractOutcome{r, Handed(b, r)};
  };
  // The compressed request succeeds here, so the plain one is not sent. It has no script either:
  // under a garbled or lost answer it is asked over a broken link, and that is where the link-lost
  // flag comes from.
  rows.push_back({"ReadImage (compressed)",
                  {{rq::kImageCompressed, PanelAnswer::Bytes(Packed("xyz"))}},
                  {rq::kImageCompressed, 0, 0x00020001, 0x00040003, {}},
                  image,
                  AsksTwice(3, "buf=78797a", "buf=-")});
  // An empty compressed reply has length 0 and leads to the plain request. The row's request is
  // still the compressed one, as only the first request received is compared.
  rows.push_back({"ReadImage (plain after an empty compressed one)",
                  {{rq::kImageCompressed, PanelAnswer::Bytes({})}, {rq::kImage, PanelAnswer::Bytes({1, 2, 3})}},
                  {rq::kImageCompressed, 0, 0x00020001, 0x00040003, {}},
                  image,
                  AsksTwice(3, "buf=010203", "buf=-")});

  // The record holds buffer 2 and flag 1 as 16-bit numbers, then first 10 and count 5 as 32-bit
  // ones, low byte first. The flag is the last number in the call but the second in the record.
  rows.push_back({"ReadHistory",
                  {{rq::kHistory, PanelAnswer::Bytes({0xDE, 0xAD, 0xBE, 0xEF})}},
                  {rq::kHistory, 0, 1, 0, {2, 0, 1, 0, 10, 0, 0, 0, 5, 0, 0, 0}},
                  [](CHmiDriver& d) {
                    ReplyBuffer b;
                    const int r = d.ReadHistory(2, 10, 5, 1, b.Out());
                    return ContractOutcome{r, Handed(b, r)};
                  },
                  StatusBlind(4, "buf=deadbeef", "buf=-", true)});

  // Status 0: the count from argument 2; any status but 0 and 2: busy (-2).
  rows.push_back({"ReadAlarms",
                  {{rq::kAlarmHistory, Full(0, 0, 2, {1, 2})}},
                  {rq::kAlarmHistory, 0, 3, 4, {}},
                  [](CHmiDriver& d) {
                    // Goes in as the number asked for and comes back as the number delivered.
                    // Starting at 4 while the panel answers 2 separates the three cases: 2 taken
                    // from the reply, 0 when refused, 4 when nothing usable came.
                    uint32_t count = 4;
                    ReplyBuffer b;
                    const int r = d.ReadAlarms(rq::kAlarmHistory, 3, &count, b.Out());
                    // The buffer is printed with a fixed length, since the result can be a
                    // negative code and not a byte count.
                    return ContractOutcome{r, "count=" + Word(count) + " " + Handed(b, 2)};
                  },
                  {ContractOutcome{2, "count=2 buf=0102"}, ContractOutcome{-2, "count=0 buf=-"},
                   ContractOutcome{0, "count=4 buf=-"}, ContractOutcome{0, "count=4 buf=-", true}}});
  // Status 2: start again (-3) from the panel's count, held to the whole
  // 10-byte state records the payload carries.
  rows.push_back({"ReadAlarms (resynchronise)",
                  {{rq::kAlarmStates, Full(2, 0, 9, Bytes(20, 0x11))}},
                  {rq::kAlarmStates, 0, 3, 4, {}},
                  [](CHmiDriver& d) {
                    uint32_t count = 4;
                    ReplyBuffer b;
                    const int r = d.ReadAlarms(rq::kAlarmStates, 3, &count, b.Out());
                    return ContractOutcome{r, "count=" + Word(count) + " " + Handed(b, 20)};
                  },
                  {ContractOutcome{-3, "count=2 buf=" + Repeat("11", 20)}, ContractOutcome{-2, "count=0 buf=-"},
                   ContractOutcome{0, "count=4 buf=-"}, ContractOutcome{0, "count=4 buf=-", true}}});

  // The row needs the bytes twice, as the record handed to the driver and as the payload the panel
  // must receive; the lambda keeps its own copy.
  const Bytes position = Counting(0, kWindowPositionSize);
  rows.push_back({"SendWindowPosition",
                  {{rq::kWindowPosition, PanelAnswer::Args(0)}},
                  {rq::kWindowPosition, 0, 1, 0, position},
                  [position](CHmiDriver& d) { return ContractOutcome{d.SendWindowPosition(position.data()), ""}; },
                  StatusBlind(0, "", "", true)});
  const Bytes loginPosition = Counting(0, kLoginWindowPositionSize);
  rows.push_back({"SendLoginWindowPosition",
                  {{rq::kLoginWindowPosition, PanelAnswer::Args(0)}},
                  {rq::kLoginWindowPosition, 0, 1, 0, loginPosition},
                  [loginPosition](CHmiDriver& d) {
                    return ContractOutcome{d.SendLoginWindowPosition(loginPosition.data()), ""};
                  },
                  StatusBlind(0, "", "", true)});

  // Result 14 is the payload length. On failure all 14 bytes must stay unset, and a lost link is
  // noted, unlike in the date and time row below.
  rows.push_back({"ReadClock",
                  {{rq::kClock, PanelAnswer::Bytes(Counting(1, 14))}},
                  {rq::kClock, 0, 0, 0, {}},
                  [](CHmiDriver& d) {
                    uint8_t out[14];
                    std::memset(out, kUnset, sizeof out);
                    const int r = d.ReadClock(out);
                    return ContractOutcome{r, HexOf(out, sizeof out)};
                  },
                  StatusBlind(14, HexOf(Counting(1, 14).data(), 14), Repeat("ee", 14), true)});
  // The last argument is false: this read returns 0 on a broken link without noting it.
  rows.push_back({"ReadDateTime",
                  {{rq::kDateTime, PanelAnswer::Bytes(Counting(1, 15))}},
                  {rq::kDateTime, 0, 0, 0, {}},
                  [](CHmiDriver& d) {
                    uint8_t out[15];
                    std::memset(out, kUnset, sizeof out);
                    const int r = d.ReadDateTime(out);
                    return ContractOutcome{r, HexOf(out, sizeof out)};
                  },
                  StatusBlind(15, HexOf(Counting(1, 15).data(), 15), Repeat("ee", 15), false)});

  // The number travels in the first reply argument and the text in the payload, so the result 3
  // counts the text alone.
  rows.push_back({"ReadInputText",
                  {{rq::kInputText, Full(0, 5, 0, {'1', '2', '3'})}},
                  {rq::kInputText, 0, 0, 0, {}},
                  [](CHmiDriver& d) {
                    ReplyBuffer b;
                    uint32_t value = 0xEEEEEEEE;
                    const int r = d.ReadInputText(b.Out(), &value);
                    return ContractOutcome{r, Handed(b, r) + " value=" + Word(value)};
                  },
                  StatusBlind(3, "buf=313233 value=5", "buf=- value=" + kUnsetWord, true)});

  // Request 56: the 72 bytes behind the 4-byte key.
  Bytes texts = {0, 0, 0, 0};
  const Bytes cells = PasswordCells();
  texts.insert(texts.end(), cells.begin(), cells.end());
  // Shared by both password rows. The whole table is printed, so bytes the driver leaves alone are
  // compared as well.
  const auto passwords = [](CHmiDriver& d) {
    char out[kPasswordTableSize];
    std::memset(out, kUnset, sizeof out);
    const int r = d.ReadPasswordTable(out);
    return ContractOutcome{r, HexOf(out, sizeof out)};
  };
  // The result is 76, the 4 key bytes plus 72, although only the 72 are written out.
  rows.push_back({"ReadPasswordTable (texts)",
                  {{rq::kPasswordTexts, PanelAnswer::Bytes(texts)}},
                  {rq::kPasswordTexts, 0, 0, 0, {}},
                  passwords,
                  AsksTwice(76, HexOf(cells.data(), cells.size()), Repeat("ee", 72))});
  // Request 56 empty, request 40: eight numbers behind the key, printed
  // "%x" into the 9-byte cells on panels other than the B series.
  Bytes numbers = {0, 0, 0, 0};
  // Each number is laid down low byte first, so 0x1234 becomes 34 12 00 00. With the key in front
  // the reply is 4 + 8 x 4 = 36 bytes, the result expected below.
  for (uint32_t n : {42u, 1u, 2u, 3u, 4u, 5u, 6u, 0x1234u})
    for (int i = 0; i < 4; ++i) numbers.push_back(static_cast<uint8_t>(n >> (8 * i)));
  std::string printed;
  // Printing writes the digits and a terminator and leaves the rest of the 9-byte cell alone: "2a"
  // gives 32 61 00 and six unset bytes, "1234" gives four digits, 00 and four unset bytes.
  for (const char* cell : {"2a", "1", "2", "3", "4", "5", "6", "1234"}) {
    const size_t n = std::strlen(cell);
    printed += HexOf(cell, n) + "00" + Repeat("ee", static_cast<int>(9 - n - 1));
  }
  rows.push_back({"ReadPasswordTable (numbers)",
                  {{rq::kPasswordTexts, PanelAnswer::Bytes({})}, {rq::kPasswordNumbers, PanelAnswer::Bytes(numbers)}},
                  {rq::kPasswordTexts, 0, 0, 0, {}},
                  passwords,
                  AsksTwice(36, printed, Repeat("ee", 72))});

  // The key number goes out as the second request argument, not the first.
  rows.push_back({"PressAuxKey",
                  {{rq::kAuxKey, PanelAnswer::Args(0)}},
                  {rq::kAuxKey, 0, 3, 0, {}},
                  [](CHmiDriver& d) { return ContractOutcome{d.PressAuxKey(3), ""}; },
                  StatusBlind(0, "", "", true)});

  // Box type 5, a 2-byte first text, and a 0 length for the second: an
  // empty text carrying the number 7 behind it.
  rows.push_back({"ReadSystemMessage",
                  {{rq::kSystemMessage, Full(0, 2, 0, {5, 0, 0, 0, 'H', 'i', 7, 0, 0, 0})}},
                  {rq::kSystemMessage, 0, 0, 0, {}},
                  [](CHmiDriver& d) {
                    char text[16], title[16];
                    std::memset(text, kUnset, sizeof text);
                    std::memset(title, kUnset, sizeof title);
                    uint32_t type = 0xEEEEEEEE;
                    const int r = d.ReadSystemMessage(text, sizeof text, title, sizeof title, &type);
                    return ContractOutcome{r, "text=" + HexOf(text, sizeof text) + " title=" +
                                                  HexOf(title, sizeof title) + " type=" + Word(type)};
                  },
                  StatusBlind(10, "text=486900" + Repeat("ee", 13) + " title=0000000007000000" + Repeat("ee", 8) +
                                      " type=5",
                              "text=" + Repeat("ee", 16) + " title=" + Repeat("ee", 16) + " type=" + kUnsetWord,
                              true)});

  rows.push_back(PayloadRow("ReadElementVisibility", rq::kElementVisibility, 0, 0, false,
                            [](CHmiDriver& d, uint8_t** b) { return d.ReadElementVisibility(b); }));

  // The settings reads: the reply's arguments, whatever its status; 0 on
  // success and on failure alike, the outputs untouched on failure.
  rows.push_back({"ReadLcdSettings",
                  {{rq::kLcdSettings, PanelAnswer::Args(0x12344A32)}},
                  {rq::kLcdSettings, 0, 0, 0, {}},
                  [](CHmiDriver& d) {
                    uint8_t out[2] = {kUnset, kUnset};
                    const int r = d.ReadLcdSettings(out);
                    return ContractOutcome{r, HexOf(out, 2)};
                  },
                  StatusBlind(0, "324a", unset2, false)});
  // The low halves of both arguments, each stored low byte first: 0x0A1B gives 1b 0a and 0x0100
  // gives 00 01.
  rows.push_back({"ReadAudioSettings",
                  {{rq::kAudioSettings, PanelAnswer::Args(0xFFFF0A1B, 0x00000100)}},
                  {rq::kAudioSettings, 0, 0, 0, {}},
                  [](CHmiDriver& d) {
                    uint8_t out[4] = {kUnset, kUnset, kUnset, kUnset};
                    const int r = d.ReadAudioSettings(out);
                    return ContractOutcome{r, HexOf(out, 4)};
                  },
                  StatusBlind(0, "1b0a0001", unset4, false)});
  rows.push_back({"ReadCalibrationStep",
                  {{rq::kCalibrationStep, PanelAnswer::Args(2)}},
                  {rq::kCalibrationStep, 0, 0, 0, {}},
                  [](CHmiDriver& d) {
                    uint32_t step = 0xEEEEEEEE;
                    const int r = d.ReadCalibrationStep(&step);
                    return ContractOutcome{r, Word(step)};
                  },
                  StatusBlind(0, "2", kUnsetWord, false)});

  // Element picture of (3, 9), box top 1, left 2, right 5, bottom 6: the
  // payload packs top|left and bottom|right.
  const auto elementImage = [](CHmiDriver& d) {
    ReplyBuffer b;
    const int r = d.ReadElementImage(3, 9, 1, 2, 5, 6, b.Out());
    return ContractOutcome{r, Handed(b, r)};
  };
  // Left 2 with top 1, then right 5 with bottom 6, each corner as one 32-bit number stored low
  // byte first.
  const Bytes corners = {2, 0, 1, 0, 5, 0, 6, 0};
  rows.push_back({"ReadElementImage",
                  {{rq::kElementImage, PanelAnswer::Bytes(Packed("xyz"))}},
                  {rq::kElementImage, 0, 3, 9, corners},
                  elementImage,
                  StatusBlind(3, "buf=78797a", "buf=-", false)});
  // Status 2 with an empty payload gives -1. Refused, the same empty answer carries status 1 and
  // gives 0, as a garbled answer and a broken link do.
  rows.push_back({"ReadElementImage (busy)",
                  {{rq::kElementImage, Full(2, 0, 0, {})}},
                  {rq::kElementImage, 0, 3, 9, corners},
                  elementImage,
                  {ContractOutcome{-1, "buf=-"}, ContractOutcome{0, "buf=-"}, ContractOutcome{0, "buf=-"},
                   ContractOutcome{0, "buf=-"}}});

  rows.push_back(PayloadRow("ReadHistoryCurveEnable", rq::kHistoryCurveEnable, 3, 9, false,
                            [](CHmiDriver& d, uint8_t** b) { return d.ReadHistoryCurveEnable(3, 9, b); }));
  rows.push_back(PayloadRow("ReadHistoryCurveLimits", rq::kHistoryCurveLimits, 3, 9, false,
                            [](CHmiDriver& d, uint8_t** b) { return d.ReadHistoryCurveLimits(3, 9, b); }));
  rows.push_back(PayloadRow("ReadListPage", rq::kListPage, 3, 9, false,
                            [](CHmiDriver& d, uint8_t** b) { return d.ReadListPage(3, 9, b); }));
  // From here to ReadLoginBlockB the flag argument is true: these login reads note a lost link,
  // while the payload reads before them leave it unnoted.
  rows.push_back(PayloadRow("ReadLoginItems", rq::kLoginItems, 0, 0, true,
                            [](CHmiDriver& d, uint8_t** b) { return d.ReadLoginItems(b); }));
  rows.push_back(PayloadRow("ReadLoginBlockA", rq::kLoginBlockA, 0, 0, true,
                            [](CHmiDriver& d, uint8_t** b) { return d.ReadLoginBlockA(b); }));
  rows.push_back(PayloadRow("ReadLoginSettings", rq::kLoginSettings, 0, 0, true,
                            [](CHmiDriver& d, uint8_t** b) { return d.ReadLoginSettings(b); }));
  rows.push_back(PayloadRow("ReadLoginBlockB", rq::kLoginBlockB, 0, 0, true,
                            [](CHmiDriver& d, uint8_t** b) { return d.ReadLoginBlockB(b); }));

  // One byte, the inflated length and zlib data, inflated into the buffer.
  rows.push_back({"ReadAccountTable",
                  {{rq::kAccountTable, PanelAnswer::Bytes(Packed("abc", 1))}},
                  {rq::kAccountTable, 0, 0, 0, {}},
                  [](CHmiDriver& d) {
                    // Larger than the three inflated bytes, so the row also checks that nothing
                    // behind them is written.
                    uint8_t out[16];
                    std::memset(out, kUnset, sizeof out);
                    const int r = d.ReadAccountTable(out, sizeof out);
                    return ContractOutcome{r, HexOf(out, sizeof out)};
                  },
                  StatusBlind(3, "616263" + Repeat("ee", 13), Repeat("ee", 16), true)});

  // Both values come from the reply's arguments. The payload is empty, which makes the result 0
  // even on success.
  rows.push_back({"ReadPanelInfo",
                  {{rq::kPanelInfo, PanelAnswer::Args(7, 0x30068)}},
                  {rq::kPanelInfo, 0, 0, 0, {}},
                  [](CHmiDriver& d) {
                    uint32_t info = 0xEEEEEEEE, firmware = 0xEEEEEEEE;
                    const int r = d.ReadPanelInfo(&info, &firmware);
                    return ContractOutcome{r, "info=" + Word(info) + " firmware=" + Word(firmware)};
                  },
                  StatusBlind(0, "info=7 firmware=30068", "info=" + kUnsetWord + " firmware=" + kUnsetWord, true)});

  // Control answers 1 when the panel answered, never touching link-lost.
  for (const auto& [what, command, value] :
       {std::tuple{1, rq::kProjectSize, 1234u}, std::tuple{2, rq::kProjectCrc, 0xCAFEu}}) {
    // A plain int copied out of the structured binding, so the lambda holds an ordinary variable
    // by value after the loop has moved on.
    const int w = what;
    rows.push_back({what == 1 ? "Control (project size)" : "Control (project CRC-32)",
                    {{command, PanelAnswer::Args(value)}},
                    {command, 0, 0, 0, {}},
                    [w](CHmiDriver& d) {
                      uint32_t out = 0xEEEEEEEE;
                      const int r = d.Control(w, &out);
                      return ContractOutcome{r, "value=" + Word(out)};
                    },
                    StatusBlind(1, "value=" + Word(value), "value=" + kUnsetWord, false)});
  }
  return rows;
}

// An empty list means the driver kept the contract. A difference is collected and the run goes on,
// so one call reports the faults of all rows and conditions.
std::vector<std::string> RunDriverContract(const ContractSubject& subject) {
  std::vector<std::string> faults;
  for (const ContractRow& row : DriverContract()) {
    // The index picks both the condition and its expected outcome, so the outcomes in a row must
    // keep the order of kPanelConditions.
    for (size_t c = 0; c < kPanelConditions.size(); ++c) {
      const PanelCondition condition = kPanelConditions[c];
      subject.arrange(row, condition);
      ContractOutcome got = row.call(*subject.driver);
      // The rows' lambdas cannot see the flag and leave it false; it has to be filled in after the
      // call and before the comparison.
      got.linkLost = subject.linkLost();
      const std::string where =
          std::string(subject.name) + ": " + row.operation + " when the panel " + PanelConditionName(condition);
      if (!(got == row.expected[c]))
        faults.push_back(where + ": " + DescribeOutcome(got) + ", expected " + DescribeOutcome(row.expected[c]));
      // A broken connection delivers nothing; otherwise the first request
      // arrives as the protocol has it.
      if (condition == PanelCondition::kLinkLost) continue;
      // Only the first request is compared, so further requests, such as the plain image after the
      // compressed one, are not examined here.
      const std::vector<PanelRequest> received = subject.received();
      if (received.empty()) {
        faults.push_back(where + ": the panel received nothing");
      } else if (DescribeRequest(received.front()) != DescribeRequest(row.request)) {
        faults.push_back(where + ": the panel received " + DescribeRequest(received.front()) + ", expected " +
                         DescribeRequest(row.request));
      }
    }
  }
  return faults;
}

// The hooks keep a reference to the driver and the subject keeps the name's pointer, so both must
// outlive the subject.
ContractSubject DoubleSubject(const char* name, PanelDriverDouble& driver) {
  ContractSubject s;
  s.name = name;
  s.driver = &driver;
  s.arrange = [&driver](const ContractRow& row, PanelCondition condition) {
    driver.ClearAnswers();
    // Mends a link the previous condition broke. Control(0) sends no request, so it uses up no
    // answer and leaves nothing in the log.
    driver.Control(0, nullptr);
    driver.ClearSent();
    driver.linkLostNoted = false;
    // Scripts each request of the row under the same condition, so the second request of a refused
    // operation is refused too.
    for (const auto& [command, answer] : row.answers) driver.Answer(command, AnswerUnder(answer, condition));
  };
  // Hands out a copy of the log, which later requests do not change.
  s.received = [&driver] { return driver.sent; };
  s.linkLost = [&driver] { return driver.linkLostNoted; };
  return s;
}
