/*
 * Turns a mark's panel pixels into window pixels and moves the result into the visible part when
 * some of it is hidden.
 */
#include "vistell/shell/mark_place.h"

QRect MarkRect(const QRect& panel, float zoomX, float zoomY, const QRect& mark) {
  return QRect(panel.left() + static_cast<int>(mark.left() * zoomX), panel.top() + static_cast<int>(mark.top() * zoomY),
               static_cast<int>(mark.width() * zoomX), static_cast<int>(mark.height() * zoomY));
}

QRect MarkPlaceInSight(const QRect& place, const QRect& shown) {
  if (shown.isEmpty() || shown.contains(place)) return place;
  // Scaling alone would enlarge a small mark: 300 by 100 in 400 by 300 gives 400 by 133, which
  // boundedTo cuts back to 300 by 100.
  QRect seen(QPoint(0, 0), place.size().scaled(shown.size(), Qt::KeepAspectRatio).boundedTo(place.size()));
  seen.moveCenter(shown.center());
  return seen;
}
