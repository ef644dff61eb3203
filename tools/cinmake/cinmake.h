// cinmake: screen projects (.cin) and picture files (.IMG) written from a
// description a person can read and edit, and the dump of what the runtime's
// reader makes of any project. The description format is in README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cinmake {

struct Project {
  // The unpacked project: 34-byte header, then the CR LF text with its blocks.
  std::vector<uint8_t> content;
  // The header and the text alone, for other writers of the same project.
  uint32_t model = 0;
  uint16_t textOffset = 30;
  std::vector<uint8_t> text;
  // The picture file; empty when the description has no @img line.
  std::vector<uint8_t> img;
};

// A description is a page of text (the demo's is 27 KB): a larger file is
// not one, and the programs that read them refuse it.
constexpr size_t kMaxDescriptionBytes = 16u << 20;

// Builds a project from a description. False with a message naming the line
// when the description is wrong.
bool BuildProject(const std::string& description, Project& project, std::string& error);

// The content as a one-member gzip file.
std::vector<uint8_t> Gzip(const std::vector<uint8_t>& content);

// Writes <path> (gzip) and, with pictures for it, the .IMG file the runtime
// looks for beside it (".IMG" for the path's last four characters).
bool WriteProject(const Project& project, const std::string& cinPath, std::string& error);
std::string ImgPathFor(const std::string& cinPath);

// An .IMG picture record (rows by the picture format, no padding; bits 32
// stands for 24-bit pixels). Pixel bytes repeat `fill`, or count 0, 1, 2...
// when it is empty. key >= 0 marks that colour transparent.
std::vector<uint8_t> ImgPicture(uint16_t width, uint16_t height, uint8_t bits, const std::vector<uint8_t>& fill,
                                int32_t key = -1);
// A Windows BMP file image (rows bottom-up, each padded to four bytes).
std::vector<uint8_t> BmpImage(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& fill);
// One .IMG record; an empty tag writes the untagged form of old CE projects.
std::vector<uint8_t> ImgRecord(const std::string& tag, const std::vector<uint8_t>& content);

struct DumpOptions {
  // Model database to read instead of the one beside the program.
  std::string panelDat;
  // Folder of SYSIMG.IMG instead of the program's.
  std::string systemPictureFolder;
};
// What the runtime's reader makes of a project, one item a line. The result
// is the reader's (0 loaded, negative as the loader reports), and `error`
// (when given) the reader's reason for a failure.
int DumpProject(const std::string& cinPath, const DumpOptions& options, std::string& out,
                std::string* error = nullptr);

}  // namespace cinmake
