// fwpack: builds a firmware package from firmware images.
//
//   fwpack OUTPUT CODE,NAME,VERSION,ROMTYPES,IMAGE [CODE,NAME,...]
//
// Each image gets its CRC-32 appended (big-endian) and goes into the package
// in order; the scrambled text tail that lists them follows. CODE is the
// panel's model code as eight hexadecimal digits, NAME the model name without
// "QMX-", ROMTYPES the accepted ROM types separated by "|". An image larger
// than 64 MiB is refused.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/replace_file.h"
#include "platform/whole_file.h"
#include "reflasher/crc32.h"
#include "reflasher/firmware_package.h"

namespace {

// A panel's firmware image is a few megabytes; a larger file is not one.
constexpr size_t kMaxImageBytes = 64u << 20;

bool Split(const std::string& text, std::vector<std::string>& parts) {
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) parts.push_back(part);
  return parts.size() == 5;
}

bool ValidCode(const std::string& code) {
  if (code.size() != 8) return false;
  for (char c : code) {
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The usage, after the complaint when there is one (status 2), or on its
// own for --help (status 0).
int Usage(const std::string& complaint = "") {
  if (!complaint.empty()) fprintf(stderr, "fwpack: %s\n", complaint.c_str());
  fprintf(complaint.empty() ? stdout : stderr,
          "usage: fwpack OUTPUT CODE,NAME,VERSION,ROMTYPES,IMAGE ...\n"
          "An IMAGE larger than 64 MiB is refused.\n");
  return complaint.empty() ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) return Usage();
  // No output file and no image description begins with a dash: an option
  // is never taken for either.
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') return Usage(std::string("unknown option ") + argv[i]);
  }
  if (argc < 3) return Usage("an output file and at least one image are needed");
  std::vector<uint8_t> package;
  std::vector<FirmwareTypeRecord> records;
  const CCrc32 crc;
  for (int i = 2; i < argc; ++i) {
    std::vector<std::string> parts;
    if (!Split(argv[i], parts) || !ValidCode(parts[0])) {
      fprintf(stderr, "fwpack: bad image description: %s\n", argv[i]);
      return 2;
    }
    for (size_t part = 0; part < 4; ++part) {
      const std::string& value = parts[part];
      if (value.size() > kPackageValueMax || value.find_first_of("\r\n") != std::string::npos) {
        fprintf(stderr, "fwpack: value too long or with a line break: %s\n", value.c_str());
        return 2;
      }
      // In the tail a "|" ends the name and the version: the updater would
      // read a shorter value than was given. Only the ROM types list them.
      if (part < 3 && value.find('|') != std::string::npos) {
        fprintf(stderr, "fwpack: \"|\" is not allowed in a name or version: %s\n", value.c_str());
        return 2;
      }
    }
    std::vector<uint8_t> image;
    if (std::string why; !platform::ReadWholeFile(parts[4], kMaxImageBytes, image, &why)) {
      fprintf(stderr, "fwpack: cannot read %s: %s\n", parts[4].c_str(), why.c_str());
      return 1;
    }
    const uint32_t sum = crc.Compute(image.data(), image.size());
    for (int shift = 24; shift >= 0; shift -= 8) image.push_back(static_cast<uint8_t>(sum >> shift));
    FirmwareTypeRecord record;
    record.modelCode = parts[0];
    for (char& c : record.modelCode) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    record.modelName = parts[1];
    record.version = parts[2];
    record.romTypes = parts[3];
    record.imageOffset = static_cast<uint32_t>(package.size());
    record.imageSize = static_cast<uint32_t>(image.size());
    package.insert(package.end(), image.begin(), image.end());
    records.push_back(record);
  }
  const std::vector<uint8_t> tail = BuildPackageTail(kPackageFormatVersion, records);
  if (tail.empty()) {
    fprintf(stderr, "fwpack: the list of images is too long for one package\n");
    return 1;
  }
  package.insert(package.end(), tail.begin(), tail.end());
  // Whole or not at all: a full disk leaves an earlier package as it was.
  if (!platform::ReplaceWholeFile(argv[1], std::string_view(reinterpret_cast<const char*>(package.data()),
                                                            package.size()))) {
    fprintf(stderr, "fwpack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
