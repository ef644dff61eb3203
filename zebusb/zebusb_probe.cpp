// zebusb-probe: for a person at a machine with a panel on USB. Lists the
// panels attached (USB 6471:0222), then opens one through libzebusb.so the
// way the updater does, and says what happened in words.
#include <libusb.h>

#include <cstdio>
#include <cstring>

#include "zebusb/zebusb.h"

namespace {

// These values are the exit statuses promised in kUsage, so the two must change together.
constexpr int kExitOpened = 0;
constexpr int kExitNoPanel = 1;
constexpr int kExitNotOpened = 2;

// Success falls to the default text, so main calls this only for other results. A time-out can
// follow a successful listing, because reading a descriptor does not need the device opened, while
// taking it does.
const char* DescribeStatus(int status) {
  switch (status) {
    case ZEBUSB_STATUS_TIMEOUT:
      return "no panel could be taken within 30 seconds; is another program using it, or may "
             "this user not open USB devices (see the udev rules)?";
    case ZEBUSB_STATUS_NO_DEVICE:
      return "the panel went away while it was being opened";
    case ZEBUSB_STATUS_USB_UNAVAILABLE:
      return "the machine's USB layer could not be started";
    case ZEBUSB_STATUS_ALREADY_STARTED:
      return "the library was already open";
    default:
      return "unknown status";
  }
}

// Prints each attached panel; gives how many there are, or -1 when USB
// cannot be looked at at all.
int ListPanels() {
  // This context serves the listing alone and is gone before main calls the library.
  libusb_context* context = nullptr;
  const int rc = libusb_init(&context);
  if (rc != LIBUSB_SUCCESS) {
    std::printf("USB cannot be used on this machine (%s).\n", libusb_strerror(rc));
    return -1;
  }
  libusb_device** list = nullptr;
  // A negative count is an error code: the loop then runs no turn and there is no list to free.
  const ssize_t count = libusb_get_device_list(context, &list);
  int panels = 0;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor d;
    if (libusb_get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS) continue;
    if (d.idVendor != ZEBUSB_VENDOR_ID || d.idProduct != ZEBUSB_PRODUCT_ID) continue;
    ++panels;
    std::printf("Panel on bus %03u, device %03u.\n", libusb_get_bus_number(list[i]),
                libusb_get_device_address(list[i]));
  }
  // The 1 also drops the list's reference on each device. This has to come before libusb_exit ends
  // the context.
  if (count >= 0) libusb_free_device_list(list, 1);
  libusb_exit(context);
  return panels;
}

}  // namespace

int main(int argc, char** argv) {
  static const char kUsage[] =
      "usage: zebusb-probe\n"
      "Lists the panels attached over USB (6471:0222) and opens one through\n"
      "libzebusb.so. Exit status: 0 opened, 1 no panel, 2 found but not opened\n"
      "(or a command line it does not take).\n";
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // "-x" is reported as an option, a lone "-" as an argument. For an empty argument the first
    // test already fails, so the second character is not read.
    const bool option = argv[1][0] == '-' && argv[1][1] != '\0';
    std::fprintf(stderr, "zebusb-probe: %s %s\n%s", option ? "unknown option" : "unknown argument", argv[1], kUsage);
    return kExitNotOpened;
  }
  const int panels = ListPanels();
  // Also covers -1, for which ListPanels has already printed the reason. Stopping here spares the
  // user the library's 30-second wait when no panel is there to open.
  if (panels <= 0) {
    std::printf("No panel (USB 6471:0222) is attached.\n");
    return kExitNoPanel;
  }
  std::printf("Opening the panel through libzebusb.so ...\n");
  const int status = ZEBUSB_OpenDevice();
  if (status != ZEBUSB_STATUS_SUCCESS) {
    // The number is printed beside the text, so a status that DescribeStatus does not know can
    // still be told apart, such as one passed up from the backend's start.
    std::printf("Could not open the panel: status 0x%08X: %s.\n", static_cast<unsigned>(status),
                DescribeStatus(status));
    return kExitNotOpened;
  }
  std::printf("The panel is open and ready for transfers.\n");
  ZEBUSB_CloseDevice();
  return kExitOpened;
}
