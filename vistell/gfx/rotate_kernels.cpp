#include "vistell/gfx/rotate_kernels.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VISTELL_TURN_AVX2 1
#endif

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;

// Source columns turned together at 90 and 270 degrees: eight columns of
// every source row the window shows make a strip small enough for the first
// or second level of the cache (24 KB for 768 rows), and eight is the width
// of one vector.
constexpr int kBand = 8;

void Gather(const std::uint32_t* line, int origin, const std::int32_t* index, std::uint32_t* out, int from, int to) {
  for (int i = from; i < to; ++i) out[i] = index[i] < 0 ? kBlack : line[index[i] - origin];
}

// The blocks one by one: p is the source pixel of the first block.
void WidenBlocks(const std::uint32_t* p, int blocks, int zoom, int step, std::uint32_t* out) {
  if (zoom == 1 && step == 1) {
    std::memcpy(out, p, static_cast<std::size_t>(blocks) * sizeof *out);
    return;
  }
  // The common zooms in loops the compiler can widen.
  if (zoom == 1) {
    for (int j = 0; j < blocks; ++j) out[j] = *(p - j);  // backwards: forwards was copied above
    return;
  }
  if (zoom == 2) {
    for (int j = 0; j < blocks; ++j) out[2 * j] = out[2 * j + 1] = *(p + static_cast<std::ptrdiff_t>(step) * j);
    return;
  }
  for (int j = 0; j < blocks; ++j) {
    const std::uint32_t v = *(p + static_cast<std::ptrdiff_t>(step) * j);
    for (int u = 0; u < zoom; ++u) *out++ = v;
  }
}

void ExpandPortable(const std::uint32_t* line, int origin, const GfxLineMap& map, std::uint32_t* out) {
  const int n = static_cast<int>(map.index.size());
  const std::int32_t* index = map.index.data();
  const int end = map.blocksBegin + map.blocks * map.zoom;
  Gather(line, origin, index, out, 0, map.blocksBegin);
  if (map.blocks > 0)
    WidenBlocks(line + (index[map.blocksBegin] - origin), map.blocks, map.zoom, map.step, out + map.blocksBegin);
  Gather(line, origin, index, out, end, n);
}

void TransposePortable(const std::uint32_t* src, std::ptrdiff_t srcStride, int rows, int columns, std::uint32_t* dst,
                       std::ptrdiff_t dstStride) {
  for (int r = 0; r < rows; ++r) {
    const std::uint32_t* s = src + r * srcStride;
    for (int c = 0; c < columns; ++c) dst[c * dstStride + r] = s[c];
  }
}

// Tiles of 64 source rows by 64 source columns: 16 KB of source and the
// window rows they fill stay within the caches and the address translation
// buffers, which window rows a page or more apart soon exhaust.
constexpr int kTileRows = 64, kTileColumns = 64;

// Within a tile, blocks of 8 x 8: each source row is read along its length
// into the block, and each window row receives 8 zoomed pixels from it. A
// zoom known when compiling (Zoom > 0) lets the compiler widen the copies.
template <int Zoom>
void TurnBlocksTiled(const std::uint32_t* src, std::ptrdiff_t srcStride, int rows, int rowStep, int columns,
                     int columnStep, int zoomAtRun, std::uint32_t* out, std::ptrdiff_t outStride) {
  const int zoom = Zoom > 0 ? Zoom : zoomAtRun;
  const std::ptrdiff_t rowPitch = rowStep * srcStride;
  for (int j0 = 0; j0 < columns; j0 += kTileColumns)
    for (int i0 = 0; i0 < rows; i0 += kTileRows)
      for (int j = j0; j < std::min(j0 + kTileColumns, columns); j += 8)
        for (int i = i0; i < std::min(i0 + kTileRows, rows); i += 8) {
          const int h = std::min(8, rows - i), w = std::min(8, columns - j);
          std::uint32_t block[8][8];  // [column][row]
          for (int q = 0; q < h; ++q) {
            const std::uint32_t* row = src + (i + q) * rowPitch;
            for (int k = 0; k < w; ++k) block[k][q] = row[static_cast<std::ptrdiff_t>(columnStep) * (j + k)];
          }
          for (int k = 0; k < w; ++k)
            for (int v = 0; v < zoom; ++v) {
              std::uint32_t* o = out + (static_cast<std::ptrdiff_t>(j + k) * zoom + v) * outStride + i * zoom;
              for (int q = 0; q < h; ++q)
                for (int u = 0; u < zoom; ++u) o[q * zoom + u] = block[k][q];
            }
        }
}

