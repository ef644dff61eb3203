// The shared library as the updater's helper loads it: by name, with dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Resolves the test binary's own path, so the result does not depend on the working directory. The
// library has to lie in the same directory as the test.
std::string LibraryPath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libzebusb.so")
      .string();
}

// Collects what the command writes to standard output. A failed popen gives an empty string, and
// the exit status is dropped, so callers can judge by the text alone.
std::string RunCommand(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> chunk;
  size_t n = 0;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0) out.append(chunk.data(), n);
  return out;
}

class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
    // keeps the library's names out of the global scope, so the tests reach them through handle_.
    handle_ = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after the assertion in SetUp has failed, when there is nothing to close.
    if (handle_ != nullptr) dlclose(handle_);
  }
  // F is a function type such as int(unsigned char*, int). dlsym gives a bare address, so nothing
  // checks F against the real signature; it must match zebusb.h.
  template <typename F>
  F* Get(const char* name) {
    void* symbol = dlsym(handle_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F*>(symbol);
  }
  void* handle_ = nullptr;
};

TEST_F(ExportsTest, PlainFunctionsGiveTheirFixedResults) {
  unsigned char buffer[16] = {};
  for (const char* name : {"ZEBUSB_CheckStatus"}) EXPECT_EQ(Get<int()>(name)(), 1);
  for (const char* name : {"ZEBUSB_GetFileInInd", "ZEBUSB_ReqPermit", "ZEBUSB_SendFileInEnd",
                           "ZEBUSB_SendFileOutEnd"}) {
    EXPECT_TRUE(Get<bool()>(name)()) << name;
  }
  for (const char* name : {"ZEBUSB_EchoTest", "ZEBUSB_GetFileInInfo"}) {
    EXPECT_EQ(Get<int(unsigned char*)>(name)(buffer), 0) << name;
  }
  EXPECT_EQ(Get<int()>("ZEBUSB_QueryMaxDataSize")(), 0);
  for (const char* name : {"ZEBUSB_GetDebugMsg", "ZEBUSB_GetFileData", "ZEBUSB_SendFileData",
                           "ZEBUSB_SendFileInfo"}) {
    EXPECT_EQ(Get<int(unsigned char*, int)>(name)(buffer, 16), 0) << name;
  }
  // Transfers before any open.
  EXPECT_EQ(Get<int(unsigned char*, int)>("ZEBUSB_GetData")(buffer, 16), 0);
  EXPECT_EQ(Get<int(unsigned char*, int)>("ZEBUSB_SendData")(buffer, 16), 0);
  // Only looked up, not called: an open would start the real USB backend and could wait 30 seconds
  // for a panel.
  EXPECT_NE(Get<int()>("ZEBUSB_OpenDevice"), nullptr);
  EXPECT_NE(Get<void()>("ZEBUSB_CloseDevice"), nullptr);
  EXPECT_EQ(Get<int(int)>("ZEBUSB_SetTimeout")(500), 500);
}

TEST_F(ExportsTest, OnlyTheLibrarysFunctionsAreExportedAndItUsesSystemLibusb) {
  const std::string path = LibraryPath();
  // nm prints address, type and name for each defined dynamic symbol; awk keeps the name, one to a
  // line.
  const std::string symbols = RunCommand("nm -D --defined-only '" + path + "' | awk '{print $3}'");
  ASSERT_FALSE(symbols.empty());
  size_t exported = 0;
  size_t start = 0;
  while (start < symbols.size()) {
    const size_t end = symbols.find('\n', start);
    const std::string name = symbols.substr(start, end - start);
    // A last line without a newline gives npos; the start then moves to the end of the text, which
    // ends the loop.
    start = end == std::string::npos ? symbols.size() : end + 1;
    if (name.empty()) continue;
    EXPECT_EQ(name.rfind("ZEBUSB_", 0), 0u) << name;
    ++exported;
  }
  // The prefix check cannot notice a function that is missing; the count does.
  EXPECT_EQ(exported, 17u);  // the sixteen of the interface and the time-out setting
  EXPECT_NE(RunCommand("readelf -d '" + path + "'").find("libusb-1.0.so.0"), std::string::npos);
}

}  // namespace
