// Test fixture: the library's exports over a fake bus, restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include "zebusb/testing/fake_usb_backend.h"
#include "zebusb/globals.h"
#include "zebusb/zebusb.h"

namespace zebusb {

class FakeBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackendFactory([this] { return bus_.MakeBackend(); });
    SetAttachWait(5000);
  }
  void TearDown() override { ResetGlobals(); }

  // Plugs a panel and opens the library with this transfer time-out.
  FakeUsbBus::Device* OpenPanel(int timeoutMs = ZEBUSB_DEFAULT_TIMEOUT_MS) {
    ZEBUSB_SetTimeout(timeoutMs);
    FakeUsbBus::Device* panel = bus_.Plug();
    EXPECT_EQ(ZEBUSB_OpenDevice(), ZEBUSB_STATUS_SUCCESS);
    return panel;
  }

  FakeUsbBus bus_;
};

}  // namespace zebusb
