/*
 * Two scrolling tables show records that the panel keeps in ring buffers: one prints chosen words
 * of a record as columns, the other turns one word into a state and draws that state's text. A
 * refresh first takes the answer to the last request, then asks for the records under the scroll
 * bar's thumb; the reply is checked, parsed and copied into the table's own storage, and painting
 * reads that storage alone. The record total lives in the shared buffer, so an answer to one table
 * also reaches the others that show the same buffer. While the project is read, the buffer number
 * and the time and date switches must come before the key that lays out the rows, because they
 * decide how much storage is made.
 */
#include "vistell/elements/history_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/byte_io.h"
#include "vistell/core/debug.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/globals.h"
#include "vistell/core/history_service.h"
#include "vistell/core/panel_stamp.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/date_text.h"
#include "vistell/gfx/decimal_text.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/text_draw.h"
#include "vistell/gfx/value_text.h"

namespace {

// The panel's cell texts fit 64 bytes: 31 words of string and the end.
constexpr size_t kCellSize = 64;
constexpr uint8_t kMaxStringWords = 31;
constexpr uint8_t kLeftMiddle = 0x21;
constexpr int kGap = 10;
// Added to a measured text to give its cell width. Headings and rows use the same sum for time and
// date, which keeps them in line.
constexpr int kCellPad = 5;
// The memFmt codes that produce a text. kString is handled in HistoryFieldText; a code outside
// this list ends as an empty cell.
constexpr uint8_t kBcd = 1, kSigned = 2, kUnsigned = 3, kHex = 4, kFloat = 6, kSignedBcd = 7, kString = 9;

GfxColour Colour(uint32_t value) { return static_cast<GfxColour>(value); }
int TextWidth(const char* text, int font) { return GfxGetTextWidth(text, 0, font); }

bool StartsWith(const char* key, const char* prefix) { return std::strncmp(key, prefix, std::strlen(prefix)) == 0; }

// The number right behind a key word; -1 when none follows.
long NumberAfter(const char* key, const char* word) {
  // The word is skipped by its length alone, so the caller must have checked the prefix.
  // "ColumnWidth12" gives 12; a sign is no digit and gives -1.
  const char* rest = key + std::strlen(word);
  if (*rest < '0' || *rest > '9') return -1;
  return std::strtol(rest, nullptr, 10);
}

size_t LanguageCount() { return g_TotalLanguage; }

// Null stands for a buffer the project does not have, so callers test the result before they use
// it.
HistoryBuffer* BufferAt(uint8_t index) {
  return index < HistoryBuffers.buffers.size() ? &HistoryBuffers.buffers[index] : nullptr;
}

// Drops leading digits beyond n, pads with zeros when asked, places the point.
void FitDigits(std::string& text, const HistoryColumn& c) {
  char buffer[kCellSize];
  std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
  // The sign is not counted as a digit, otherwise a negative number would lose one digit too many.
  const size_t len = std::strlen(buffer) - (buffer[0] == '-' ? 1 : 0);
  const size_t n = static_cast<size_t>(c.intNum) + c.dotNum;
  // With intNum 2 and dotNum 2, n is 4: "12345" loses its first digit and becomes "2345", then
  // "23.45". The helpers take the count as one byte, hence the limit of 255.
  if (len > n) GfxDropLeadingDigits(buffer, static_cast<uint8_t>(std::min<size_t>(len - n, 255)));
  if (c.fillZero && len < n) GfxInsertLeadingZeros(buffer, sizeof buffer, static_cast<uint8_t>(std::min<size_t>(n - len, 255)));
  // The point goes in last, since the counts above treat the text as digits only. With zero fill,
  // "7" becomes "0007" and then "00.07".
  if (c.dotNum != 0) GfxInsertDecimalPoint(buffer, sizeof buffer, c.dotNum);
  text = buffer;
}

// Tells real BCD from other bits: a nibble above 9 prints as a letter in hex and fails this test.
bool AllDigits(const std::string& text) { return !text.empty() && GfxIsDigitText(text.c_str()); }

// A fetch of the records in view; empty when the panel gave nothing usable.
bool Fetch(uint8_t buffer, uint32_t first, uint32_t count, bool stamps, uint16_t words, uint32_t most,
           const char* trace, HistoryRecords& out) {
  ReplyBuffer reply;
  // Buffers and records are counted from 0 in the tables and from 1 in the request, so both get 1
  // added here.
  const int length =
      FetchHistoryRecords(static_cast<uint16_t>(buffer + 1), first + 1, count, stamps ? 1 : 0, reply.Out());
  if (length <= 0 || !reply) return false;
  // The count is read first to trace a reply with too many records.
  platform::ByteReader in(reply.get(), static_cast<size_t>(length));
  HistoryReplyHead head;
  if (ReadHistoryHead(in, &head) && head.count > most) {
    DebugPrint(trace, static_cast<int>(head.count), static_cast<int>(most));
    return false;
  }
  // Starts again at the first byte with a reader of its own, because the one above has already
  // moved past the head.
  return ReadHistoryRecords(reply.get(), static_cast<size_t>(length), words, most, out).ok();
}

// The panel's record total goes to the buffer every table of it shares; rows
// the reply does not cover keep what they showed.
void StoreRecords(const HistoryRecords& reply, HistoryBuffer* buffer, std::vector<uint8_t>& stamps,
                  std::vector<uint16_t>& records) {
  if (buffer) buffer->headCounter = reply.panelTotal;
  // The smaller size wins because the two can differ: the event table keeps storage for its full
  // capacity while it may ask for a shorter page.
  if (reply.stamped && !stamps.empty())
    std::copy_n(reply.stamps.begin(), std::min(reply.stamps.size(), stamps.size()), stamps.begin());
  std::copy_n(reply.words.begin(), std::min(reply.words.size(), records.size()), records.begin());
}

}  // namespace

