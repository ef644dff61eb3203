// The files the updater carries inside its own program file and writes out
// for USB updates: the helper program, the USB transfer library and the udev
// rule that opens the panel's USB device to the logged-in user. The helper
// and the library are built with the updater and embedded at build time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

struct CarriedFile {
  std::string name;  // the file name in the temporary folder
  std::span<const uint8_t> bytes;
  mode_t mode;
};

// The panel's USB device.
constexpr char kPanelUsbVendor[] = "6471";
constexpr char kPanelUsbProduct[] = "0222";
constexpr char kUdevRuleName[] = "70-zebusb.rules";
// Before 73-seat-late.rules, which turns the "uaccess" tag into access for the
// user of the seat.
constexpr char kUdevRulesFolder[] = "/etc/udev/rules.d";

// The text of the rule, exactly as it is installed.
const std::string& UdevRuleText();

// What the program carries, in the order it writes them.
std::vector<CarriedFile> CarriedFiles();