void TurnBlocksPortable(const std::uint32_t* src, std::ptrdiff_t srcStride, int rows, int rowStep, int columns,
                        int columnStep, int zoom, std::uint32_t* out, std::ptrdiff_t outStride) {
  if (zoom == 1) TurnBlocksTiled<1>(src, srcStride, rows, rowStep, columns, columnStep, 1, out, outStride);
  else if (zoom == 2) TurnBlocksTiled<2>(src, srcStride, rows, rowStep, columns, columnStep, 2, out, outStride);
  else TurnBlocksTiled<0>(src, srcStride, rows, rowStep, columns, columnStep, zoom, out, outStride);
}

constexpr GfxTurnKernels kPortable = {"portable", &ExpandPortable, &TransposePortable, &TurnBlocksPortable};

#if defined(VISTELL_TURN_AVX2)

__attribute__((target("avx2"))) inline void Put(std::uint32_t* o, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
}

// Eight source pixels at a time, read backwards when the line runs against
// the source, each written zoom times.
template <int Zoom, bool Forward>
__attribute__((target("avx2"))) int WidenAvx2(const std::uint32_t* p, int blocks, std::uint32_t* out) {
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  int j = 0;
  for (; j + 8 <= blocks; j += 8) {
    __m256i v;
    if constexpr (Forward) {
      v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j));
    } else {
      v = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - j - 7)), reverse);
    }
    if constexpr (Zoom == 1) {
      Put(out + j, v);
    } else {
      // Within each 128-bit half: 0 0 1 1 | 4 4 5 5 and 2 2 3 3 | 6 6 7 7.
      const __m256i lo = _mm256_unpacklo_epi32(v, v), hi = _mm256_unpackhi_epi32(v, v);
      Put(out + 2 * j, _mm256_permute2x128_si256(lo, hi, 0x20));
      Put(out + 2 * j + 8, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
  }
  return j;
}

__attribute__((target("avx2"))) void ExpandAvx2(const std::uint32_t* line, int origin, const GfxLineMap& map,
                                                std::uint32_t* out) {
  const int n = static_cast<int>(map.index.size());
  const std::int32_t* index = map.index.data();
  const int end = map.blocksBegin + map.blocks * map.zoom;
  Gather(line, origin, index, out, 0, map.blocksBegin);
  if (map.blocks > 0) {
    const std::uint32_t* p = line + (index[map.blocksBegin] - origin);
    std::uint32_t* o = out + map.blocksBegin;
    int done = 0;
    if (map.zoom == 1) done = map.step > 0 ? WidenAvx2<1, true>(p, map.blocks, o) : WidenAvx2<1, false>(p, map.blocks, o);
    if (map.zoom == 2) done = map.step > 0 ? WidenAvx2<2, true>(p, map.blocks, o) : WidenAvx2<2, false>(p, map.blocks, o);
    WidenBlocks(p + static_cast<std::ptrdiff_t>(map.step) * done, map.blocks - done, map.zoom, map.step,
                o + static_cast<std::ptrdiff_t>(done) * map.zoom);
  }
  Gather(line, origin, index, out, end, n);
}

// Eight rows of eight columns turned in registers: the rows are read along
// their length and each column receives eight pixels at once.
__attribute__((target("avx2"))) inline void Transpose8x8Avx2(const std::uint32_t* src, std::ptrdiff_t srcStride,
                                                             std::uint32_t* dst, std::ptrdiff_t dstStride) {
  __m256i a[8], t[8], u[8];
  for (int i = 0; i < 8; ++i) a[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * srcStride));
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(a[i], a[i + 1]);      // columns 0 1 | 4 5 of two rows
    t[i + 1] = _mm256_unpackhi_epi32(a[i], a[i + 1]);  // columns 2 3 | 6 7
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);          // column 0 | column 4, four rows
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);      // column 1 | column 5
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);  // column 2 | column 6
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);  // column 3 | column 7
  }
  for (int c = 0; c < 4; ++c) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + c * dstStride), _mm256_permute2x128_si256(u[c], u[c + 4], 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + (c + 4) * dstStride),
                        _mm256_permute2x128_si256(u[c], u[c + 4], 0x31));
  }
}