// Parses the head, then the stamps if there are any, then the records as big-endian words. Nothing
// is written to out until the whole reply has been read, so a failed call leaves the caller's
// records as they were. A null payload counts as an empty one, and bytes behind the last record
// are ignored.
platform::ReadResult ReadHistoryRecords(const uint8_t* payload, size_t length, uint16_t recordWords,
                                        uint32_t maxRecords, HistoryRecords& out) {
  platform::ByteReader in(payload, payload ? length : 0);
  HistoryReplyHead head;
  if (const platform::ReadResult r = ReadHistoryHead(in, &head); !r) return r;
  const uint32_t count = head.count;
  if (count > maxRecords) return platform::ReadResult::Refused();
  // The products are made in 64 bits, since a 32-bit count times the record size could wrap round
  // and pass the length check below.
  const uint64_t stampBytes = head.stamped ? uint64_t{count} * kHistoryStampBytes : 0;
  const uint64_t recordBytes = uint64_t{count} * recordWords * 2;
  // Checked before the vector is made, so a wrong count cannot ask for more memory than the
  // payload could fill. Three unstamped records of 4 words need 24 bytes.
  if (stampBytes + recordBytes > in.remaining()) return platform::ReadResult::PastEnd();
  const std::string_view stamps = in.Take(static_cast<size_t>(stampBytes));
  std::vector<uint16_t> words(static_cast<size_t>(count) * recordWords);
  for (uint16_t& word : words) word = in.U16BE();
  if (!in.ok()) return platform::ReadResult::PastEnd();
  out.stamped = head.stamped;
  out.count = count;
  out.panelTotal = head.total;
  out.stamps.assign(stamps.begin(), stamps.end());
  out.words = std::move(words);
  return platform::ReadResult::Valid(count);
}

// Turns the raw value into text by memFmt. The integer formats are then cut, padded and given
// their point by FitDigits; a float gets its digits from the float helpers and returns early.
std::string FormatHistoryNumber(uint32_t value, uint8_t words, const HistoryColumn& c) {
  char text[kCellSize];
  std::string s;
  switch (c.memFmt) {
    case kBcd:
    case kSignedBcd: {
      // A negative BCD number carries F in the top nibble of its one or two words; without that
      // mark it is read as plain BCD in the else branch.
      const uint32_t signNibble = words == 1 ? 0xF000u : 0xF0000000u;
      if (c.memFmt == kSignedBcd && (value & signNibble) == signNibble && (words == 1 || words == 2)) {
        // The leading 0 keeps a place for the sign. 0xF123 in one word prints as "0123", passes
        // the digit test and becomes "-123".
        std::snprintf(text, sizeof text, "0%lX",
                      static_cast<unsigned long>(words == 1 ? value & 0x0FFFu : value & 0x0FFFFFFFu));
        s = text;
        if (!AllDigits(s)) return "?";
        s[0] = '-';
      } else {
        // BCD digits are hex digits, so 0x1234 prints as "1234" with no conversion, while 0x12A4
        // contains a letter and shows "?".
        std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(value));
        s = text;
        if (!AllDigits(s)) return "?";
      }
      break;
    }
    case kSigned:
      // Going through int32_t first keeps the sign where long has 64 bits: 0xFFFFFFFE prints as -2
      // and not as 4294967294.
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(static_cast<int32_t>(value)));
      s = text;
      break;
    case kUnsigned:
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
      s = text;
      break;
    case kHex:
      std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(value));
      s = text;
      break;
    case kFloat: {
      // The value holds the bits of a float, not an integer. It is rounded to the shown decimals
      // before it is made into text.
      const double rounded = GfxRoundDecimals(GfxFloatBitsToDouble(value), c.dotNum);
      std::string fixed = FixedText(static_cast<float>(rounded), c.intNum, c.dotNum);
      std::snprintf(text, sizeof text, "%s", fixed.c_str());
      GfxFormatDecimalText(text, sizeof text, c.intNum, c.dotNum, c.fillZero);
      return text;
    }
    default:
      // Kinds without a text of their own show an empty cell.
      return "";
  }
  FitDigits(s, c);
  return s;
}

// Returns false with an empty text when the field has no words, leaves its record or is a number
// of more than two words. The text is cleared first, so the caller's string cannot keep the
// previous cell.
bool HistoryFieldText(const uint16_t* record, uint16_t recordWords, const HistoryColumn& c, std::string* text) {
  text->clear();
  // memLen holds the number of words plus 1, so 0 must leave here before the subtraction wraps
  // round.
  if (c.memLen == 0) return false;
  // memLen 3 means 2 words. With memPos 2 they are words 2 and 3, which fit a record of 4 words;
  // with memPos 3 the sum is 5 and the field is refused.
  const unsigned words = c.memLen - 1u;
  // The field must lie inside its record, or it would be read from the next.
  if (words == 0 || words > recordWords || c.memPos + words > recordWords) return false;
  const uint16_t* field = record + c.memPos;
  if (c.memFmt == kString) {
    const unsigned shown = std::min<unsigned>(words, kMaxStringWords);
    for (unsigned i = 0; i < shown; ++i) {
      // The low byte is the first character of a pair: 0x4241 gives "AB". A zero byte in either
      // half ends the string.
      const char low = static_cast<char>(field[i] & 0xFF), high = static_cast<char>(field[i] >> 8);
      if (low == '\0') break;
      text->push_back(low);
      if (high == '\0') break;
      text->push_back(high);
    }
    return true;
  }
  uint32_t value = 0;
  if (words == 1) {
    value = field[0];
    // Carries the sign of a single word into 32 bits: 0xFFFE becomes 0xFFFFFFFE, which prints as
    // -2. The other formats keep the upper half zero.
    if (c.memFmt == kSigned && value > 0x7FFF) value |= 0xFFFF0000u;
  } else if (words == 2) {
    // The first word is the low half: 0x5678 followed by 0x1234 makes 0x12345678.
    value = field[0] | (static_cast<uint32_t>(field[1]) << 16);
  } else {
    return false;
  }
  *text = FormatHistoryNumber(value, static_cast<uint8_t>(words), c);
  return true;
}

