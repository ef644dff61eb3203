// The small records the system windows read from the panel: the message
// box's text-or-id records, the date-and-time reply, the login settings, the
// password table's item list and edit block. Each reader must stay inside
// the bytes it is given and, when it refuses them, leave its output as it was.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vistell/syswin/acc_pwd_win_ce.h"
#include "vistell/syswin/date_time_win.h"
#include "vistell/syswin/hmi_sys_msg_box.h"
#include "vistell/syswin/pwd_table_win_ce.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

bool Inside(std::string_view part, const uint8_t* data, size_t size) {
  const auto* p = reinterpret_cast<const uint8_t*>(part.data());
  return part.empty() || (p >= data && p + part.size() <= data + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextOrId record;
  if (ReadTextOrId(data, size, &record)) {
    Check(record.isId ? record.id >= 0 && record.text.empty() : Inside(record.text, data, size));
    Check(record.text.find('\0') == std::string_view::npos);
  } else {
    Check(!record.isId && record.id == -1 && record.text.empty());
  }

  PanelDateTimeRecord time;
  time.field = 0xA5;
  if (!DecodePanelDateTime(data, size, &time)) Check(time.field == 0xA5 && time.time.year == 0);

  LoginSettings settings{7, 9};
  if (!DecodeLoginSettings(data, size, &settings)) Check(settings.shown == 7 && settings.on == 9);

  PwdTableItems items;
  items.head = {1, 2, 3, 4, 5};
  items.items.resize(1);
  if (DecodePwdTableItems(data, size, &items))
    Check(items.head[4] >= items.items.size());
  else
    Check(items.head == (std::array<uint8_t, 5>{1, 2, 3, 4, 5}) && items.items.size() == 1);

  std::array<uint8_t, kAccountEditBlockSize> edit;
  edit.fill(0xAB);
  if (DecodeAccountEditBlock(data, size, &edit))
    Check(std::memcmp(edit.data(), data, edit.size()) == 0);
  else
    Check(edit[0] == 0xAB && edit[kAccountEditBlockSize - 1] == 0xAB);
  return 0;
}
