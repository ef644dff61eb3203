// Window to panel and back: zoom, full-screen offset, bezel and quarter turns.
#pragma once

#include <QPoint>
#include <cstdint>

// What a window point becomes on the panel, for one kind of pen message.
struct PenMapping {
  float zoomX = 1.0f, zoomY = 1.0f;
  int offsetX = 0, offsetY = 0;
  int panelWidth = 0, panelHeight = 0;
  int rotation = 0;
  bool fullScreen = false;
  int bezelLeft = 0, bezelTop = 0;
};
// False for a pen down or move outside the panel; a pen up is clamped to 0.
bool MapWindowPoint(const PenMapping& mapping, int mx, int my, uint32_t type, int* px, int* py);
// The window point the pen path takes to (px, py): how a web click becomes a window click.
QPoint PanelToWindowPoint(const PenMapping& mapping, int px, int py);
