/*
 * Turns a line-based description into the bytes of a project and of its picture file. BuildProject
 * hands each line to one Builder, which grows the project's text, holds back the pictures of an
 * open block until a line of another kind ends it, and appends @img records straight to the
 * project. Finish has to run last: it closes an open block, then puts the header before the text.
 * WriteProject gzips that content and writes the picture file beside it.
 */
#include "tools/cinmake/cinmake.h"

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>
#include <string_view>

#include "platform/byte_io.h"
#include "platform/replace_file.h"
#include "tools/cinmake/text_picture.h"
#include "vistell/core/project_container.h"

namespace cinmake {

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Digits are gathered first and paired afterwards, so blanks may fall anywhere, even inside a
// byte: "4 14 2" gives 41 42. Bytes are appended to `out`, which stays as it was when the text is
// refused. Empty text is accepted and adds nothing.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  }
  return true;
}

// Base 0 takes decimal, 0x for hexadecimal and a leading 0 for octal, so "010" is 8. The whole
// text must be used up. A number too large comes back as the type's limit with no failure here,
// and the range checks of the callers then refuse it.
bool ParseNumber(const std::string& text, long long& value, int base = 0) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, base);
  return *end == '\0';
}

void FillPixels(uint8_t* pixels, size_t count, const std::vector<uint8_t>& fill) {
  for (size_t i = 0; i < count; ++i) pixels[i] = fill.empty() ? static_cast<uint8_t>(i) : fill[i % fill.size()];
}

// Lays out a 12-byte header, width and height high byte first, then the pixels. A negative key
// means that no colour is transparent, and byte 5 stays 0. The caller works out rowBytes, since
// ImgPicture counts 32-bit rows differently from PictureLine.
std::vector<uint8_t> PictureRecord(uint16_t width, uint16_t height, uint8_t bits, size_t rowBytes, bool pad,
                                   const std::vector<uint8_t>& fill, int32_t key) {
  size_t size = 12 + rowBytes * height;
  // Rounds the whole record up to a multiple of four, 13 to 16 while 44 stays 44, so the next
  // record in a block starts on such a multiple too.
  if (pad) size = (size + 3) & ~static_cast<size_t>(3);
  std::vector<uint8_t> record(size, 0);
  platform::StoreU16BE(record.data(), width);
  platform::StoreU16BE(record.data() + 2, height);
  record[4] = bits;
  if (key >= 0) {
    record[5] = 1;
    if (bits == 16) {
      platform::StoreU16LE(record.data() + 10, static_cast<uint16_t>(key));
    } else {
      record[11] = static_cast<uint8_t>(key);
    }
  }
  FillPixels(record.data() + 12, rowBytes * height, fill);
  return record;
}

// Options after the sizes of a picture line: fill=HEX, key=HEX.
bool PictureOptions(const std::vector<std::string>& words, size_t from, std::vector<uint8_t>& fill, int32_t& key,
                    std::string& error) {
  // Repeated fill= words join into one longer pattern, while the last key= wins. The comma in the
  // returns sets the message first and then yields false, a form the builder uses too.
  for (size_t i = from; i < words.size(); ++i) {
    const std::string& w = words[i];
    long long v = 0;
    if (w.rfind("fill=", 0) == 0) {
      if (!ParseHexBytes(w.substr(5), fill)) return error = "bad fill bytes: " + w, false;
    } else if (w.rfind("key=", 0) == 0) {
      if (!ParseNumber(w.substr(4), v, 16) || v < 0 || v > 0xFFFF) return error = "bad key colour: " + w, false;
      key = static_cast<int32_t>(v);
    } else {
      return error = "unknown picture option: " + w, false;
    }
  }
  return true;
}

