// The pen's way from the window to the panel and back: the zoom, the
// full-screen offset, the bezel and the panel's quarter turns.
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
// The panel point of window point (mx, my). For a pen down or move a point
// outside the panel gives false; for a pen up it is clamped to 0.
bool MapWindowPoint(const PenMapping& mapping, int mx, int my, uint32_t type, int* px, int* py);
// The window point the pen path takes to panel point (px, py): how a click on
// the web view's picture, which shows the panel frame alone, becomes a click
// of the window.
QPoint PanelToWindowPoint(const PenMapping& mapping, int px, int py);