// ---- shared by both tables ----

void CHistoryTableBox::Init() {
  CElement::Init();
  scroll_ = TableScroll{};
  // Set after scroll_ is replaced, because the fresh value would wipe the flags.
  scroll_.bar.barFlags = kGfxScrollHorizontal | kGfxScrollVertical;
  // Both refreshes ask for nothing while records_ is empty, so the table stays quiet until its
  // rows are laid out again.
  records_.clear();
  stamps_.clear();
}

HistoryBuffer* CHistoryTableBox::Buffer() const { return BufferAt(readBuffer_); }

int CHistoryTableBox::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CHistoryTableBox;
  using Keys = ElementKeys<Box>;
  static const Keys keys{
      {element_keys::kShowTime, [](Box& self, const KeyArgs& a) { self.showTime_ = a.Flag(); }},
      {element_keys::kShowDate, [](Box& self, const KeyArgs& a) { self.showDate_ = a.Flag(); }},
      {element_keys::kTimeFmt, Keys::Store<&Box::timeFmt_>},
      {element_keys::kDateFmt, Keys::Store<&Box::dateFmt_>},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

// Marks the stored rows as belonging to this visit; StartVisit takes the mark away again.
void CHistoryTableBox::TakeRecords(const HistoryRecords& reply) {
  StoreRecords(reply, Buffer(), stamps_, records_);
  rowsOfVisit_ = true;
}

void CHistoryTableBox::AskRecords(uint32_t first, uint32_t count, uint32_t most, const char* trace) {
  const HistoryBuffer* buffer = Buffer();
  if (buffer == nullptr) return;
  // The request gets copies of all it needs and no pointer to the table or its buffer, so later
  // changes to either cannot reach it. The trace is a string literal of the caller and outlives
  // the request.
  const uint8_t index = readBuffer_;
  const bool stamps = showTime_ || showDate_;
  const uint16_t words = buffer->sample.count;
  if (!recordsRead_.Ask([index, first, count, stamps, words, most, trace](AskedRecords& next) {
        // Usable records and a panel that answered are noted apart, so an unusable answer can
        // still count as a sign of life.
        next.taken = Fetch(index, first, count, stamps, words, most, trace, next.reply);
        next.answered = PanelAnsweredLast();
      }))
    return;
  // Kept for the answer: TakeAskedRecords compares this first record with the thumb's place by
  // then. A request that was not accepted leaves both notes alone, as they belong to the one
  // before.
  askedFirst_ = first;
  askedPlacedBy_ = placedBy_;
  // An empty table would say the panel holds no record.
  if (!HasRows()) recordsRead_.ShowsNoAnswer();
}

// Gives the bar the panel's new total and returns the first record it now shows. The layout may
// move the thumb, so the position is read after it. A total of 0 or an unchanged one leaves the
// bar alone.
uint32_t CHistoryTableBox::PlaceRows(uint32_t panelTotal) {
  GfxScrollBar& bar = scroll_.bar;
  if (panelTotal == 0 || panelTotal == bar.vTotal) return bar.vPosition;
  bar.vTotal = panelTotal;
  GfxLayoutVerticalScrollBar(drawingWidth_, drawingHeight_, &bar, 0, 0, 0);
  return bar.vPosition;
}

// Returns false while an answer is still awaited, which stops the refresh from asking again. True
// means that nothing is pending any more, whether or not new rows came in.
bool CHistoryTableBox::TakeAskedRecords() {
  if (!recordsRead_.Asking()) return true;
  const std::optional<AskedRecords> answer = recordsRead_.Take();
  if (!answer) return false;
  if (!answer->taken) {
    // An answer with nothing usable leaves the rows as they were, yet the
    // panel still answers: what shows is as old as this asking.
    recordsRead_.Answered(answer->answered);
    return true;
  }
  // A thumb at the end follows the panel's total, which only the answer
  // tells: records asked before it was known are a page the thumb no longer
  // shows. Asked where an earlier answer's total placed them, they were the
  // newest as of that earlier asking; asked with no total of this visit
  // known (the ring's first page), they are not shown, and the page under
  // the thumb is asked for at once.
  const PictureDate asked{true, recordsRead_.SentAt().At()};
  // Suppose records were asked from 90 and the new total moves the thumb to 95. The rows no longer
  // match, so they are shown only if an earlier answer of this visit had placed them, and then
  // with that earlier asking's date.
  const bool shown = PlaceRows(answer->reply.panelTotal) == askedFirst_;
  if (shown || askedPlacedBy_.known) {
    TakeRecords(answer->reply);
    recordsRead_.Answered(answer->answered, shown ? asked : askedPlacedBy_);
  } else {
    // The total is kept even though the rows are not: painting sets the bar from headCounter, and
    // an old total there would undo what PlaceRows has just laid out.
    if (HistoryBuffer* buffer = Buffer()) buffer->headCounter = answer->reply.panelTotal;
    recordsRead_.Answered(answer->answered);
  }
  // The next request copies this as the asking that placed it. Returning true lets the same
  // refresh send that request.
  placedBy_ = asked;
  return true;
}

void CHistoryTableBox::StartVisit() {
  // Rows of an earlier visit are not shown again (the read drops those still
  // on their way); this visit's first answer brings the rows.
  rowsOfVisit_ = false;
  // The bars stay as laid out too, until this visit's first answer.
  ResetTableScroll(scroll_.bar, drawingWidth_, drawingHeight_);
  // With the totals at 0, PlaceRows sees the first real total as a change and lays the bar out for
  // it.
  scroll_.bar.vTotal = scroll_.bar.hTotal = 0;
  // Forgets which asking placed the thumb, so the first answer of this visit is shown only if its
  // rows match the thumb.
  placedBy_ = askedPlacedBy_ = {};
  SetDirty();
}

int CHistoryTableBox::PenDown(int x, int y) { return TablePenDown(scroll_, *this, x, y, press_); }
int CHistoryTableBox::PenUp(int, int) { return TablePenUp(scroll_); }
int CHistoryTableBox::PenMove(int x, int y) { return TablePenMove(scroll_, *this, x, y); }

void CHistoryTableBox::PaintScrollBar(GfxContext* ctx, int x, int y) {
  PaintTableScrollBar(ctx, x, y, drawingWidth_, drawingHeight_, scroll_, borderColour_);
}

// ---- data table ----

void CHistoryPart2Box::Init() {
  CHistoryTableBox::Init();
  columns_.clear();
  // Names the column that the unnumbered column keys fill, so it restarts together with the
  // columns.
  cursor_ = 0;
  fontSize_ = 1;
}

uint32_t CHistoryPart2Box::ModeWord() const { return GfxDateTimeMode(showTime_, showDate_, timeFmt_, dateFmt_); }

int CHistoryPart2Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  const int32_t v = ProjectNumber(value);
  // Column fields of one byte keep the low 8 bits only: 258 is stored as 2.
  const auto byte = static_cast<uint8_t>(v);
  const auto word = static_cast<uint32_t>(v);
  using Box = CHistoryPart2Box;
  using Keys = ElementKeys<Box>;
  static const Keys keys{
      {element_keys::kFontSize, Keys::Store<&Box::fontSize_>},
      {"ReadBuffer", [](Box& self, const KeyArgs& a) { self.readBuffer_ = static_cast<uint8_t>(int64_t{a.Number()} - 1); }},
      {"ShowTitle", Keys::Store<&Box::showTitle_>},
      {"ShowGrid", Keys::Store<&Box::showGrid_>},
      {"ShowGridRow", Keys::Store<&Box::showGridRow_>},
      {"GridColor", Keys::Store<&Box::gridColour_>},
      {"TitleBkgColor", Keys::Store<&Box::titleBkgColour_>},
      {"TitleTextColor", Keys::Store<&Box::titleTextColour_>},
      {"nField",
       [](Box& self, const KeyArgs& a) {
         const auto byte = static_cast<uint8_t>(a.Number());
         ResetTableScroll(self.scroll_.bar, self.drawingWidth_, self.drawingHeight_);
         // Uses the font, the title switch, the buffer and the time and date switches as read so
         // far, so their keys must stand before nField in the project.
         self.LayOutRows();
         self.columns_.assign(byte, HistoryColumn{});
         // -1 means no title in that language. The lists get their full size here, since the title
         // keys below write only to entries that exist.
         for (HistoryColumn& c : self.columns_) c.titles.assign(LanguageCount(), -1);
         self.dateTitles_.assign(LanguageCount(), -1);
         self.timeTitles_.assign(LanguageCount(), -1);
         self.cursor_ = 0;
       }},
  };
  // Whole key words are tried first; the tests below handle keys that carry a number or belong to
  // the current column.
  if (keys.Parse(*this, cursor, key, value)) return 1;
  if (StartsWith(key, "ColumnWidth")) {
    const long n = NumberAfter(key, "ColumnWidth");
    // The project counts columns from 1: "ColumnWidth3" sets columns_[2]. A number outside the
    // columns is dropped, yet the key counts as handled.
    if (n >= 1 && static_cast<size_t>(n) <= columns_.size()) columns_[static_cast<size_t>(n - 1)].width = static_cast<uint16_t>(v);
    return 1;
  }
  if (StartsWith(key, "TitleTextOffset")) {
    long c = 0, l = 0;
    // "TitleTextOffset2-0" sets the title of the second column in language 0. Both numbers must be
    // there; 15 is the length of the word before them.
    if (std::sscanf(key + 15, "%ld-%ld", &c, &l) == 2 && c >= 1 && static_cast<size_t>(c) <= columns_.size() && l >= 0 &&
        static_cast<size_t>(l) < columns_[static_cast<size_t>(c - 1)].titles.size())
      columns_[static_cast<size_t>(c - 1)].titles[static_cast<size_t>(l)] = v;
    return 1;
  }
  if (StartsWith(key, "TDateTextOffset") || StartsWith(key, "TTimeTextOffset")) {
    // The second letter, D or T, picks the list. Both words have 15 letters, so one of them can
    // measure either key.
    std::vector<int32_t>& titles = key[1] == 'D' ? dateTitles_ : timeTitles_;
    const long l = NumberAfter(key, "TDateTextOffset");
    if (l >= 0 && static_cast<size_t>(l) < titles.size()) titles[static_cast<size_t>(l)] = v;
    return 1;
  }
  // These keys carry no column number: they fill the column at cursor_, and DotNum closes it.
  // DotNum must therefore be the last key of its column.
  if (StartsWith(key, "MemLen") || StartsWith(key, "MemFmt") || StartsWith(key, "MemPos") ||
      StartsWith(key, "FillZero") || StartsWith(key, "FieldColor") || StartsWith(key, "IntNum") ||
      StartsWith(key, "DotNum")) {
    if (cursor_ < columns_.size()) {
      HistoryColumn& c = columns_[cursor_];
      if (StartsWith(key, "MemLen")) c.memLen = byte;
      else if (StartsWith(key, "MemFmt")) c.memFmt = byte;
      else if (StartsWith(key, "MemPos")) c.memPos = byte;
      else if (StartsWith(key, "FillZero")) c.fillZero = v != 0;
      else if (StartsWith(key, "FieldColor")) c.colour = word;
      else if (StartsWith(key, "IntNum")) c.intNum = byte;
      else c.dotNum = byte;
    }
    // Counts on even when no column is left; the test above then drops the surplus keys without
    // writing past the columns.
    if (StartsWith(key, "DotNum")) ++cursor_;
    return 1;
  }
  return CHistoryTableBox::ParseProperty(cursor, key, value);
}

