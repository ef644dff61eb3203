// Where the not-live mark and the reconnect box show in the window. The mark lies
// over the frame shown, never in frames, which may wait for a silent panel. The web
// picture, the recording and the print carry the whole panel, the mark in place.
#pragma once

#include <QRect>

// `mark` (panel pixels) zoomed with the panel, whose part of the window is `panel`.
QRect MarkRect(const QRect& panel, float zoomX, float zoomY, const QRect& mark);

// `place` while all of it is in `shown` (the panel's part in sight), else centred
// in what shows, zoomed when there is room, shrunk to fit when not.
QRect MarkPlaceInSight(const QRect& place, const QRect& shown);