__attribute__((target("avx2"))) void TransposeAvx2(const std::uint32_t* src, std::ptrdiff_t srcStride, int rows,
                                                   int columns, std::uint32_t* dst, std::ptrdiff_t dstStride) {
  const int wide = columns & ~7;
  int r = 0;
  for (; r + 8 <= rows; r += 8) {
    for (int c = 0; c < wide; c += 8) Transpose8x8Avx2(src + r * srcStride + c, srcStride, dst + c * dstStride + r, dstStride);
    if (wide < columns)
      TransposePortable(src + r * srcStride + wide, srcStride, 8, columns - wide, dst + wide * dstStride + r, dstStride);
  }
  TransposePortable(src + r * srcStride, srcStride, rows - r, columns, dst + r, dstStride);
}

// Turned and zoomed pixels may go straight to memory: each window line is
// written whole, and the cache would read it in only to overwrite it.
template <bool Stream>
__attribute__((target("avx2"))) inline void PutWindow(std::uint32_t* o, __m256i v) {
  if constexpr (Stream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(v));
    _mm_stream_si128(reinterpret_cast<__m128i*>(o + 4), _mm256_extracti128_si256(v, 1));
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
  }
}

// Within a tile, 8 columns of the source rows that fill one 64-byte line of
// a window row (16 rows at zoom 1, 8 at zoom 2) are turned 8 x 8 in
// registers, and each window line is written whole.
template <int Zoom, bool Stream>
__attribute__((target("avx2"))) void TurnBlocksAvx2(const std::uint32_t* src, std::ptrdiff_t srcStride, int rows,
                                                    int rowStep, int columns, int columnStep, std::uint32_t* out,
                                                    std::ptrdiff_t outStride) {
  constexpr int kRows = Zoom == 1 ? 16 : 8;
  const std::ptrdiff_t rowPitch = rowStep * srcStride;
  const int wholeRows = rows - rows % kRows, wholeColumns = columns & ~7;
  for (int j0 = 0; j0 < wholeColumns; j0 += kTileColumns) {
    const int j1 = std::min(j0 + kTileColumns, wholeColumns);
    for (int i0 = 0; i0 < wholeRows; i0 += kTileRows) {
      const int i1 = std::min(i0 + kTileRows, wholeRows);
      for (int j = j0; j < j1; j += 8) {
        for (int i = i0; i < i1; i += kRows) {
          // Eight columns from j on, read from the left when the columns run
          // backwards.
          const std::uint32_t* block = src + i * rowPitch + (columnStep > 0 ? j : -j - 7);
          alignas(32) std::uint32_t turned[kRows / 8][8][8];
          for (int h = 0; h < kRows / 8; ++h) Transpose8x8Avx2(block + h * 8 * rowPitch, rowPitch, &turned[h][0][0], 8);
          for (int k = 0; k < 8; ++k) {
            const int column = columnStep > 0 ? j + k : j + 7 - k;
            for (int v = 0; v < Zoom; ++v) {
              std::uint32_t* o = out + (static_cast<std::ptrdiff_t>(column) * Zoom + v) * outStride + i * Zoom;
              for (int h = 0; h < kRows / 8; ++h) {
                const __m256i pixels = _mm256_load_si256(reinterpret_cast<const __m256i*>(turned[h][k]));
                if constexpr (Zoom == 1) {
                  PutWindow<Stream>(o + 8 * h, pixels);
                } else {
                  const __m256i lo = _mm256_unpacklo_epi32(pixels, pixels), hi = _mm256_unpackhi_epi32(pixels, pixels);
                  PutWindow<Stream>(o + 16 * h, _mm256_permute2x128_si256(lo, hi, 0x20));
                  PutWindow<Stream>(o + 16 * h + 8, _mm256_permute2x128_si256(lo, hi, 0x31));
                }
              }
            }
          }
        }
      }
    }
  }
  if (wholeRows < rows)
    TurnBlocksPortable(src + wholeRows * rowPitch, srcStride, rows - wholeRows, rowStep, wholeColumns, columnStep, Zoom,
                       out + wholeRows * Zoom, outStride);
  if (wholeColumns < columns)
    TurnBlocksPortable(src + static_cast<std::ptrdiff_t>(columnStep) * wholeColumns, srcStride, rows, rowStep,
                       columns - wholeColumns, columnStep, Zoom,
                       out + static_cast<std::ptrdiff_t>(wholeColumns) * Zoom * outStride, outStride);
  if constexpr (Stream) _mm_sfence();
}

