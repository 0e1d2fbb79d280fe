#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/widgets/skin_widgets.h"

namespace {

QPixmap solid(int w, int h, QColor c) {
  QPixmap p(w, h);
  p.fill(c);
  return p;
}

// A slider of the main window's size: 276 wide with an 11 wide thumb, so the thumb's
// centre travels from x 5.5 to x 270.5 (265 pixels for the whole range).
class SliderTest : public ::testing::Test {
 protected:
  SliderTest() : slider(nullptr, solid(276, 9, Qt::darkGray), solid(11, 9, Qt::white)) {
    slider.resize(276, 9);
    slider.setMaximum(265000);
    slider.show();
  }
  TMMBitmapSlider slider;
};

TEST_F(SliderTest, ClicksMapToPositionsAlongTheThumbsTravel) {
  struct Case {
    int x;
    int position;
  };
  // 265000 over 265 pixels: 1000 per pixel, measured from the thumb's first centre.
  const Case cases[] = {{0, 0}, {5, 0}, {6, 500}, {138, 132500}, {270, 264500}, {271, 265000}, {275, 265000}};
  for (const Case& c : cases) {
    slider.setPosition(c.x < 138 ? 265000 : 0);  // start away from the target
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(c.x, 4));
    EXPECT_EQ(slider.position(), c.position) << "x " << c.x;
  }
}

TEST_F(SliderTest, DraggingFollowsTheMouseAndReportsEveryRealChange) {
  QSignalSpy changed(&slider, &TMMBitmapSlider::changed);
  QSignalSpy down(&slider, &TMMBitmapSlider::mouseDown);
  QSignalSpy up(&slider, &TMMBitmapSlider::mouseUp);
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(105, 4));
  EXPECT_EQ(slider.position(), 99500);
  QTest::mouseMove(&slider, QPoint(205, 4));
  EXPECT_EQ(slider.position(), 199500);
  QTest::mouseMove(&slider, QPoint(205, 7));  // same column: no change
  QTest::mouseMove(&slider, QPoint(400, 4));  // beyond the end: clamped
  EXPECT_EQ(slider.position(), 265000);
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(400, 4));
  EXPECT_EQ(changed.count(), 3);
  ASSERT_EQ(down.count(), 1);
  ASSERT_EQ(up.count(), 1);
  EXPECT_EQ(down.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
  // After the release, moving the mouse no longer drags.
  QTest::mouseMove(&slider, QPoint(10, 4));
  EXPECT_EQ(slider.position(), 265000);
}

TEST_F(SliderTest, PressOnTheThumbGrabsItWithoutAJump) {
  slider.setPosition(100000);  // thumb centre at x 105.5
  QSignalSpy changed(&slider, &TMMBitmapSlider::changed);
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(108, 4));
  EXPECT_EQ(slider.position(), 100000);
  EXPECT_EQ(changed.count(), 0);
  QTest::mouseMove(&slider, QPoint(118, 4));  // ten pixels on
  EXPECT_NEAR(slider.position(), 110000, 1000);
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(118, 4));
}

TEST_F(SliderTest, OtherButtonsReportButDoNotMove) {
  QSignalSpy down(&slider, &TMMBitmapSlider::mouseDown);
  QSignalSpy up(&slider, &TMMBitmapSlider::mouseUp);
  QTest::mouseClick(&slider, Qt::RightButton, {}, QPoint(200, 4));
  EXPECT_EQ(slider.position(), 0);
  ASSERT_EQ(down.count(), 1);
  EXPECT_EQ(down.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
  EXPECT_EQ(up.count(), 1);
}

TEST_F(SliderTest, SetPositionClampsAndSignalsOnlyRealChanges) {
  QSignalSpy changed(&slider, &TMMBitmapSlider::changed);
  slider.setPosition(0);  // already there
  EXPECT_EQ(changed.count(), 0);
  slider.setPosition(-5);
  EXPECT_EQ(slider.position(), 0);
  EXPECT_EQ(changed.count(), 0);
  slider.setPosition(1000000);
  EXPECT_EQ(slider.position(), 265000);
  EXPECT_EQ(changed.count(), 1);
  slider.setPosition(265000);
  EXPECT_EQ(changed.count(), 1);
  // A smaller range pulls the position in and says so.
  slider.setMaximum(1000);
  EXPECT_EQ(slider.position(), 1000);
  EXPECT_EQ(changed.count(), 2);
}

// A playing song moves the position every 50 ms, by far less than a pixel of the
// thumb's travel: the slider is painted again when, and only when, the thumb moves.
TEST_F(SliderTest, RepaintsOnlyWhenTheThumbMoves) {
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  QTest::qWait(20);
  slider.installEventFilter(&counter);
  // 1000 per pixel: 50 steps of 50 move the thumb by 2.5 pixels, its painted left
  // edge from x 0 to 1 (at 550) and to 2 (at 1500; 2500 rounds to even, to 2).
  for (int step = 1; step <= 50; ++step) {
    slider.setPosition(step * 50);
    QTest::qWait(1);
  }
  QTest::qWait(20);
  EXPECT_EQ(counter.paints, 2);
  EXPECT_EQ(slider.position(), 2500);
}

// A track picture narrower than the slider keeps its ends and stretches its middle;
// the thumb is centred on the position.
TEST(SliderDrawing, TrackEndsStayAndThumbIsCentredOnThePosition) {
  QImage track(40, 9, QImage::Format_RGB32);
  track.fill(Qt::darkGray);
  for (int y = 0; y < 9; ++y) {
    track.setPixelColor(0, y, Qt::red);
    track.setPixelColor(39, y, Qt::blue);
  }
  TMMBitmapSlider slider(nullptr, QPixmap::fromImage(track), solid(11, 9, Qt::white));
  slider.resize(200, 9);
  slider.setMaximum(189);  // one unit per pixel of the thumb's travel
  slider.setPosition(100);
  QImage image(200, 9, QImage::Format_RGB32);
  slider.render(&image);
  EXPECT_EQ(image.pixelColor(0, 4), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(199, 4), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(150, 4), QColor(Qt::darkGray));
  // Centre 5.5 + 100 = 105.5, so the thumb covers x 100 to 110 (the centre rounds to even).
  EXPECT_EQ(image.pixelColor(99, 4), QColor(Qt::darkGray));
  EXPECT_EQ(image.pixelColor(100, 4), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(110, 4), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(111, 4), QColor(Qt::darkGray));
}

}  // namespace
