#include "ScreenSnap.h"

#include <cstdlib>

namespace {

// One axis: the start coordinate after snapping [start, start + length) to
// [areaStart, areaEnd).
int snapAxis(int start, int length, int areaStart, int areaEnd, int distance) {
  if (std::abs(start - areaStart) <= distance) return areaStart;
  const int end = start + length;
  if (std::abs(end - areaEnd) <= distance) return areaEnd - length;
  return start;
}

}  // namespace

QPoint SnapToEdges(const QRect& window, const QRect& area, int distance) {
  // QRect::right() is the last pixel inside; edges here are one past it.
  return QPoint(snapAxis(window.x(), window.width(), area.x(), area.x() + area.width(), distance),
                snapAxis(window.y(), window.height(), area.y(), area.y() + area.height(), distance));
}
