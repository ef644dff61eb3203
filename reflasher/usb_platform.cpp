// The system's side of the panel's USB device: resetting it through usbfs,
// and finding the panel when it presents itself as a disk.
#include <dirent.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "reflasher/update_session.h"

namespace {

// Finds attached panels by comparing the ids in sysfs and resets each match through its usbfs
// node; separately, it recognises the panel's disk by volume serial. Each call walks the
// directories afresh and keeps no state. A folder or file that can't be opened yields no names or
// an empty string, which matches nothing.
constexpr char kPanelVendor[] = "6471";
constexpr char kPanelProduct[] = "0222";
// The panel's disk carries this volume serial number.
constexpr char kPanelDiskSerial[] = "514D5820";

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  return names;
}

class SystemUsb : public UsbPlatform {
 public:
  bool ResetPanelDevices() override {
    bool found = false;
    const std::string root = "/sys/bus/usb/devices/";
    for (const std::string& name : Entries(root)) {
      const std::string device = root + name + "/";
      // Interface entries such as 1-1:1.0 have no idVendor file, so they read as empty and are
      // skipped here.
      if (ReadLine(device + "idVendor") != kPanelVendor || ReadLine(device + "idProduct") != kPanelProduct) continue;
      found = true;
      const int bus = atoi(ReadLine(device + "busnum").c_str());
      const int number = atoi(ReadLine(device + "devnum").c_str());
      char node[64];
      // Bus 1, device 7 gives /dev/bus/usb/001/007.
      snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, number);
      int fd = open(node, O_WRONLY | O_CLOEXEC);
      if (fd >= 0) {
        ioctl(fd, USBDEVFS_RESET, 0);
        close(fd);
      }
    }
    // True means a panel was present, even if its node couldn't be opened or the reset failed.
    return found;
  }

  bool FindPanelUsbDisk() override {
    for (std::string uuid : Entries("/dev/disk/by-uuid")) {
      std::string serial;
      for (char c : uuid) {
        // The dash is dropped, so 514D-5820 compares as 514D5820.
        if (c != '-') serial += static_cast<char>(toupper(static_cast<unsigned char>(c)));
      }
      if (serial == kPanelDiskSerial) return true;
    }
    return false;
  }
};

}  // namespace

UsbPlatform& SystemUsbPlatform() {
  static SystemUsb usb;
  return usb;
}
