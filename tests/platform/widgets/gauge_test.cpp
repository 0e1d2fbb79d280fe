/*
 * Checks that a gauge holds its progress between 0 and its maximum, and that it paints a
 * proportional bar and leaves the other pixels alone.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "platform/widgets/skin_widgets.h"

namespace {

TEST(Gauge, ClampsProgressToItsRange) {
  TMMGauge gauge(nullptr, Qt::black);
  gauge.setMaximum(100000);
  struct Case {
    qint64 set, expected;
  };
  // The last value has only zeros in its low 32 bits, so cutting it to an int would give 0 instead
  // of the maximum.
  const Case cases[] = {{-1, 0}, {0, 0}, {50000, 50000}, {100000, 100000}, {100001, 100000}, {1LL << 40, 100000}};
  for (const Case& c : cases) {
    gauge.setProgress(c.set);
    EXPECT_EQ(gauge.progress(), c.expected) << c.set;
  }
  gauge.setMaximum(400);  // a smaller maximum pulls the progress in
  EXPECT_EQ(gauge.progress(), 400);
}

TEST(Gauge, DrawsABarAsLongAsTheProgressAndNothingElse) {
  TMMGauge gauge(nullptr, QColor(0, 0, 0));
  gauge.resize(295, 4);
  gauge.setProgress(25000);  // a quarter of 100000
  // 295 / 4 is 73.75: column 72 must be bar and column 74 untouched, while column 73 depends on
  // rounding and is not tested.
  QImage image(295, 4, QImage::Format_ARGB32);
  image.fill(QColor(200, 100, 50));
  gauge.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 0, 0));
  EXPECT_EQ(image.pixelColor(72, 3), QColor(0, 0, 0));
  EXPECT_EQ(image.pixelColor(74, 1), QColor(200, 100, 50));
  EXPECT_EQ(image.pixelColor(294, 2), QColor(200, 100, 50));
}

}  // namespace
