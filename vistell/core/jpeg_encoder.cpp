/*
 * Compresses a frame to JPEG in a growing byte vector through libjpeg, and keeps a recent picture
 * for repeated requests. Encode checks the frame, points the destination at the caller's vector
 * and runs Compress, during which the library calls back to enlarge and finally trim that vector.
 * Library errors jump back to the latest setjmp instead of ending the process, and Encode turns
 * them into false and an empty vector. One compressor object serves successive calls.
 */
#include "vistell/core/jpeg_encoder.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

namespace {

constexpr int32_t kMaxSide = 65500;  // the largest side a JPEG header can carry
constexpr size_t kChunk = 64 * 1024;

struct ErrorTrap {
  // Must stay the first member: OnJpegError casts the library's pointer to it back to the whole
  // ErrorTrap.
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void OnJpegError(j_common_ptr cinfo) {
  auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
  longjmp(trap->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// Destination that grows a vector; it never throws into the C library.
struct VectorDestination {
  jpeg_destination_mgr mgr;
  std::vector<uint8_t>* out;
  bool failed;
};

bool Grow(VectorDestination* d) {
  try {
    // Bytes already written; resize may move the storage, so the write pointer is worked out again
    // from this count.
    const size_t used = d->out->size() - d->mgr.free_in_buffer;
    d->out->resize(d->out->size() + kChunk);
    d->mgr.next_output_byte = d->out->data() + used;
    d->mgr.free_in_buffer = d->out->size() - used;
    return true;
  } catch (...) {
    d->failed = true;
    return false;
  }
}

void InitDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
  d->out->clear();
  d->mgr.free_in_buffer = 0;
  d->mgr.next_output_byte = nullptr;
  if (!Grow(d)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

boolean EmptyOutput(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
  // Called when the whole buffer is full.
  d->mgr.free_in_buffer = 0;
  if (!Grow(d)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
  // Cuts off the part of the last chunk that was not filled.
  d->out->resize(d->out->size() - d->mgr.free_in_buffer);
}

}  // namespace

struct JpegEncoder::State {
  jpeg_compress_struct cinfo{};
  ErrorTrap trap{};
  VectorDestination dest{};
  bool created = false;
};

JpegEncoder::JpegEncoder() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.cinfo.err = jpeg_std_error(&s.trap.mgr);
  s.trap.mgr.error_exit = OnJpegError;
  s.trap.mgr.emit_message = OnJpegMessage;
  // This jump target serves only creation; a jmp_buf is dead once its function returns, so
  // Compress sets its own.
  if (setjmp(s.trap.jump) == 0) {
    jpeg_create_compress(&s.cinfo);
    s.created = true;
  }
  s.dest.mgr.init_destination = InitDestination;
  s.dest.mgr.empty_output_buffer = EmptyOutput;
  s.dest.mgr.term_destination = TermDestination;
}

JpegEncoder::~JpegEncoder() {
  if (state_->created) jpeg_destroy_compress(&state_->cinfo);
}

namespace {

// Runs the compressor; kept free of objects with destructors because a
// library error comes back by longjmp.
bool Compress(jpeg_compress_struct* cinfo, ErrorTrap* trap, const JpegFrame& frame, int quality) {
  if (setjmp(trap->jump) != 0) {
    // Resets the compressor but keeps it alive for the next Encode.
    jpeg_abort_compress(cinfo);
    return false;
  }
  cinfo->image_width = static_cast<JDIMENSION>(frame.width);
  cinfo->image_height = static_cast<JDIMENSION>(frame.height);
  if (frame.format == JpegPixels::kRgb888) {
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
  } else {
    cinfo->input_components = 4;
    // 0xFFRRGGBB words lie in memory as B, G, R, X on little-endian hosts.
    cinfo->in_color_space =
        __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  }
  // Reads in_color_space, so the input format has to be set before.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  const auto* base = static_cast<const uint8_t*>(frame.pixels);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(base + frame.stride * cinfo->next_scanline);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

bool JpegEncoder::Encode(const JpegFrame& frame, std::vector<uint8_t>* out, int quality) {
  out->clear();
  State& s = *state_;
  if (!s.created || frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
      frame.width > kMaxSide || frame.height > kMaxSide) {
    return false;
  }
  const size_t bytesPerPixel = frame.format == JpegPixels::kRgb888 ? 3 : 4;
  // The library reads width x bytesPerPixel from each row, so a shorter stride would carry the
  // last row past stride x height bytes.
  if (frame.stride < static_cast<size_t>(frame.width) * bytesPerPixel) return false;
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  s.dest.out = out;
  s.dest.failed = false;
  s.cinfo.dest = &s.dest.mgr;
  if (!Compress(&s.cinfo, &s.trap, frame, quality) || s.dest.failed) {
    out->clear();
    return false;
  }
  return true;
}

std::vector<uint8_t> ScreenPictureCache::Get(uint32_t now,
                                             const std::function<bool(std::vector<uint8_t>*)>& make) {
  // Unsigned subtraction survives the wrap of the clock: now 5 and renewed_ 0xFFFFFFFB differ by
  // 10. An empty picture is never held, so after a failure the next call tries again.
  if (!bytes_.empty() && static_cast<uint32_t>(now - renewed_) < kRenewMs) return bytes_;
  renewed_ = now;
  bytes_.clear();
  if (make && !make(&bytes_)) bytes_.clear();
  return bytes_;
}