void CHistoryPart2Box::LayOutRows() {
  const int th = GfxGetTextHeight("A", fontSize_);
  // The first project of a run is read before the system fonts are: the
  // rows are laid out at the first refresh then.
  layoutPending_ = th <= 0;
  // Height 200, a scroll bar of 20 and a title line of 16 leave 164 pixels, which is 10 rows of
  // 16.
  const int room = drawingHeight_ - g_GfxScrollBarWidth - (showTitle_ == 1 ? th : 0);
  const uint16_t rows = th > 0 && room > 0 ? static_cast<uint16_t>(room / th) : 0;
  scroll_.bar.vPage = rows;
  const HistoryBuffer* buffer = Buffer();
  const size_t words = buffer ? buffer->sample.count : 0;
  // Makes zeroed storage for one page, so rows held until now are lost. It stays empty without
  // rows or a buffer, which keeps the refresh from asking.
  records_.assign(rows != 0 && buffer ? size_t{rows} * words : 0, 0);
  // Without time and date no stamps are asked for, and the empty vector tells the painting to
  // leave those columns out.
  stamps_.assign(rows != 0 && buffer && (showTime_ || showDate_) ? size_t{rows} * kHistoryStampBytes : 0, 0);
}

void CHistoryPart2Box::Refresh() {
  if (layoutPending_) LayOutRows();
  if (!TakeAskedRecords()) return;
  HistoryBuffer* buffer = Buffer();
  // Asks for no more than the ring can hold: a ring of 4 under a page of 10 rows asks for 4.
  const uint32_t count = buffer && !records_.empty() ? std::min<uint32_t>(buffer->ringLength, scroll_.bar.vPage) : 0;
  if (count == 0) {
    // Nothing is asked while the panel holds no record, so no request can
    // be late for what the table shows: a healthy link is not marked.
    recordsRead_.Forget();
    return;
  }
  const uint32_t rows = scroll_.bar.vPage;
  // The reply may hold up to a full page, as that is what records_ has room for; more is traced
  // and refused.
  AskRecords(scroll_.bar.vPosition, count, rows, "History2 data %d > %d\n");
}

