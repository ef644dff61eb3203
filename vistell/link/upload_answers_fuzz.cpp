// The upload's answers: the login, the model code, the project's size
// (request 17) and its pieces (19), the picture bank's size (48) and pieces
// (50), as a panel gives them from the input (see scripted_peer_fuzz_util.h). Whatever sizes and pieces come, the upload
// must end, keep its buffers to what arrived, and leave no file behind when
// it fails.
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "vistell/core/debug.h"
#include "vistell/link/get_cin.h"
#include "vistell/link/testing/scripted_peer_fuzz_util.h"

namespace {

// Where the upload writes: in memory when the system has a place for it, so
// that the flush of a finished upload costs nothing. The folder goes when
// the run ends (a crash keeps it, with what the upload left).
class TargetFolder {
 public:
  TargetFolder() {
    for (const char* base : {"/dev/shm", "/tmp"}) {
      folder_ = std::string(base) + "/upload-fuzz-XXXXXX";
      if (::mkdtemp(folder_.data())) return;
    }
    std::abort();
  }
  ~TargetFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TargetFolder(const TargetFolder&) = delete;
  TargetFolder& operator=(const TargetFolder&) = delete;
  std::string Path() const { return folder_ + "/panel.cin"; }

 private:
  std::string folder_;
};

}  // namespace

// The upload runs on this thread over a connected pair of sockets: a thread
// and a loopback connection of its own per input would cost many times what
// the answers do, and its connect is not the panel's to shape.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TargetFolder folder;
  static const std::string target = [] {
    ApplyTraceEnvironment();  // no trace lines unless asked for
    return folder.Path();
  }();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  int done = 0;
  {
    fuzzpeer::Peer peer(fds[1], fuzzpeer::TakeScript(data, size, 64));
    CRpcClient connection;
    connection.Attach(fds[0]);
    CGetCin upload;
    done = upload.UploadOn(connection, target.c_str(), "pw");
  }
  // A failed upload leaves nothing; a finished one is removed for the next.
  const bool left = std::filesystem::exists(target);
  if (!done && left) std::abort();
  std::filesystem::remove(target);
  std::filesystem::remove(PictureBankPathFor(target));
  return 0;
}
