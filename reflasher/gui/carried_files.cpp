/*
 * Lists the files written out for a USB update, each with its name, bytes and permission bits. Two
 * are views of data embedded in the program; the third is a view of the rule text, which is put
 * together on first use.
 */
#include "reflasher/gui/carried_files.h"

#include "reflasher/helper_channel.h"

// Defined by the generated source that embeds the files.
extern "C" {
// Each end symbol marks the place just past the last byte, so end minus begin is the size.
extern const uint8_t reflasher_download[];
extern const uint8_t reflasher_download_end[];
extern const uint8_t reflasher_zebusb[];
extern const uint8_t reflasher_zebusb_end[];
}

namespace {

std::span<const uint8_t> Bytes(const uint8_t* begin, const uint8_t* end) {
  return {begin, static_cast<size_t>(end - begin)};
}

}  // namespace

const std::string& UdevRuleText() {
  static const std::string text = std::string("# Reflasher: lets the logged-in user open the panel's USB device.\n") +
                                  "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"" +
                                  kPanelUsbVendor + "\", ATTR{idProduct}==\"" + kPanelUsbProduct +
                                  "\", MODE=\"0660\", TAG+=\"uaccess\"\n";
  return text;
}

std::vector<CarriedFile> CarriedFiles() {
  // The rule's entry points into this text, which is static and therefore outlives the returned
  // list.
  const std::string& rule = UdevRuleText();
  return {
      {kHelperProgramName, Bytes(reflasher_download, reflasher_download_end), 0700},
      {kUsbLibraryName, Bytes(reflasher_zebusb, reflasher_zebusb_end), 0600},
      {kUdevRuleName, {reinterpret_cast<const uint8_t*>(rule.data()), rule.size()}, 0600},
  };
}
