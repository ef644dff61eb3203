// The test doubles of the panel driver held to the driver contract, the
// table the real link passes against panelsim (see the panelsim tests).
#include <gtest/gtest.h>

#include "vistell/core/globals.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/core/testing/driver_contract.h"
#include "vistell/core/testing/panel_driver_double.h"

namespace {

std::string Lines(const std::vector<std::string>& faults) {
  std::string out;
  for (const std::string& f : faults) out += f + "\n";
  return out;
}

TEST(DriverContract, EveryDoubleAnswersAsTheRealDriver) {
  ResetCoreGlobals();
  PanelDriverDouble shared(false);
  ScriptedPanelDriver scripted;
  for (const ContractSubject& subject :
       {DoubleSubject("PanelDriverDouble", shared), DoubleSubject("ScriptedPanelDriver", scripted)}) {
    const std::vector<std::string> faults = RunDriverContract(subject);
    EXPECT_TRUE(faults.empty()) << Lines(faults);
  }
  ResetCoreGlobals();
}

// A double that answers on its own terms is caught.
TEST(DriverContract, ADoubleThatDisagreesFails) {
  struct Lenient : PanelDriverDouble {
    Lenient() : PanelDriverDouble(false) {}
    int ReadLcdSettings(uint8_t out[2]) override { return PanelDriverDouble::ReadLcdSettings(out) == 0 ? 2 : 0; }
  } lenient;
  const std::vector<std::string> faults = RunDriverContract(DoubleSubject("lenient", lenient));
  ASSERT_FALSE(faults.empty());
  for (const std::string& f : faults) EXPECT_NE(std::string::npos, f.find("ReadLcdSettings")) << f;
}

}  // namespace