void CHistoryPart2Box::Paint(GfxContext* ctx) {
  const ElementState& state = PaintState(*this);
  GfxFillRect(ctx, 0, 0, drawingWidth_ - 1, drawingHeight_ - 1, Colour(state.backColour));
  if (HasRows()) PaintTable(ctx, 0, 0);
  PaintScrollBar(ctx, 0, 0);
  // The frame comes last because cells and grid lines can run over the edge.
  GfxSetPenColour(ctx, Colour(borderColour_));
  GfxDrawBoxOutline(ctx, 0, 0, drawingWidth_ - 1, drawingHeight_ - 1);
}

void CHistoryPart2Box::PaintTable(GfxContext* ctx, int x, int y) {
  HistoryBuffer* buffer = Buffer();
  if (!buffer) return;
  GfxScrollBar& bar = scroll_.bar;
  const uint32_t N = buffer->headCounter;
  const int W = drawingWidth_, H = drawingHeight_, B = g_GfxScrollBarWidth;
  const RECT box{x, y, x + W - 1, y + H - 1};
  // No record yet: the bars go back to an empty range. The test on vTotal keeps later paints from
  // laying them out again.
  if (N == 0) {
    if (bar.vTotal != 0) {
      bar.vTotal = bar.hTotal = 0;
      GfxLayoutScrollBars(W, H, &bar, 0, x, y);
    }
    return;
  }
  bar.vTotal = N;
  GfxLayoutVerticalScrollBar(W, H, &bar, 0, x, y);
  const uint16_t words = buffer->sample.count;
  // The page, the panel's total and the stored records each limit the rows. A record of 0 words
  // gives no rows and avoids the division.
  const size_t rows = std::min<size_t>({bar.vPage, N, words ? records_.size() / words : 0});
  const int font = fontSize_;
  GfxSetFont(ctx, font);
  const uint32_t mode = ModeWord();
  const bool dated = showTime_ || showDate_;

  // The horizontal range from the widest row a column's format can make.
  int widest = kCellPad + (dated ? GfxGetDateTimeTextWidth(mode, font) : 0);
  for (const HistoryColumn& c : columns_) {
    // A column with a width of its own uses that. Width 0 sizes cells by their text, so the sum
    // takes the longest number the format allows: intNum 3 and dotNum 2 measure "00000", the gap
    // and a point.
    if (c.width != 0) {
      widest += c.width;
      continue;
    }
    const std::string zeros(std::max<size_t>(static_cast<size_t>(c.intNum) + c.dotNum, 1), '0');
    widest += TextWidth(zeros.c_str(), font) + kGap;
    if (c.dotNum) widest += TextWidth(".", font);
    if (c.memFmt == kSigned || c.memFmt == kFloat || c.memFmt == kSignedBcd) widest += TextWidth("-", font);
    // A word holds two characters, so memLen 5 stands for 4 words and room for 8 letters. The
    // lower bound keeps memLen 0 from giving a negative width.
    if (c.memFmt == kString) widest += TextWidth("A", font) * 2 * std::max(c.memLen - 1, 0);
  }
  // The horizontal range counts steps as wide as the scroll bar: 205 pixels with a bar of 20 give
  // 11 steps.
  const uint32_t columnsTotal = static_cast<uint32_t>(widest / B + 1);
  if (columnsTotal != bar.hTotal) {
    bar.hTotal = columnsTotal;
    GfxLayoutHorizontalScrollBar(W, H, &bar, 0, x, y);
  }

  const int th = GfxGetTextHeight("A", font);
  RECT row{box.left, box.top, box.right, box.top + th};
  // The bar's position in pixels, negative because the content moves left: position 3 with a bar
  // of 20 shifts it by -60.
  const int shift = -static_cast<int>(bar.hPosition) * B;
  // Read once, so all titles of one paint are in the same language.
  const size_t language = g_CurrentLanguage.load();
  auto title = [&](const std::vector<int32_t>& ids, int left, int right) {
    const int32_t id = language < ids.size() ? ids[language] : -1;
    if (id != -1)
      GfxDrawTextPicture(ctx, left, row.top, right, row.bottom, ids, id, Colour(titleTextColour_), kLeftMiddle, 0, 0);
  };
  auto gridLine = [&](int at) {
    GfxSetPenColour(ctx, Colour(gridColour_));
    GfxDrawVLine(ctx, at, box.top, box.bottom);
  };
  if (showTitle_ == 1) GfxFillRect(ctx, row.left, row.top, row.right, row.bottom, Colour(titleBkgColour_));
  const bool headed = showTitle_ == 1 || showGrid_ == 1;
  char text[kCellSize];
  int t = shift;
  // Time and date have no width in the project, so their headings are measured from the stamp of
  // the first stored record.
  if (dated && !stamps_.empty() && headed) {
    GfxDateTime dt{};
    const PanelStamp first = StampAt(stamps_, 0);
    GfxUnpackDateTime(&dt, first.dateTime, first.year);
    if (showTime_) {
      text[0] = '\0';
      GfxFormatTime(dt, text, timeFmt_);
      const int w = TextWidth(text, font) + kCellPad;
      if (showTitle_ == 1) title(timeTitles_, box.left + t, box.left + t + w - 1);
      if (showGrid_ == 1) gridLine(box.left + t + w);
      t += w;
    }
    if (showDate_) {
      text[0] = '\0';
      GfxFormatDate(dt, text, dateFmt_);
      const int w = TextWidth(text, font) + kCellPad;
      if (showTitle_ == 1) title(dateTitles_, box.left + t, box.left + t + w - 1);
      if (showGrid_ == 1) gridLine(box.left + t + w);
      t += w;
    }
  }
  if (headed) {
    for (const HistoryColumn& c : columns_) {
      if (showGrid_ == 1) gridLine(box.left + t);
      // A column sized by its text has no fixed width to centre a heading on, so it gets no title.
      if (showTitle_ == 1 && c.width) title(c.titles, box.left + t, box.left + t + c.width - 1);
      t += c.width;
    }
    if (showGrid_ == 1) gridLine(box.left + t);
    if (showTitle_ == 1) {
      if (showGridRow_ == 1) {
        GfxSetPenColour(ctx, Colour(gridColour_));
        GfxDrawHLine(ctx, box.left, box.right, row.bottom);
      }
      // Only a title takes a line of its own; without one the first record starts at the top edge.
      row.top += th;
      row.bottom += th;
    }
  }

  const ElementState& state = PaintState(*this);
  std::string cell;
  for (size_t r = 0; r < rows; ++r) {
    t = shift;
    // The stamps are tested row by row, so a vector that is too short leaves out time and date and
    // is not read past its end.
    if (dated && stamps_.size() >= (r + 1) * kHistoryStampBytes) {
      GfxDateTime dt{};
      const PanelStamp stamp = StampAt(stamps_, r);
      GfxUnpackDateTime(&dt, stamp.dateTime, stamp.year);
      // Part 0 is the time and part 1 the date, the same order as in the heading.
      for (int part = 0; part < 2; ++part) {
        if (part == 0 ? !showTime_ : !showDate_) continue;
        text[0] = '\0';
        part == 0 ? GfxFormatTime(dt, text, timeFmt_) : GfxFormatDate(dt, text, dateFmt_);
        const int w = TextWidth(text, font) + kCellPad;
        GfxDrawTextBox(ctx, box.left + t, row.top, box.left + t + w - 1, row.bottom, font, Colour(state.fontColour),
                       kLeftMiddle, 0, 0, text, 0, 0);
        t += w;
      }
    }
    // Records lie one behind the other: row 2 of records of 5 words starts at word 10. The limit
    // on rows above keeps this inside the vector.
    const uint16_t* record = records_.data() + r * words;
    for (const HistoryColumn& c : columns_) {
      // The result is not needed: a field that cannot be read leaves an empty text, and its cell
      // still takes its width so the next columns keep their place.
      HistoryFieldText(record, words, c, &cell);
      const int w = c.width ? c.width : TextWidth(cell.c_str(), font) + kCellPad;
      GfxDrawTextBox(ctx, box.left + t, row.top, box.left + t + w - 1, row.bottom, font, Colour(c.colour), kLeftMiddle, 0,
                     0, cell.c_str(), 0, 0);
      t += w;
    }
    if (showGridRow_ == 1) {
      GfxSetPenColour(ctx, Colour(gridColour_));
      GfxDrawHLine(ctx, box.left, box.right, row.bottom);
    }
    row.top += th;
    row.bottom += th;
  }
}

