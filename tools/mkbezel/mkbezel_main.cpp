// mkbezel FOLDER: writes every bezel picture into FOLDER.
#include <cstdio>
#include <string>

#include "platform/folders.h"
#include "tools/mkbezel/bezel_bitmap.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: mkbezel FOLDER\n");
    return 2;
  }
  for (const BezelPicture& p : BezelPictures()) {
    const std::vector<uint8_t> bytes = BezelBmpFile(p);
    const std::string path = platform::JoinPath(argv[1], p.fileName);
    FILE* f = fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr && fclose(f) != 0) return 1;
    if (!ok) {
      fprintf(stderr, "mkbezel: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
