// The inner loops of the presentation at a quarter turn: the back buffer
// copied into a rectangle of the window, zoomed by nearest neighbour and, at
// 90 and 270 degrees, turned so that a window row shows a back-buffer column.
//
// Two sets of loops do the same work: one for processors with 256-bit
// vectors, which turns 8 x 8 blocks in registers and widens zoomed pixels
// with whole-vector loads and stores, and a portable one for every other
// processor. The set is chosen once, on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where each pixel along an output line takes its pixel from: source index
// index[i], or black where it is negative. A zoom by a whole factor makes
// most of a line a run of blocks: `blocks` blocks of `zoom` equal indices
// from blocksBegin on, each one `step` (+1 or -1) past the one before. The
// loops widen those blocks a vector at a time and take the pixels before and
// after them one by one.
struct GfxLineMap {
  std::vector<std::int32_t> index;
  int blocksBegin = 0;
  int blocks = 0;
  int zoom = 1;
  int step = 1;
};

// Finds the first run of whole blocks of map->index (none when it has none).
void GfxFindBlocks(GfxLineMap* map);

// One presentation. out[y * outStride + x] for x below across.index.size()
// and y below down.index.size() shows
//   source[down[y] * sourceWidth + across[x]]   when not transposed,
//   source[across[x] * sourceWidth + down[y]]   when transposed,
// and black where either index is negative. Both maps must have had
// GfxFindBlocks run over them.
struct GfxTurnJob {
  const std::uint32_t* source = nullptr;
  int sourceWidth = 0;
  int sourceHeight = 0;
  std::uint32_t* out = nullptr;
  std::ptrdiff_t outStride = 0;
  bool transposed = false;
  GfxLineMap across;  // per output column: a source column, or a source row when transposed
  GfxLineMap down;    // per output row: a source row, or a source column when transposed
};

struct GfxTurnKernels {
  const char* name;
  // out[i] = line[index[i] - origin] along the map, black where index[i] < 0.
  void (*expand)(const std::uint32_t* line, int origin, const GfxLineMap& map, std::uint32_t* out);
  // dst[c * dstStride + r] = src[r * srcStride + c] for r < rows, c < columns (at most 8).
  void (*transpose)(const std::uint32_t* src, std::ptrdiff_t srcStride, int rows, int columns, std::uint32_t* dst,
                    std::ptrdiff_t dstStride);
  // Source pixel (rowStep i, columnStep j) from src, for i < rows and
  // j < columns, into the zoom x zoom square at window pixel (zoom i, zoom j):
  // out[(zoom j + v) * outStride + zoom i + u] for u, v < zoom.
  void (*turnBlocks)(const std::uint32_t* src, std::ptrdiff_t srcStride, int rows, int rowStep, int columns,
                     int columnStep, int zoom, std::uint32_t* out, std::ptrdiff_t outStride);
};

const GfxTurnKernels& GfxPortableTurnKernels();
// The set this processor runs best: the vector set where the processor has
// it, else the portable one.
const GfxTurnKernels& GfxBestTurnKernels();
// The set GfxTurnPresent uses: the best one unless a test chose another.
const GfxTurnKernels& GfxTurnKernelsInUse();
void GfxUseTurnKernels(const GfxTurnKernels& kernels);

// Runs a job with the kernels in use; `scratch` holds the turned blocks of
// the back buffer between presentations.
void GfxTurnPresent(const GfxTurnJob& job, std::vector<std::uint32_t>* scratch);
