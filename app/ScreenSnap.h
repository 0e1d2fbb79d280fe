// Snapping a window to the edges of the screen area it is moved in.
#pragma once

#include <QPoint>
#include <QRect>

constexpr int kSnapDistance = 15;

// The window's new top-left corner: each edge of `window` that lies within
// `distance` pixels of the same edge of `area` (inside or outside) is moved onto it.
// Left and top win over right and bottom when the window is larger than the area.
QPoint SnapToEdges(const QRect& window, const QRect& area, int distance = kSnapDistance);
