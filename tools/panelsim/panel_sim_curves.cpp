/*
 * Builds byte records for curves and history buffers from the project's elements and a phase
 * number. CurvePhase derives that number from the tick count; the record builders take it as an
 * argument and keep no state between calls. CurveRecords walks the screens and leaves each curve's
 * points to a helper chosen by subtype. History time stamps also follow the wall clock.
 */
#include "tools/panelsim/panel_sim_curves.h"
#include "tools/panelsim/panel_sim_lists.h"

#include "tools/panelsim/panel_sim.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/byte_io.h"
#include "platform/clock.h"

namespace panelsim {

namespace {

constexpr uint16_t kTypeCurve = 8;
constexpr int kMaxSide = 1024;
// How far the sample curves' waves move on for one step of the phase.
constexpr uint32_t kSampleCurveMsPerPhase = 200;
constexpr uint32_t kHistoryRecords = 1000;
constexpr uint32_t kFirstSequence = 120;

int32_t Wave(double centre, double amplitude, double angle) {
  return static_cast<int32_t>(std::lround(centre + amplitude * std::sin(angle)));
}

// The points of a trend: shared X across the inner width, one wave per curve.
void TrendPoints(const PanelElement& e, int curves, uint32_t phase, platform::ByteWriter& out) {
  const int w = e.rect.right - e.rect.left + 1, h = e.rect.bottom - e.rect.top + 1;
  // One point for every 6 pixels, but at least 2, because the X step below divides by n - 1.
  const int n = std::clamp(w / 6, 2, 200);
  out.U8(0);
  out.U16LE(static_cast<uint16_t>(n));
  // Multiplying before dividing puts the last point exactly at w - 8: for w = 100, n is 16 and X
  // runs 8, 13 and so on to 8 + 15 * 84 / 15 = 92.
  for (int i = 0; i < n; ++i) out.U32LE(static_cast<uint32_t>(8 + i * (w - 16) / (n - 1)));
  for (int c = 0; c < curves; ++c)
    for (int i = 0; i < n; ++i)
      out.U32LE(static_cast<uint32_t>(Wave(h / 2.0, h / 2.0 - 10, (i + static_cast<double>(phase)) * 0.35 + c * 1.7)));
}

// The points of an X-Y curve: every curve a figure of its own.
void XYPoints(const PanelElement& e, int curves, uint32_t phase, platform::ByteWriter& out) {
  const int w = e.rect.right - e.rect.left + 1, h = e.rect.bottom - e.rect.top + 1;
  const int n = 36;
  out.U8(0);
  out.U16LE(static_cast<uint16_t>(n));
  // Dividing by n - 1 puts point 35 whole turns after point 0, so each figure closes.
  const double turn = 2 * M_PI / (n - 1);
  for (int c = 0; c < curves; ++c)
    for (int i = 0; i < n; ++i)
      out.U32LE(static_cast<uint32_t>(Wave(w / 2.0, (w / 2.0 - 10) / (c + 1), i * turn * (c + 1) + phase * 0.15)));
  for (int c = 0; c < curves; ++c)
    for (int i = 0; i < n; ++i) out.U32LE(static_cast<uint32_t>(Wave(h / 2.0, (h / 2.0 - 10) / (c + 1), i * turn * 2)));
}

// Six bits each for second, minute, hour and day, then the month from bit 24: 3 May 14:30:05 is
// 0x050CE785. The year has no room here, so HistoryRecords writes it separately.
uint32_t PackedTime(const struct tm& t) {
  return static_cast<uint32_t>(t.tm_mon + 1) << 24 | static_cast<uint32_t>(t.tm_mday) << 18 |
         static_cast<uint32_t>(t.tm_hour) << 12 | static_cast<uint32_t>(t.tm_min) << 6 |
         static_cast<uint32_t>(t.tm_sec);
}

}  // namespace

std::vector<uint8_t> CurveRecords(const PanelProject& project, uint32_t phase) {
  platform::ByteWriter out;
  for (const PanelScreen& s : project.screens) {
    for (const PanelElement& e : s.elements) {
      if (e.Type() == kTypeCurve && e.SubType() == 4) {
        const std::vector<uint8_t> samples = CurveSamplesOf(e, phase * kSampleCurveMsPerPhase);
        // The length counts the two 16-bit numbers that follow but not itself: 100 bytes of
        // samples give 104.
        out.U32LE(static_cast<uint32_t>(samples.size() + 4));
        out.U16LE(s.number);
        out.U16LE(static_cast<uint16_t>(e.id));
        out.Bytes(samples.data(), samples.size());
        continue;
      }
      if (e.Type() != kTypeCurve || (e.SubType() != 1 && e.SubType() != 2)) continue;
      const int curves = std::clamp(e.Number("nField", 1), 0, 8);
      // Built apart from the reply because its length goes in front and is known only once the
      // points are written.
      platform::ByteWriter record;
      record.U16LE(s.number);
      record.U16LE(static_cast<uint16_t>(e.id));
      if (e.SubType() == 1) {
        TrendPoints(e, curves, phase, record);
      } else {
        XYPoints(e, curves, phase, record);
      }
      const std::vector<uint8_t> bytes = record.Release();
      out.U32LE(static_cast<uint32_t>(bytes.size()));
      out.Bytes(bytes.data(), bytes.size());
    }
  }
  return out.Release();
}

std::vector<uint8_t> RenderedCurveBand(int width, int height, int top, int bottom, uint32_t phase) {
  const int w = std::clamp(width, 1, kMaxSide), h = std::clamp(height, 1, kMaxSide);
  // The bottom is clamped from t, not 0, so the band has at least one row: top 50 with bottom 10
  // gives row 50 alone.
  const int t = std::clamp(top, 0, h - 1), b = std::clamp(bottom, t, h - 1);
  platform::ByteWriter out;
  out.U16BE(static_cast<uint16_t>(w));
  out.U16BE(static_cast<uint16_t>(b - t + 1));
  out.U8(16);
  for (int i = 0; i < 7; ++i) out.U8(0);
  // A dark field with a grid every quarter and a wave the panel draws.
  std::vector<int> curveY(static_cast<size_t>(w));
  // Computed from the whole height, not the band's, so that bands fetched separately at the same
  // phase join up.
  for (int x = 0; x < w; ++x)
    curveY[static_cast<size_t>(x)] = Wave(h / 2.0, h / 2.0 - 8, (x + phase * 6.0) * 4 * M_PI / w);
  for (int y = t; y <= b; ++y) {
    for (int x = 0; x < w; ++x) {
      uint16_t colour = 0x0841;
      if (x % std::max(1, w / 4) == 0 || y % std::max(1, h / 4) == 0) colour = 0x39E7;
      const int cy = curveY[static_cast<size_t>(x)];
      const int prev = curveY[static_cast<size_t>(std::max(0, x - 1))];
      // Filling the rows between neighbouring columns keeps steep parts of the wave unbroken.
      if (y >= std::min(cy, prev) - 1 && y <= std::max(cy, prev) + 1) colour = 0xFFE0;
      out.U16LE(colour);
    }
  }
  return out.Release();
}

std::vector<uint8_t> HistoryRecords(const std::vector<uint8_t>& request, uint32_t phase,
                                    const std::vector<uint16_t>& wordsPerSample) {
  platform::ByteReader in(request);
  const uint16_t number = in.U16LE();
  const uint16_t flag = in.U16LE();
  const uint32_t first = in.U32LE();
  uint32_t count = std::min<uint32_t>(in.U32LE(), kHistoryRecords);
  if (!in.ok()) count = 0;
  size_t words = 1;
  if (number >= 1 && number <= wordsPerSample.size()) words = std::max<size_t>(1, wordsPerSample[number - 1]);
  // The panel has sampled once a second since it started.
  const uint32_t newest = kFirstSequence + phase;
  const uint32_t total = std::min(newest, kHistoryRecords);
  // Records count from the oldest held, as the project's own [History] buffers
  // do: the viewer follows the newest by asking for the last of them.
  const uint32_t start = first > 0 ? first - 1 : 0;
  // With 120 records held, a request for 50 from record 101 gets 20. Testing total > start first
  // keeps the unsigned difference from wrapping.
  count = std::min(count, total > start ? total - start : 0);
  platform::ByteWriter out;
  out.Zeros(6);
  out.U8(flag ? 1 : 0);
  out.Zeros(5);
  out.U32LE(count);
  out.U32LE(total);
  out.U32LE(newest);
  const time_t now = time(nullptr);
  // The sequence number of the first record held: at phase 900 newest is 1020, total 1000 and this
  // 20.
  const uint32_t oldest = newest - total;
  if (flag) {
    for (uint32_t k = 0; k < count; ++k) {
      const time_t at = now - static_cast<time_t>(newest - (oldest + start + k));
      struct tm t{};
      localtime_r(&at, &t);
      out.U32LE(PackedTime(t));
      out.U16LE(static_cast<uint16_t>(t.tm_year + 1900));
    }
  }
  // The wave follows the sequence number, so a record keeps its values when it is fetched again at
  // a later phase.
  for (uint32_t k = 0; k < count; ++k) {
    const double s = oldest + start + k;
    for (size_t w = 0; w < words; ++w)
      out.U16BE(static_cast<uint16_t>(Wave(50, 40, s * 0.12 + static_cast<double>(w) * 2.1)));
  }
  return out.Release();
}

// A period of 0 counts as 1 ms, which avoids a division by zero.
uint32_t PanelSim::CurvePhase() const {
  if (!animating_.load()) return 0;
  return platform::TickCount() / std::max<uint32_t>(animatePeriodMs_, 1);
}

// Takes no lock itself, though it reads project_; anything but a curve of subtype 3 gives null.
const PanelElement* PanelSim::CurveElementLocked(uint16_t screen, uint32_t id) const {
  const PanelElement* e = FindPanelElement(project_, screen, id);
  return e && e->Type() == kTypeCurve && e->SubType() == 3 ? e : nullptr;
}

}  // namespace panelsim
