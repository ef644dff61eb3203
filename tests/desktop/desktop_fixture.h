// The desktop's test bench: a scripted driver, cinmake projects in a private
// folder, and a painter whose back buffer the probes read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/ui_services.h"
#include "platform/win_types.h"
#include "scripted_driver.h"
#include "vistell/gfx/gfx_types.h"

class CDesktop;

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the description as <folder>/<name> (and its .IMG); the path.
  std::string WriteCin(const std::string& description, const std::string& name = "p.cin");
  std::string WriteVin(const std::string& cinPath);
  static std::string Fixture(const char* name);
  // A new desktop (the session's) opening the project through a connection file.
  int Open(const std::string& description);
  int OpenPath(const std::string& cinPath);
  // The panel's display, made before a project opens as the session does.
  void StartPainter();
  // After a successful open: the colour mode of the model, as the session.
  void StartDrawing();
  // Painter, project and colour mode as a session makes them; screen shown.
  void OpenDrawn(const std::string& description, uint16_t mainScreen);
  // As TearDown, SetUp and OpenDrawn of a project already written, but on the
  // painter there is: a new desktop whose elements have read nothing yet,
  // without making the panel's display again.
  void ReopenDrawn(const std::string& cinPath, uint16_t mainScreen);
  void Frame();
  COLORREF Pixel(int x, int y) const;
  COLORREF Rgb(int32_t colour) const;

  ScriptedDriver driver;
  CDesktop* desktop = nullptr;
  std::string folder;
  platform::RecordingUiServices ui;
};

// One panel screen record of the script.
inline ScriptedScreen Record(uint16_t screen, uint8_t flags = 0, int32_t x = 0, int32_t y = 0, int32_t w = 0,
                             int32_t h = 0) {
  return {screen, flags, x, y, w, h};
}
