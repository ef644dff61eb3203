// The desktop's scripted driver held to the driver contract that the real
// link passes against panelsim.
#include <gtest/gtest.h>

#include "scripted_driver.h"
#include "vistell/core/globals.h"
#include "vistell/core/testing/driver_contract.h"

namespace {

TEST(DesktopDriverContract, TheScriptedDriverAnswersAsTheRealDriver) {
  ResetCoreGlobals();
  ScriptedDriver driver;
  std::string lines;
  for (const std::string& f : RunDriverContract(DoubleSubject("ScriptedDriver", driver))) lines += f + "\n";
  EXPECT_TRUE(lines.empty()) << lines;
  ResetCoreGlobals();
}

}  // namespace
