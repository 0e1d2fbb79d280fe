#include <gtest/gtest.h>

#include "app/ScreenSnap.h"

namespace {

TEST(ScreenSnap, EdgesWithinFifteenPixelsSnap) {
  const QRect area(0, 0, 1920, 1040);  // a task bar takes the bottom 40 pixels
  const struct {
    QPoint at;
    QPoint snapped;
  } cases[] = {
      {{700, 400}, {700, 400}},      // nowhere near an edge
      {{15, 400}, {0, 400}},         // left, inside
      {{-15, 400}, {0, 400}},        // left, outside
      {{16, 400}, {16, 400}},        // just too far
      {{700, 12}, {700, 0}},         // top
      {{1402, 400}, {1402, 400}},    // on the right edge: 1920 - 518
      {{1392, 400}, {1402, 400}},    // right, 10 short
      {{1415, 400}, {1402, 400}},    // right, 13 beyond
      {{700, 890 + 14}, {700, 890}}, // bottom of the area: 1040 - 150
      {{5, 885}, {0, 890}},          // a corner
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SnapToEdges(QRect(c.at, QSize(518, 150)), area), c.snapped) << c.at.x() << "," << c.at.y();
  }
}

TEST(ScreenSnap, AreasNotAtTheOrigin) {
  const QRect second(1920, 100, 1280, 1024);
  EXPECT_EQ(SnapToEdges(QRect(1930, 110, 518, 150), second), QPoint(1920, 100));
  EXPECT_EQ(SnapToEdges(QRect(1920 + 1280 - 518 - 9, 500, 518, 150), second), QPoint(1920 + 1280 - 518, 500));
}

}  // namespace
