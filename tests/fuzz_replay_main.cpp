// Replays a fuzz target's seed corpus (every file of the folder named on the
// command line) and a fixed set of generated inputs, so the ordinary build
// exercises each target on every test run without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  size_t runs = 0;
  if (argc > 1 && std::filesystem::is_directory(argv[1])) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++runs;
    }
  }
  // Empty input, then pseudo-random inputs of growing size from a fixed seed.
  LLVMFuzzerTestOneInput(nullptr, 0);
  std::mt19937 rng(12345);
  for (size_t size = 1; size <= 4096; size *= 2) {
    for (int i = 0; i < 8; ++i) {
      std::vector<uint8_t> bytes(size);
      for (auto& b : bytes) b = static_cast<uint8_t>(rng());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++runs;
    }
  }
  printf("replayed %zu inputs\n", runs + 1);
  return 0;
}
