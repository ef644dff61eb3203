// The built-in system-message tables (SysMsg.bin, SysMsgCE.bin) as the program
// reads them from its folder: the bounded reader, the table of offsets and the
// pictures drawn from it. Every picture given out must lie whole in the table.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/folders.h"
#include "platform/testing/memory_file_fuzz_util.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/syswin/message_map.h"

namespace {

struct Session {
  Session() : folder(platform::MakePrivateTempFolder("sysmsg-fuzz")) {
    CEmuPainter* p = GfxCreatePainter();
    p->Create(1024, 768, 32);
    p->SetColourMode(65536);
    GfxInit(65536);
    held = GfxMakeContext(64, 32);
  }
  ~Session() { platform::RemoveTree(folder); }
  std::string folder;
  GfxContextHandle held;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session session;
  const bool ce = size && (data[0] & 1);
  platform::MemoryFile file(size ? data + 1 : data, size ? size - 1 : 0);
  if (!file.ok() || session.folder.empty()) return 0;
  // The table file is a link to the input, as the program finds it beside itself.
  const std::string table = platform::JoinPath(session.folder, ce ? kBuiltInMessageFileCE : kBuiltInMessageFile);
  ::unlink(table.c_str());
  if (::symlink(file.path().c_str(), table.c_str()) != 0) return 0;
  SetBuiltInMessageFolder(session.folder);
  BuildMessageMap(ce ? 0xCE214000u : 0xB0000000u);
  const RECT box{2, 2, 60, 28};
  for (uint32_t id : {0u, 1u, 2u, 33u, 169u, 485u, 548u, 0xFFF8u, kUnknownMessageId}) {
    if (GetMessagePicture(id)) {
      GetMessageWidth(id);
      GetMessageHeight(id);
      DrawMessageById(session.held.get(), id, box, 0x22);
    }
  }
  DrawMessageByText(session.held.get(), "Enter", box, 0x44);
  ClearMessageMap();
  return 0;
}
