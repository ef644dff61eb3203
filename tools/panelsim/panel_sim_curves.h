// What the simulated panel answers for its curves and history graphs: the
// curve-sample records of request 31 (points already scaled to pixels in
// every trend and X-Y curve of the project), its own drawing of a band of a
// panel-rendered curve (request 65), and the records of its history buffers
// (request 33). Everything moves with the phase, which stands still unless
// the panel animates.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/panelsim/project_panel.h"

namespace panelsim {

// The request-31 reply: one record for every trend and X-Y curve.
std::vector<uint8_t> CurveRecords(const PanelProject& project, uint32_t phase);

// A band of rows top..bottom of a curve the panel draws itself, `width`
// pixels wide and `height` high in all, as a 16-bit picture record.
std::vector<uint8_t> RenderedCurveBand(int width, int height, int top, int bottom, uint32_t phase);

// The request-33 reply for its 12-byte payload: buffer number, stamp flag,
// first record (counted from the oldest the panel holds, from 1), count.
// Records come oldest first, each with the words of one sample of the
// project's buffer (one word for a buffer the project does not have).
std::vector<uint8_t> HistoryRecords(const std::vector<uint8_t>& request, uint32_t phase,
                                    const std::vector<uint16_t>& wordsPerSample);

}  // namespace panelsim
