// The screen project as the panel hands it over in the upload: one gzip
// member whose content is the 34-byte project header, then the section text
// (lines ended by CR LF, binary blocks right behind the key lines that
// announce them). The panel also reads its own project's header back for the
// model code it reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace independent {

constexpr size_t kProjectHeaderBytes = 34;
// The smallest text offset field: the text starts right behind the header.
constexpr uint16_t kProjectTextRightBehindHeader = kProjectHeaderBytes - 4;

// The section text, line by line.
class ProjectText {
 public:
  ProjectText& Line(const std::string& line);
  ProjectText& Section(const std::string& name) { return Line("[" + name + "]"); }
  ProjectText& Key(const std::string& key, const std::string& value) { return Line(key + "=" + value); }
  // "key=n", the n bytes, then the CR LF that every reader steps over.
  ProjectText& Block(const std::string& key, const std::vector<uint8_t>& bytes);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The unpacked project: magic "GZ", the text offset L (the text starts at
// L + 4; what lies between the header and the text is zero), two unread
// bytes, the model code, 24 unread bytes, then the text. Offsets below the
// header's own end are raised to it.
std::vector<uint8_t> ProjectContent(uint32_t model, const std::vector<uint8_t>& text,
                                    uint16_t textOffset = kProjectTextRightBehindHeader);
// One gzip member (RFC 1952) holding bytes: no name, no time, no extra field.
std::vector<uint8_t> GzipMember(const std::vector<uint8_t>& bytes);
// The ".cin" file: GzipMember(ProjectContent(...)).
std::vector<uint8_t> ProjectFile(uint32_t model, const std::vector<uint8_t>& text,
                                 uint16_t textOffset = kProjectTextRightBehindHeader);

// The model code in a stored project's header; false when the file is no
// gzip, or its content is shorter than the header or lacks the magic.
bool ProjectModelCode(const std::vector<uint8_t>& file, uint32_t* model);

}  // namespace independent
