// Shared by the video tests: frames to record and ffprobe's view of a file.
#pragma once

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "vistell/core/jpeg_encoder.h"
#include "vistell/core/video_recorder.h"

// A frame whose grey level tells it apart from its neighbours.
inline RecordedFrame TestFrame(int32_t width, int32_t height, int shade) {
  std::vector<uint32_t> px(static_cast<size_t>(width) * height,
                           0xFF000000u | static_cast<uint32_t>(shade & 0xFF) * 0x010101u);
  RecordedFrame f;
  f.width = width;
  f.height = height;
  JpegEncoder encoder;
  encoder.Encode({px.data(), width, height, static_cast<size_t>(width) * 4, JpegPixels::kXrgb32}, &f.jpeg);
  return f;
}

// The key=value lines ffprobe gives for the first video stream, frames
// counted by decoding them all.
inline std::map<std::string, std::string> ProbeVideo(const std::string& path) {
  std::map<std::string, std::string> values;
  const std::string cmd = "ffprobe -v error -select_streams v:0 -count_frames -show_streams "
                          "-show_entries format=duration -of default=noprint_wrappers=1 '" + path + "' 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return values;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const size_t eq = s.find('=');
    if (eq == std::string::npos) {
      values["error"] += s;
      continue;
    }
    // The format's duration comes after the stream's; keep the stream's apart.
    std::string key = s.substr(0, eq);
    if (values.count(key)) key = "format_" + key;
    values[key] = s.substr(eq + 1);
  }
  values["exit"] = std::to_string(pclose(pipe));
  return values;
}

// A reader of AVI files of its own, apart from the writer: it walks the
// RIFF chunks as a player that trusts the file would and checks every
// count, size, offset and flag against what the file holds.
constexpr char kAviReaderScript[] = R"(
import struct, sys
b = open(sys.argv[1], 'rb').read()
def u32(o): return struct.unpack_from('<I', b, o)[0]
def fail(why):
    print(why)
    sys.exit(0)
if len(b) < 12 or b[:4] != b'RIFF' or b[8:12] != b'AVI ': fail('no RIFF AVI')
if u32(4) + 8 != len(b): fail('RIFF size %d in a file of %d bytes' % (u32(4), len(b)))
at, hdrl, movi, idx1 = 12, None, None, None
while at + 8 <= len(b):
    cid, size = b[at:at + 4], u32(at + 4)
    if at + 8 + size > len(b): fail('%s chunk runs past the end' % cid.decode())
    if cid == b'LIST' and b[at + 8:at + 12] == b'hdrl': hdrl = at + 12
    if cid == b'LIST' and b[at + 8:at + 12] == b'movi': movi = (at + 8, at + 8 + size)
    if cid == b'idx1': idx1 = (at + 8, size)
    at += 8 + size + (size & 1)
if at != len(b): fail('bytes after the last chunk')
if hdrl is None or movi is None: fail('no header list or no movi list')
if b[hdrl:hdrl + 4] != b'avih': fail('no main header')
flags, total = u32(hdrl + 8 + 12), u32(hdrl + 8 + 16)
strh = b.find(b'strh', hdrl)
if strh < 0: fail('no stream header')
length = u32(strh + 8 + 32)
samples, p = [], movi[0] + 4
while p < movi[1]:
    size = u32(p + 4)
    if p + 8 + size > movi[1]: fail('a sample cut short in movi')
    samples.append((p - movi[0], b[p:p + 4], size))
    p += 8 + size + (size & 1)
frames = sum(1 for s in samples if s[2] > 0)
if ((flags & 0x10) != 0) != (idx1 is not None): fail('index flag %d, idx1 %s' % (flags & 0x10, 'present' if idx1 else 'missing'))
if total != len(samples): fail('main header counts %d samples, movi holds %d' % (total, len(samples)))
if length != len(samples): fail('stream header counts %d samples, movi holds %d' % (length, len(samples)))
if idx1 is not None:
    if idx1[1] != 16 * len(samples): fail('idx1 of %d bytes for %d samples' % (idx1[1], len(samples)))
    for i, (offset, cid, size) in enumerate(samples):
        e = idx1[0] + 16 * i
        want = (cid, 0x10 if size > 0 else 0, offset, size)
        got = (b[e:e + 4], u32(e + 4), u32(e + 8), u32(e + 12))
        if got != want: fail('index entry %d is %r, the sample is %r' % (i, got, want))
print('ok frames=%d samples=%d index=%s' % (frames, len(samples), 'yes' if idx1 else 'no'))
)";

// The reader's verdict on a file: "ok frames=F samples=S index=yes|no", or
// the first thing it found wrong.
inline std::string ReadAviBack(const std::string& path) {
  const std::string script = path + ".reader.py";
  std::ofstream(script) << kAviReaderScript;
  std::string out;
  FILE* pipe = popen(("python3 '" + script + "' '" + path + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return "no python3";
  char line[512];
  while (fgets(line, sizeof line, pipe)) out += line;
  pclose(pipe);
  std::remove(script.c_str());
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
