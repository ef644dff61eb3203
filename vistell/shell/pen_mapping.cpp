/*
 * Converts window pixels to panel pixels and back. MapWindowPoint takes off the zoomed offset,
 * divides by the zoom, undoes the rotation and subtracts the bezel. PanelToWindowPoint takes those
 * steps in reverse, then tries nearby pixels through MapWindowPoint, so a change to one must be
 * matched in the other.
 */
#include "vistell/shell/pen_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/win_types.h"
#include "vistell/core/message_queue.h"
#include "vistell/gfx/gfx_picture.h"

bool MapWindowPoint(const PenMapping& m, int mx, int my, uint32_t type, int* px, int* py) {
  // Both offsets scale by the vertical zoom: the two factors are always equal.
  const float x1 = static_cast<float>(mx) - static_cast<float>(m.offsetX) * m.zoomY;
  const float y1 = static_cast<float>(my) - static_cast<float>(m.offsetY) * m.zoomY;
  const int x2 = static_cast<int>(x1 / m.zoomX);
  const int y2 = static_cast<int>(y1 / m.zoomY);
  RECT panel{0, 0, m.panelWidth, m.panelHeight}, turned{};
  // A turned panel can reach below 0: 800 x 480 at 90 degrees spans x from about -480 to 0. Adding
  // its corner moves the point there before it is turned back.
  GfxRotateRect(&panel, &turned, 0.0f, 0.0f, m.rotation);
  POINT in{x2 + turned.left, y2 + turned.top}, out{};
  GfxRotatePoint(&in, &out, 0, 0, -m.rotation);
  int x = out.x, y = out.y;
  if (!m.fullScreen) {
    x -= m.bezelLeft;
    y -= m.bezelTop;
  }
  if (x < 0 || y < 0) {
    // A refused point leaves *px and *py untouched.
    if (type != kViewMessagePenUp) return false;
    x = std::max(x, 0);
    y = std::max(y, 0);
  }
  *px = x;
  *py = y;
  return true;
}

QPoint PanelToWindowPoint(const PenMapping& m, int px, int py) {
  int x = px, y = py;
  if (!m.fullScreen) {
    x += m.bezelLeft;
    y += m.bezelTop;
  }
  // Quarter turns are exact; the search below matches the pen path's rounding.
  const int turn = ((m.rotation % 360) + 360) % 360;
  // A rotation of -90 has become 270 here; angles other than quarter turns leave the point
  // unturned.
  int rx = x, ry = y;
  if (turn == 90) rx = -y, ry = x;
  if (turn == 180) rx = -x, ry = -y;
  if (turn == 270) rx = y, ry = -x;
  RECT panel{0, 0, m.panelWidth, m.panelHeight}, turned{};
  GfxRotateRect(&panel, &turned, 0.0f, 0.0f, m.rotation);
  const float x2 = static_cast<float>(rx - turned.left), y2 = static_cast<float>(ry - turned.top);
  // The half aims at the middle of the zoomed pixel: x2 = 148 at zoom 2 gives 297, and both 296
  // and 297 map to 148.
  const int mx = static_cast<int>(std::floor(static_cast<float>(m.offsetX) * m.zoomY + (x2 + 0.5f) * m.zoomX));
  const int my = static_cast<int>(std::floor(static_cast<float>(m.offsetY) * m.zoomY + (y2 + 0.5f) * m.zoomY));
  // A window point mapping back exactly, when one is near; below zoom 1 some have none.
  const int reach = static_cast<int>(std::ceil(std::max(m.zoomX, m.zoomY))) + 1;
  // Square rings around the guess, nearest first; points inside the ring were tried before.
  for (int d = 0; d <= reach; ++d) {
    for (int dy = -d; dy <= d; ++dy) {
      for (int dx = -d; dx <= d; ++dx) {
        if (std::max(std::abs(dx), std::abs(dy)) != d) continue;
        int bx = 0, by = 0;
        // Pen down, since a pen up would be clamped and could match from outside the panel.
        if (MapWindowPoint(m, mx + dx, my + dy, kViewMessagePenDown, &bx, &by) && bx == px && by == py)
          return QPoint(mx + dx, my + dy);
      }
    }
  }
  return QPoint(mx, my);
}