// "W H BITS [options]" into its numbers.
bool PictureSizes(const std::vector<std::string>& words, size_t at, long long& w, long long& h, long long& bits,
                  std::string& error) {
  // The count is tested first, so a short line never reaches the indexing after it. Sizes must fit
  // the record's 16-bit fields and the depth its single byte; zero passes.
  if (words.size() < at + 3 || !ParseNumber(words[at], w) || !ParseNumber(words[at + 1], h) ||
      !ParseNumber(words[at + 2], bits) || w < 0 || w > 0xFFFF || h < 0 || h > 0xFFFF || bits < 0 || bits > 255) {
    error = "a picture needs width, height and bits per pixel";
    return false;
  }
  return true;
}

// Takes the lines in order and then Finish, once. The project is held by reference and must
// outlive the builder. Its picture file grows while lines are read, but the other members are set
// only in Finish, so after a failed line the project may hold @img records and no content.
class Builder {
 public:
  explicit Builder(Project& project) : project_(project) {}

  // The order of the tests matters: picture lines are recognised before the flush, since any other
  // directive or text line ends the open block. Blanks before a directive are dropped, but a text
  // line keeps them.
  bool Line(const std::string& raw, std::string& error) {
    std::string line = raw;
    // TextLine adds its own CR LF, so a description saved with CR LF would otherwise give two CRs.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    // Returns before the flush, so blank lines and comments may stand between the pictures of one
    // block.
    if (first == std::string::npos || line[first] == '#') return true;
    const std::string directive = line.substr(first);
    if (directive.rfind("@picture ", 0) == 0) return PictureLine(directive, error);
    if (directive.rfind("@textpicture ", 0) == 0) return TextPictureLine(directive.substr(13), error);
    if (!FlushPictures(error)) return false;
    if (directive[0] == '@') return Directive(directive, error);
    const size_t at = line.find("=@");
    if (at == std::string::npos) {
      TextLine(line);
      return true;
    }
    return BlockKey(line.substr(0, at), line.substr(at + 2), error);
  }

  bool Finish(std::string& error) {
    if (!FlushPictures(error)) return false;
    if (!haveModel_) return error = "the description names no @model", false;
    std::vector<uint8_t> content = WriteProjectHeader(textOffset_, model_);
    // The text starts at textOffset + 4; anything between is left zero.
    if (content.size() < textOffset_ + 4u) content.resize(textOffset_ + 4u, 0);
    // Cuts a header that came out longer, so with the default offset of 30 the text starts at byte
    // 34 exactly.
    content.resize(textOffset_ + 4u);
    content.insert(content.end(), text_.begin(), text_.end());
    project_.content = std::move(content);
    project_.model = model_;
    project_.textOffset = textOffset_;
    project_.text = text_;
    return true;
  }

 private:
  void TextLine(const std::string& line) {
    text_.insert(text_.end(), line.begin(), line.end());
    text_.push_back('\r');
    text_.push_back('\n');
  }

  // The value need not be the byte count: for point and number lists it counts items. The closing
  // CR LF is not part of it.
  void Block(const std::string& key, long long value, const std::vector<uint8_t>& bytes) {
    TextLine(key + "=" + std::to_string(value));
    text_.insert(text_.end(), bytes.begin(), bytes.end());
    text_.push_back('\r');
    text_.push_back('\n');
  }

  bool Directive(const std::string& line, std::string& error) {
    const std::vector<std::string> w = Words(line);
    long long v = 0;
    if (w[0] == "@model") {
      if (w.size() != 2 || !ParseNumber(w[1], v, 16) || v < 0 || v > 0xFFFFFFFFLL) return error = "bad @model", false;
      model_ = static_cast<uint32_t>(v);
      haveModel_ = true;
    } else if (w[0] == "@textoffset") {
      if (w.size() != 2 || !ParseNumber(w[1], v) || v < 30 || v > 0xFFFF) return error = "bad @textoffset", false;
      textOffset_ = static_cast<uint16_t>(v);
    } else if (w[0] == "@line") {
      // Six characters are "@line" and one blank; further blanks belong to the text. A bare
      // "@line" writes an empty line, which a blank description line cannot do.
      TextLine(line.size() > 6 ? line.substr(6) : "");
    } else if (w[0] == "@raw") {
      std::vector<uint8_t> bytes;
      if (!ParseHexBytes(line.substr(4), bytes)) return error = "bad @raw bytes", false;
      text_.insert(text_.end(), bytes.begin(), bytes.end());
    } else if (w[0] == "@img") {
      return ImgLine(w, line, error);
    } else {
      return error = "unknown directive " + w[0], false;
    }
    return true;
  }