__attribute__((target("avx2"))) void TurnBlocksAvx2Any(const std::uint32_t* src, std::ptrdiff_t srcStride, int rows,
                                                       int rowStep, int columns, int columnStep, int zoom,
                                                       std::uint32_t* out, std::ptrdiff_t outStride) {
  if (zoom != 1 && zoom != 2) {
    TurnBlocksPortable(src, srcStride, rows, rowStep, columns, columnStep, zoom, out, outStride);
    return;
  }
  // Streaming pays when every window line is written whole: window rows a
  // whole number of lines apart, and the first source rows taken one by one
  // up to the first line boundary.
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(out);
  const int lead = static_cast<int>(((64 - (address & 63)) & 63) / 4);  // window pixels before a line starts
  const bool stream = (outStride & 15) == 0 && (address & 3) == 0 && lead % zoom == 0 && lead / zoom < rows;
  if (!stream) {
    if (zoom == 1) TurnBlocksAvx2<1, false>(src, srcStride, rows, rowStep, columns, columnStep, out, outStride);
    else TurnBlocksAvx2<2, false>(src, srcStride, rows, rowStep, columns, columnStep, out, outStride);
    return;
  }
  const int leadRows = lead / zoom;
  TurnBlocksPortable(src, srcStride, leadRows, rowStep, columns, columnStep, zoom, out, outStride);
  src += static_cast<std::ptrdiff_t>(leadRows) * rowStep * srcStride;
  if (zoom == 1) TurnBlocksAvx2<1, true>(src, srcStride, rows - leadRows, rowStep, columns, columnStep, out + lead, outStride);
  else TurnBlocksAvx2<2, true>(src, srcStride, rows - leadRows, rowStep, columns, columnStep, out + lead, outStride);
}

constexpr GfxTurnKernels kAvx2 = {"avx2", &ExpandAvx2, &TransposeAvx2, &TurnBlocksAvx2Any};

#endif

std::atomic<const GfxTurnKernels*> g_inUse{nullptr};

void FillBlack(std::uint32_t* out, std::size_t n) { std::fill(out, out + n, kBlack); }

}  // namespace

void GfxFindBlocks(GfxLineMap* map) {
  const std::vector<std::int32_t>& x = map->index;
  const int n = static_cast<int>(x.size());
  map->blocksBegin = 0, map->blocks = 0, map->zoom = 1, map->step = 1;
  int i = 0;
  while (i < n && x[i] < 0) ++i;
  if (i == n) return;
  auto runEnd = [&](int s) {
    int e = s + 1;
    while (e < n && x[e] == x[s]) ++e;
    return e;
  };
  // The first run may be cut by the window's edge; the second sets zoom, step.
  const int firstEnd = runEnd(i);
  map->blocksBegin = i, map->blocks = 1, map->zoom = firstEnd - i;
  if (firstEnd == n || x[firstEnd] < 0) return;
  const int step = x[firstEnd] - x[i];
  const int secondEnd = runEnd(firstEnd);
  const int zoom = secondEnd - firstEnd;
  if (step != 1 && step != -1) return;
  if (firstEnd - i != zoom) map->blocksBegin = firstEnd;
  map->zoom = zoom, map->step = step;
  int blocks = map->blocksBegin == i ? 2 : 1;
  int previous = x[firstEnd];
  // Whole blocks only: a run cut short by the end of the line is gathered.
  for (int s = secondEnd; s < n;) {
    const int e = runEnd(s);
    if (x[s] < 0 || x[s] != previous + step || e - s != zoom) break;
    previous = x[s], s = e, ++blocks;
  }
  map->blocks = blocks;
}

const GfxTurnKernels& GfxPortableTurnKernels() { return kPortable; }

const GfxTurnKernels& GfxBestTurnKernels() {
  // Chosen on first use rather than by the loader, as the RGB565 copy is:
  // sanitizer runtimes are not ready when the loader would choose.
  static const GfxTurnKernels* best = [] {
#if defined(VISTELL_TURN_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return &kAvx2;
#endif
    return &kPortable;
  }();
  return *best;
}

const GfxTurnKernels& GfxTurnKernelsInUse() {
  const GfxTurnKernels* k = g_inUse.load(std::memory_order_acquire);
  return k ? *k : GfxBestTurnKernels();
}

void GfxUseTurnKernels(const GfxTurnKernels& kernels) { g_inUse.store(&kernels, std::memory_order_release); }

