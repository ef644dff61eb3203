// Shared by the video tests: frames to record and ffprobe's view of a file.
#pragma once

#include <cstdio>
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