  bool BlockKey(const std::string& key, const std::string& blockText, std::string& error) {
    const std::vector<std::string> w = Words(blockText);
    if (w.empty()) return error = "empty block after " + key, false;
    std::vector<uint8_t> bytes;
    long long v = 0;
    if (w[0] == "bytes") {
      if (!ParseHexBytes(blockText.substr(5), bytes)) return error = "bad block bytes", false;
      Block(key, static_cast<long long>(bytes.size()), bytes);
    } else if (w[0] == "zeros") {
      if (w.size() != 2 || !ParseNumber(w[1], v) || v < 0 || v > (1LL << 30)) return error = "bad @zeros", false;
      Block(key, v, std::vector<uint8_t>(static_cast<size_t>(v), 0));
    } else if (w[0] == "screens" || w[0] == "words") {
      // Screen numbers of the saver, or a grid's column widths and row
      // heights: 16 bits each, the key's number counts them.
      platform::ByteWriter numbers;
      for (size_t i = 1; i < w.size(); ++i) {
        if (!ParseNumber(w[i], v) || v < 0 || v > 0xFFFF) return error = "bad 16-bit number " + w[i], false;
        numbers.U16LE(static_cast<uint16_t>(v));
      }
      // Without the kind word: "screens 7" gives the number 1 and the two bytes 07 00.
      Block(key, static_cast<long long>(w.size() - 1), numbers.bytes());
    } else if (w[0] == "points") {
      // x y pairs as two 16-bit numbers each; the key's number counts pairs.
      if (w.size() % 2 == 0) return error = "@points needs x y pairs", false;
      platform::ByteWriter points;
      for (size_t i = 1; i < w.size(); ++i) {
        if (!ParseNumber(w[i], v) || v < 0 || v > 0xFFFF) return error = "bad point coordinate " + w[i], false;
        points.U16LE(static_cast<uint16_t>(v));
      }
      Block(key, static_cast<long long>((w.size() - 1) / 2), points.bytes());
    } else if (w[0] == "key") {
      // Names resolve as the line is read, so the picture must stand earlier in the description.
      // They stay known after their block ends, and a reused name means the latest picture.
      auto found = w.size() == 2 ? keys_.find(w[1]) : keys_.end();
      if (found == keys_.end()) return error = "no picture named " + (w.size() > 1 ? w[1] : std::string()), false;
      TextLine(key + "=" + std::to_string(found->second));
    } else if (w[0] == "pictures") {
      // Only opens the block. Its size goes into the text before its bytes and is not known until
      // the last picture is in, so FlushPictures writes both.
      pictureKey_ = key;
      collecting_ = true;
      pictures_.clear();
    } else {
      return error = "unknown block kind @" + w[0], false;
    }
    return true;
  }

  bool PictureLine(const std::string& line, std::string& error) {
    if (!collecting_) return error = "@picture outside a Size=@pictures block", false;
    std::vector<std::string> w = Words(line);
    // "name=NAME" first: later keys write the picture's key with "@key NAME"
    // (a state's PictureOffset).
    if (w.size() > 1 && w[1].rfind("name=", 0) == 0) {
      // Taken before the record is appended, so it is the record's offset: after one 4 by 4
      // picture of 16 bits, 12 + 32 bytes, the next key is 44.
      keys_[w[1].substr(5)] = static_cast<long long>(pictures_.size());
      w.erase(w.begin() + 1);
    }
    long long width = 0, height = 0, bits = 0;
    if (!PictureSizes(w, 1, width, height, bits, error)) return false;
    std::vector<uint8_t> fill;
    int32_t key = -1;
    if (!PictureOptions(w, 4, fill, key, error)) return false;
    const size_t row = (static_cast<size_t>(width) * static_cast<size_t>(bits) + 7) / 8;
    const std::vector<uint8_t> record = PictureRecord(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                                      static_cast<uint8_t>(bits), row, true, fill, key);
    pictures_.insert(pictures_.end(), record.begin(), record.end());
    return true;
  }