namespace {

// Window rows [top, bottom) of a transposed job, a band of source columns at
// a time: reading a column strides by a whole source row per pixel, so the
// band is first turned into a strip of eight contiguous columns of the
// source rows shown, and each window row of the band is widened from its
// column of the strip.
void TurnBands(const GfxTurnJob& job, const GfxTurnKernels& k, int top, int bottom, std::vector<std::uint32_t>* scratch) {
  const std::size_t n = job.across.index.size();
  auto outRow = [&](int y) { return job.out + y * job.outStride; };
  if (top >= bottom) return;
  int rowLow = INT_MAX, rowHigh = -1;
  for (std::int32_t r : job.across.index)
    if (r >= 0) rowLow = std::min(rowLow, r), rowHigh = std::max(rowHigh, r);
  if (rowHigh < 0) {
    for (int y = top; y < bottom; ++y) FillBlack(outRow(y), n);
    return;
  }
  const int rows = rowHigh - rowLow + 1;
  // Columns of the strip start on whole cache lines.
  const std::ptrdiff_t stride = (rows + 15) & ~15;
  if (scratch->size() < static_cast<std::size_t>(kBand * stride)) scratch->resize(static_cast<std::size_t>(kBand * stride));
  std::uint32_t* strip = scratch->data();
  const std::uint32_t* firstRow = job.source + static_cast<std::ptrdiff_t>(rowLow) * job.sourceWidth;
  const std::vector<std::int32_t>& columns = job.down.index;
  for (int y = top; y < bottom;) {
    const std::int32_t first = columns[static_cast<std::size_t>(y)];
    if (first < 0) {
      FillBlack(outRow(y++), n);
      continue;
    }
    // The window rows whose columns lie within a band of eight.
    std::int32_t low = first, high = first;
    int end = y + 1;
    for (; end < bottom; ++end) {
      const std::int32_t c = columns[static_cast<std::size_t>(end)];
      if (c < 0 || std::max(high, c) - std::min(low, c) >= kBand) break;
      low = std::min(low, c), high = std::max(high, c);
    }
    const int width = std::min(kBand, job.sourceWidth - low);
    k.transpose(firstRow + low, job.sourceWidth, rows, width, strip, stride);
    for (; y < end; ++y)
      k.expand(strip + (columns[static_cast<std::size_t>(y)] - low) * stride, rowLow, job.across, outRow(y));
  }
}

}  // namespace

void GfxTurnPresent(const GfxTurnJob& job, std::vector<std::uint32_t>* scratch) {
  const GfxTurnKernels& k = GfxTurnKernelsInUse();
  const std::size_t n = job.across.index.size();
  const int m = static_cast<int>(job.down.index.size());
  if (n == 0 || m == 0) return;
  auto outRow = [&](int y) { return job.out + y * job.outStride; };
  if (!job.transposed) {
    for (int y = 0; y < m; ++y) {
      const std::int32_t r = job.down.index[static_cast<std::size_t>(y)];
      if (r < 0) FillBlack(outRow(y), n);
      else k.expand(job.source + static_cast<std::ptrdiff_t>(r) * job.sourceWidth, 0, job.across, outRow(y));
    }
    return;
  }
  // A window row is a source column. Where both maps are whole blocks of
  // one zoom, the source is turned in tiles straight into the window.
  const GfxLineMap& across = job.across;
  const GfxLineMap& down = job.down;
  int tileTop = 0, tileBottom = 0, tileLeft = 0, tileRight = 0;
  if (across.blocks > 0 && down.blocks > 0 && across.zoom == down.zoom) {
    tileLeft = across.blocksBegin, tileRight = across.blocksBegin + across.blocks * across.zoom;
    tileTop = down.blocksBegin, tileBottom = down.blocksBegin + down.blocks * down.zoom;
    const std::int32_t firstRow = across.index[static_cast<std::size_t>(tileLeft)];
    const std::int32_t firstColumn = down.index[static_cast<std::size_t>(tileTop)];
    k.turnBlocks(job.source + static_cast<std::ptrdiff_t>(firstRow) * job.sourceWidth + firstColumn, job.sourceWidth,
                 across.blocks, across.step, down.blocks, down.step, across.zoom, outRow(tileTop) + tileLeft,
                 job.outStride);
    // The window columns either side of the tiles, pixel by pixel.
    auto sides = [&](int from, int to) {
      for (int y = tileTop; y < tileBottom; ++y) {
        const std::int32_t c = down.index[static_cast<std::size_t>(y)];
        std::uint32_t* o = outRow(y);
        for (int x = from; x < to; ++x) {
          const std::int32_t r = across.index[static_cast<std::size_t>(x)];
          o[x] = r < 0 ? kBlack : job.source[static_cast<std::ptrdiff_t>(r) * job.sourceWidth + c];
        }
      }
    };
    sides(0, tileLeft);
    sides(tileRight, static_cast<int>(n));
  }
  TurnBands(job, k, 0, tileTop, scratch);
  TurnBands(job, k, tileBottom, m, scratch);
}