// ---- event table ----

void CHistoryPart3Box::Init() {
  CHistoryTableBox::Init();
  messageFonts_.clear();
  fontArray_ = false;
  stateFonts_.clear();
  capacity_ = 0;
}

int CHistoryPart3Box::MessageFont() const {
  // One font serves all languages until a FontSize key has set up the list by language.
  if (!fontArray_) return messageFont_;
  return GfxPickLanguageEntry(messageFonts_, messageFont_, 0);
}

void CHistoryPart3Box::LayOutRows(int font) {
  const int th = GfxGetTextHeight("A", font);
  // Without the system fonts yet, again at the first refresh.
  layoutFont_ = th <= 0 ? font : -1;
  const int room = drawingHeight_ - g_GfxScrollBarWidth;
  scroll_.bar.vPage = th > 0 && room > 0 ? static_cast<uint16_t>(room / th) : 0;
  // Remembers how many rows the storage was made for, since painting may lower vPage when rows
  // turn out taller than the font.
  capacity_ = scroll_.bar.vPage;
  const HistoryBuffer* buffer = Buffer();
  const size_t words = buffer ? buffer->sample.count : 0;
  records_.assign(capacity_ && buffer ? size_t{capacity_} * words : 0, 0);
  stamps_.assign(capacity_ && buffer && (showTime_ || showDate_) ? size_t{capacity_} * kHistoryStampBytes : 0, 0);
}