  // "[name=NAME] TEXT": the name, when given, lets later keys write the
  // picture's key with "@key NAME".
  bool TextPictureLine(std::string text, std::string& error) {
    if (!collecting_) return error = "@textpicture outside a Size=@pictures block", false;
    if (text.rfind("name=", 0) == 0) {
      const size_t blank = text.find(' ');
      if (blank == std::string::npos) return error = "@textpicture name= needs a text after it", false;
      keys_[text.substr(5, blank - 5)] = static_cast<long long>(pictures_.size());
      text = text.substr(blank + 1);
    }
    TextPicture picture;
    if (!RenderTextPicture(text, picture)) return error = "@textpicture draws nothing: " + text, false;
    const size_t row = (static_cast<size_t>(picture.width) + 7) / 8;
    const std::vector<uint8_t> record = PictureRecord(picture.width, picture.height, 1, row, true, picture.rows, -1);
    pictures_.insert(pictures_.end(), record.begin(), record.end());
    return true;
  }

  // Does nothing unless a block is open, so callers need not check first. The named keys are kept,
  // since the lines that use them follow the block.
  bool FlushPictures(std::string&) {
    if (!collecting_) return true;
    Block(pictureKey_, static_cast<long long>(pictures_.size()), pictures_);
    collecting_ = false;
    return true;
  }

  bool ImgLine(const std::vector<std::string>& w, const std::string& line, std::string& error) {
    if (w.size() < 3) return error = "@img needs a tag and a kind", false;
    const std::string tag = w[1] == "--" ? "" : w[1];
    if (!tag.empty() && tag.size() != 2) return error = "an .IMG tag has two characters", false;
    std::vector<uint8_t> content;
    long long width = 0, height = 0, bits = 0;
    std::vector<uint8_t> fill;
    int32_t key = -1;
    if (w[2] == "bytes") {
      if (!ParseHexBytes(line.substr(line.find("bytes") + 5), content)) return error = "bad @img bytes", false;
    } else if (w[2] == "picture" || w[2] == "bmp") {
      if (!PictureSizes(w, 3, width, height, bits, error) || !PictureOptions(w, 6, fill, key, error)) return false;
      if (w[2] == "bmp") {
        content = BmpImage(static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<uint16_t>(bits), fill);
      } else {
        content = ImgPicture(static_cast<uint16_t>(width), static_cast<uint16_t>(height), static_cast<uint8_t>(bits),
                             fill, key);
      }
    } else {
      return error = "unknown @img kind " + w[2], false;
    }
    const std::vector<uint8_t> record = ImgRecord(tag, content);
    // Records follow each other without a gap, so a record's offset in the file is the sum of the
    // sizes before it.
    project_.img.insert(project_.img.end(), record.begin(), record.end());
    return true;
  }

  Project& project_;
  std::vector<uint8_t> text_;
  uint32_t model_ = 0;
  bool haveModel_ = false;
  uint16_t textOffset_ = 30;
  bool collecting_ = false;
  std::string pictureKey_;
  std::vector<uint8_t> pictures_;
  // Keys of named pictures: their byte offsets in their block.
  std::map<std::string, long long> keys_;
};

}  // namespace

std::vector<uint8_t> ImgPicture(uint16_t width, uint16_t height, uint8_t bits, const std::vector<uint8_t>& fill,
                                int32_t key) {
  // A 32-bit picture stores three bytes a pixel although its header still says 32: four pixels
  // take 12 bytes.
  const size_t row = bits == 32 ? 3u * width : (static_cast<size_t>(width) * bits + 7) / 8;
  return PictureRecord(width, height, bits, row, false, fill, key);
}

