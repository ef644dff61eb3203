// Where the not-live mark, and the reconnect box the frames carry, show in
// the window. The mark is laid over the frame shown, never drawn into
// frames: while the panel keeps a request waiting, the frames themselves may
// wait for it. The web picture, the recording and the print show the whole
// panel, and the mark in its place there.
#pragma once

#include <QRect>

// The mark's place on the panel (`mark`, in panel pixels), zoomed with the
// panel, whose part of the window is `panel`.
QRect MarkRect(const QRect& panel, float zoomX, float zoomY, const QRect& mark);

// Where the mark shows in sight: at `place` (its place, cut to the panel)
// while all of it is in `shown` (the panel's part in sight), else in the
// middle of what shows (zoomed in, scrolled, a small window), as large as
// the zoom makes it when there is room, shrunk to fit when there is not.
QRect MarkPlaceInSight(const QRect& place, const QRect& shown);
