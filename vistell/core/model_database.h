// What the program knows about each panel model, from Panel.dat beside the
// program: display size, colour count, the newest project firmware it can
// run, the bezel picture and whether the model is supported at all. Every
// query answers from the file as it is at that moment, without reading it
// again while it is unchanged; a missing file gives every default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The program's folder, cut to the buffer; returns the length stored.
size_t GetProgramDir(char* buffer, size_t capacity);
// "<program folder>/Panel.dat", or the file set for tests.
void GetPanelDatPath(char* buffer, size_t capacity);
// Reads another model database from now on; an empty path goes back to the
// program's own. For tests and tools that run outside the program folder.
void SetPanelDatPath(const std::string& path);
// Whether the model database can be read now (its path in `path`): when it
// cannot, every query below gives its default.
bool ModelDatabaseRead(std::string* path);

// The largest screen the program can show: the panel is drawn into a back
// buffer of 1024 x 768 pixels. A model with a wider or taller screen, or a
// side that is not positive, is a model the program does not support.
constexpr int32_t kMaxPanelWidth = 1024;
constexpr int32_t kMaxPanelHeight = 768;

// "Width" and "Height"; 320 and 240 when missing. A width outside 1 to
// kMaxPanelWidth or a height outside 1 to kMaxPanelHeight refuses the entry:
// false, the outputs get the defaults (no frame buffer is ever sized from
// it) and `problem`, when given, says which model has what size.
bool GetPanelSize(uint32_t model, int32_t* width, int32_t* height, std::string* problem = nullptr);
// "Version" in one program-wide buffer: a model without the key returns the
// text of the previous query.
const char* GetPanelVersion(uint32_t model);
// "BPP": the colour count (4, 16, 256 or 65536), 16 when missing.
int32_t GetPanelBpp(uint32_t model);
// "Left" and "Top"; each output written only when its key exists.
void GetBezelOffset(uint32_t model, uint16_t* left, uint16_t* top);
// "<program folder>/<Mylar>" into the buffer and the length of the Mylar
// value; 0 (buffer untouched) when the key is missing or empty.
size_t GetBezelBitmapPath(uint32_t model, char* buffer, size_t capacity);
// "Support", 0 when missing.
int IsModelSupported(uint32_t model);