int CHistoryPart3Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  const int32_t v = ProjectNumber(value);
  using Box = CHistoryPart3Box;
  using Keys = ElementKeys<Box>;
  static const Keys keys{
      {"ReadBuffer",
       [](Box& self, const KeyArgs& a) {
         // The project counts buffers from 1. The subtraction runs in 64 bits so the lowest number
         // cannot overflow; a key of 0 ends up as 255, which finds no buffer unless there are that
         // many.
         self.readBuffer_ = static_cast<uint8_t>(int64_t{a.Number()} - 1);
         ResetTableScroll(self.scroll_.bar, self.drawingWidth_, self.drawingHeight_);
       }},
      {"MemLen", Keys::Store<&Box::memLen_>},
      {"MemPos", Keys::Store<&Box::memPos_>},
      {"MemFmt", Keys::Store<&Box::readFormat_>},
      {"nState", Keys::Store<&Box::nState_>},
      {"DateTimeColor", Keys::Store<&Box::dateTimeColour_>},
      {"MessageSize",
       [](Box& self, const KeyArgs& a) {
         self.messageFont_ = a.Number();
         // The row height depends on the font, so each font setting sizes the page and its storage
         // anew.
         self.LayOutRows(self.MessageFont());
       }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  if (StartsWith(key, "HistMsgFontSize")) {
    const char* rest = key + 15;
    if (std::strlen(rest) < 3) return 1;
    // The key carries three digits for the state, one separator and up to three digits for the
    // language: "HistMsgFontSize002-001" is state 2, language 1. Without the second number,
    // language 0 is meant.
    const long s = std::strtol(std::string(rest, 3).c_str(), nullptr, 10);
    const long l = std::strlen(rest) > 4 ? std::strtol(std::string(rest + 4, std::min<size_t>(3, std::strlen(rest + 4))).c_str(), nullptr, 10) : 0;
    // The first of these keys makes the whole table from nState_, so nState must have been read
    // before it.
    if (stateFonts_.empty()) stateFonts_.assign(nState_, std::vector<int32_t>(LanguageCount(), 0));
    if (s >= 0 && s < static_cast<long>(stateFonts_.size()) && l >= 0 && static_cast<size_t>(l) < LanguageCount())
      stateFonts_[static_cast<size_t>(s)][static_cast<size_t>(l)] = v;
    // The key for the last state and last language closes the table, and only then are the rows
    // laid out. With 4 states and 2 languages that is state 3, language 1.
    if (s == static_cast<long>(nState_) - 1 && l == static_cast<long>(LanguageCount()) - 1 && !stateFonts_.empty()) {
      // The lowest font number sets the page; painting shortens it when the rows at hand need more
      // height.
      int smallest = INT32_MAX;
      for (const auto& fonts : stateFonts_)
        for (int32_t f : fonts) smallest = std::min(smallest, static_cast<int>(f));
      if (smallest != INT32_MAX) LayOutRows(smallest);
    }
    return 1;
  }
  if (StartsWith(key, "FontSize")) {
    if (LanguageCount() == 0) {
      messageFont_ = v;
    } else {
      if (!fontArray_) messageFonts_.assign(LanguageCount(), 0);
      fontArray_ = true;
      // A key without a number means language 0, as NumberAfter returns -1 for it.
      const long l = std::max(NumberAfter(key, "FontSize"), 0L);
      if (static_cast<size_t>(l) < messageFonts_.size()) messageFonts_[static_cast<size_t>(l)] = v;
    }
    LayOutRows(MessageFont());
    return 1;
  }
  return CHistoryTableBox::ParseProperty(cursor, key, value);
}

void CHistoryPart3Box::Refresh() {
  if (layoutFont_ != -1) LayOutRows(layoutFont_);
  if (!TakeAskedRecords()) return;
  HistoryBuffer* buffer = Buffer();
  // The last paint may have lowered this, so the request covers the rows that fitted then, not the
  // full capacity.
  const uint32_t rows = scroll_.bar.vPage;
  if (!buffer || records_.empty() || rows == 0) {
    // Nothing to ask: no request is late for what the table shows.
    recordsRead_.Forget();
    return;
  }
  AskRecords(scroll_.bar.vPosition, rows, rows, "History3 data %d > %d\n");
}

void CHistoryPart3Box::Paint(GfxContext* ctx) {
  const int B = g_GfxScrollBarWidth;
  GfxFillRect(ctx, 0, 0, drawingWidth_ - 1 - B, drawingHeight_ - 1 - B, Colour(PaintState(*this).backColour));
  if (HasRows()) PaintEvents(ctx, 0, 0);
  PaintScrollBar(ctx, 0, 0);
}

// Draws the rows from top to bottom until one no longer fits, and reports the widest row and
// whether the page length changed. Only the first pass may change the page, so the repeat cannot
// call for another one.
CHistoryPart3Box::Pass CHistoryPart3Box::PaintPass(GfxContext* ctx, int x, int y, uint32_t rows, bool first) {
  Pass pass;
  const HistoryBuffer* buffer = Buffer();
  const uint16_t words = buffer ? buffer->sample.count : 0;
  const int B = g_GfxScrollBarWidth;
  const uint32_t mode = GfxDateTimeMode(showTime_, showDate_, timeFmt_, dateFmt_);
  const int shift = static_cast<int>(scroll_.bar.hPosition) * B;
  int Y = 0;
  char text[kCellSize];
  for (uint32_t r = 0; r < rows; ++r) {
    bool hasState = false;
    // The state word must lie inside its record, otherwise it would come from the next one.
    if (memPos_ < words) {
      uint32_t value = 0;
      // Both limits must hold: the count in the project and the number of states the element
      // really has. A word that fails leaves the row without a state.
      if (GfxConvertBcdValue(records_[r * words + memPos_], &value, memLen_, readFormat_, 0) && value < nState_ &&
          value < stateCount_) {
        // Moves the whole element to this row's state, because state_, stateIndex_ and the text
        // lookup below all follow the selection.
        SelectState(static_cast<int32_t>(value));
        hasState = true;
      }
    }
    // The element still holds the state of an earlier row when this one has none, so the flag
    // decides and not state_ itself.
    const ElementState* state = hasState ? state_ : nullptr;
    int font = 0;
    if (!stateFonts_.empty()) {
      font = state && static_cast<size_t>(stateIndex_) < stateFonts_.size()
                 ? GfxPickLanguageEntry(stateFonts_[static_cast<size_t>(stateIndex_)], 0, 0)
                 : g_SystemFontStep + 1;
    } else {
      font = MessageFont();
    }
    const int T = GfxGetTextHeight("A", font);
    const int32_t key = state ? GetStateTextOffset() : -1;
    int pw = 0, ph = 0;
    const bool picture = key != -1 && TextPictureSize(key, &pw, &ph);
    // The taller of text and picture sets the height, so rows of one table can differ.
    const int rowHeight = std::max(T, picture ? ph : 0);
    // The row must end above the horizontal bar. With a height of 120, a bar of 20 and rows of 30,
    // the fourth would end at 120, beyond 100, so the page becomes 3 rows.
    if (drawingHeight_ - B < Y + rowHeight) {
      if (first && scroll_.bar.vPage != r) {
        scroll_.bar.vPage = static_cast<uint16_t>(r);
        pass.shrank = true;
      }
      break;
    }
    GfxSetFont(ctx, font);
    int x0 = 5;
    const int top = y + Y;
    if ((showTime_ || showDate_) && stamps_.size() >= (r + 1) * kHistoryStampBytes) {
      const PanelStamp stamp = StampAt(stamps_, r);
      text[0] = '\0';
      GfxFormatDateTime(mode, stamp.dateTime, stamp.year, text, sizeof text);
      GfxSetPenColour(ctx, Colour(dateTimeColour_));
      // Centred in the row: a text 16 high in a row of 30 starts 7 pixels down.
      GfxDrawText(ctx, x + x0 - shift, top + (rowHeight - T) / 2, text);
      x0 += TextWidth(text, font) + kGap;
    }
    if (!picture) {
      GfxSetPenColour(ctx, state ? Colour(state->fontColour) : g_GfxBrightRedColour);
      GfxDrawText(ctx, x + x0 - shift, top + (rowHeight - T) / 2, " ");
      x0 += TextWidth(" ", font) + kGap;
    } else {
      // A picture is found only for a row with a state, so state is not null here.
      GfxSetPenColour(ctx, Colour(state->fontColour));
      GfxDrawTextPictureAt(ctx, x + x0 - shift, top + (rowHeight - ph) / 2, key, nullptr);
      x0 += pw + kGap;
    }
    // x0 leaves the shift out, so the measured width does not depend on how far the table is
    // scrolled.
    pass.widest = std::max(pass.widest, x0);
    Y += rowHeight;
  }
  return pass;
}

void CHistoryPart3Box::PaintEvents(GfxContext* ctx, int x, int y) {
  HistoryBuffer* buffer = Buffer();
  // A record of 0 words leaves here too, as the row count below divides by it.
  if (!buffer || buffer->sample.count == 0) return;
  GfxScrollBar& bar = scroll_.bar;
  const uint32_t N = buffer->headCounter;
  const int W = drawingWidth_, H = drawingHeight_, B = g_GfxScrollBarWidth;
  if (N == 0) {
    if (bar.vTotal != 0) {
      bar.vTotal = bar.hTotal = 0;
      GfxLayoutScrollBars(W, H, &bar, 0, x, y);
    }
    return;
  }
  bar.vTotal = N;
  GfxLayoutScrollBars(W, H, &bar, 0, x, y);
  // The storage limits the rows and not vPage, since the first pass is what finds out how many of
  // them fit.
  const uint32_t rows = std::min<uint32_t>({N, capacity_, static_cast<uint32_t>(records_.size() / buffer->sample.count)});
  const Pass pass = PaintPass(ctx, x, y, rows, true);
  bool again = pass.shrank;
  // Only content wider than the room beside the vertical bar changes the range. With W 320, a bar
  // of 20 and a row of 330 pixels, 330 exceeds 300 and the range becomes 17 steps.
  if (pass.widest > W - B && bar.hTotal != static_cast<uint32_t>(pass.widest / B + 1)) {
    bar.hTotal = static_cast<uint32_t>(pass.widest / B + 1);
    again = true;
  }
  if (!again) return;
  // The first pass drew with ranges that have since changed. The bars are laid out again, the old
  // rows are wiped, and the second pass draws at the new position.
  GfxLayoutScrollBars(W, H, &bar, 0, x, y);
  GfxFillRect(ctx, x, y, x + W - 1 - B, y + H - 1 - B, Colour(PaintState(*this).backColour));
  PaintPass(ctx, x, y, rows, false);
}