std::vector<uint8_t> BmpImage(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& fill) {
  // Rounds the bits up to whole 32-bit units: 3 pixels of 8 bits are 24 bits, (24 + 31) >> 5 = 1
  // unit, 4 bytes.
  const size_t row = ((static_cast<size_t>(bits) * static_cast<size_t>(width) + 31) >> 5) * 4;
  // A negative height marks rows stored top down in a BMP, so the size uses its absolute value
  // while the header keeps the sign.
  const size_t rows = row * static_cast<size_t>(height < 0 ? -height : height);
  platform::ByteWriter w;
  w.Bytes("BM", 2);
  w.U32LE(static_cast<uint32_t>(54 + rows));
  w.U32LE(0);
  // 54 is the 14-byte file header plus the 40-byte info header; no colour table is written, so the
  // pixels follow at once.
  w.U32LE(54);
  w.U32LE(40);
  w.U32LE(static_cast<uint32_t>(width));
  w.U32LE(static_cast<uint32_t>(height));
  w.U16LE(1);
  w.U16LE(bits);
  w.U32LE(0);
  w.U32LE(static_cast<uint32_t>(rows));
  w.Zeros(16);
  std::vector<uint8_t> image = w.Release();
  image.resize(54 + rows, 0);
  FillPixels(image.data() + 54, rows, fill);
  return image;
}

std::vector<uint8_t> ImgRecord(const std::string& tag, const std::vector<uint8_t>& content) {
  // compressBound is the largest size the packed bytes can need; compress2 then sets `packed` to
  // the size used, and the buffer is cut to it.
  uLongf packed = compressBound(static_cast<uLong>(content.size()));
  std::vector<uint8_t> z(packed);
  compress2(z.data(), &packed, content.data(), static_cast<uLong>(content.size()), 9);
  z.resize(packed);
  platform::ByteWriter w;
  w.Bytes(tag);
  w.U32LE(static_cast<uint32_t>(content.size()));
  w.U32LE(static_cast<uint32_t>(z.size()));
  w.Bytes(z.data(), z.size());
  return w.Release();
}

// Stops at the first bad line. Blank lines and comments count, so the number matches a text
// editor's. An error from Finish carries no line number, because it concerns the whole
// description.
bool BuildProject(const std::string& description, Project& project, std::string& error) {
  project = Project{};
  Builder builder(project);
  std::istringstream in(description);
  size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!builder.Line(line, error)) {
      error = "line " + std::to_string(number) + ": " + error;
      return false;
    }
  }
  return builder.Finish(error);
}

std::vector<uint8_t> Gzip(const std::vector<uint8_t>& content) { return GzipProjectContent(content, 9); }

std::string ImgPathFor(const std::string& cinPath) {
  // Beside the project: its name's extension replaced when it has one (a dot
  // in the file name, not at its start), ".IMG" added otherwise.
  const size_t nameStart = cinPath.rfind('/') == std::string::npos ? 0 : cinPath.rfind('/') + 1;
  const size_t dot = cinPath.rfind('.');
  // The dot must lie after the name's first character: in "/sub/.hidden" it is that character, so
  // ".IMG" is added.
  if (dot != std::string::npos && dot > nameStart) return cinPath.substr(0, dot) + ".IMG";
  return cinPath + ".IMG";
}

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  // Whole or not at all: a full disk leaves an earlier file as it was.
  if (!platform::ReplaceWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
    return error = "cannot write " + path + ": " + platform::ReplaceFailureText(path, errno), false;
  return true;
}

}  // namespace

// The project goes first, so when the picture file fails the new project is already in place.
// Without @img records no picture file is written or touched.
bool WriteProject(const Project& project, const std::string& cinPath, std::string& error) {
  if (!WriteFile(cinPath, Gzip(project.content), error)) return false;
  if (!project.img.empty() && !WriteFile(ImgPathFor(cinPath), project.img, error)) return false;
  return true;
}

}  // namespace cinmake
