/*
 * Each test puts one skin control in a known state, drives it with synthetic mouse events and then
 * reads back either the pixels it painted or the signals a QSignalSpy recorded. Flat, distinct
 * colours stand in for real artwork, so a single pixel tells which state was drawn. The steps
 * inside a test build on one another: hover, press and drag states, like the spies' counts, carry
 * over from one line to the next. The panel test alone sends its events through the native window,
 * because it checks which widget Qt picks.
 */
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/widgets/skin_widgets.h"

namespace {

// Three 10 x 10 states in red, green and blue, so the drawn state can be read back.
QPixmap threeColours() {
  // The states lie side by side: state 1 fills columns 10 to 19, so a 10 pixel wide button shows
  // exactly one colour.
  QImage image(30, 10, QImage::Format_RGB32);
  for (int state = 0; state < 3; ++state) {
    const QColor c = state == 0 ? Qt::red : state == 1 ? Qt::green : Qt::blue;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) image.setPixelColor(state * 10 + x, y, c);
  }
  return QPixmap::fromImage(image);
}

// Black is none of the three state colours, so a widget that painted nothing cannot pass for a
// state.
QColor drawnCorner(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  widget.render(&image);
  return image.pixelColor(0, 0);
}

TEST(SkinButton, ShowsUpHoverAndPressedStates) {
  SkinButton button(nullptr, threeColours());
  button.resize(10, 10);
  button.show();
  EXPECT_EQ(drawnCorner(button), QColor(Qt::red));
  // The event is sent by hand, so the hover state does not depend on where the real pointer is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(&button, &enter);
  EXPECT_EQ(drawnCorner(button), QColor(Qt::green));
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(drawnCorner(button), QColor(Qt::blue));
  QTest::mouseMove(&button, QPoint(30, 5));  // held, but dragged off the button
  EXPECT_EQ(drawnCorner(button), QColor(Qt::red));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(30, 5));
}

TEST(SkinButton, ClicksOnlyWhenReleasedOnTheButton) {
  SkinButton button(nullptr, threeColours());
  button.resize(10, 10);
  button.show();
  // The spy adds up over the whole test: the count of 1 from the first click must stay 1 through
  // the release outside and the right click.
  QSignalSpy clicked(&button, &SkinButton::clicked);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicked.count(), 1);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(25, 5));
  EXPECT_EQ(clicked.count(), 1);
  QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicked.count(), 1);
}

TEST(SkinButton, DrawsItsCaptionCentredInItsColour) {
  // Three states of 82 pixels make 246. All of them are black, so any strong red read back comes
  // from the caption.
  QPixmap black(246, 22);
  black.fill(Qt::black);
  SkinButton button(nullptr, black);
  button.resize(82, 22);
  QFont font;
  font.setPixelSize(11);
  font.setBold(true);
  button.setFont(font);
  button.setCaption(QStringLiteral("LQ Play"));
  button.setCaptionColor(Qt::red);
  QImage image(82, 22, QImage::Format_RGB32);
  button.render(&image);
  // Starts null; uniting it with a 1 x 1 rectangle for each red pixel grows it into the caption's
  // bounding box.
  QRect painted;
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 82; ++x)
      if (image.pixelColor(x, y).red() > 128) painted |= QRect(x, y, 1, 1);
  ASSERT_FALSE(painted.isEmpty());
  // Red blended with black at a smoothed glyph edge has no green either, while a white caption
  // would show some.
  EXPECT_EQ(image.pixelColor(painted.center()).green(), 0);  // red, not white
  EXPECT_NEAR(painted.center().x(), 41, 2);
  EXPECT_NEAR(painted.center().y(), 11, 2);
  // Columns 0 to 2 and 79 to 81 must stay free of red; a caption cut off at the sides would reach
  // into them.
  EXPECT_GT(painted.left(), 2);  // not clipped
  EXPECT_LT(painted.right(), 79);
}

TEST(TextButton, PaintsOnlyItsCaptionAndClicks) {
  TextButton button(nullptr, QStringLiteral("LOAD"));
  button.resize(80, 21);
  button.show();
  QImage image(80, 21, QImage::Format_RGB32);
  image.fill(QColor(10, 20, 30));
  // The empty flags leave out DrawWindowBackground, which render() would use by default; without
  // that, Qt would fill the image itself and hide whether the button paints a background.
  button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  int lit = 0;
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 80; ++x) lit += image.pixelColor(x, y) != QColor(10, 20, 30);
  EXPECT_GT(lit, 10);          // the caption, in white
  // The limit is 420 of the 1680 pixels: far more than a short caption needs, far less than a
  // filled button.
  EXPECT_LT(lit, 80 * 21 / 4);  // and no background
  EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 20, 30));
  QSignalSpy clicked(&button, &TextButton::clicked);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(40, 10));
  EXPECT_EQ(clicked.count(), 1);
}

TEST(SkinImage, ClicksOnRelease) {
  QPixmap picture(18, 18);
  picture.fill(Qt::gray);
  SkinImage image(nullptr, picture);
  image.resize(18, 18);
  image.show();
  QSignalSpy clicked(&image, &SkinImage::clicked);
  QTest::mouseClick(&image, Qt::LeftButton, {}, QPoint(9, 9));
  EXPECT_EQ(clicked.count(), 1);
}

// On the top panel a press on the panel or its name label moves the window, but a
// press on a text button or an image must stay with that control and still click it.
TEST(SkinPanel, PressesOnItsButtonsAndImagesStayWithThem) {
  QPixmap face(200, 60);
  face.fill(Qt::darkGray);
  SkinPanel panel(nullptr, face);
  panel.resize(200, 60);
  auto* text = new TextButton(&panel, QStringLiteral("HELP"));
  text->setGeometry(10, 35, 80, 21);
  QPixmap picture(18, 18);
  picture.fill(Qt::gray);
  auto* image = new SkinImage(&panel, picture);
  image->setGeometry(150, 5, 18, 18);
  panel.show();
  // The clicks below go to the panel's native window, which exists only once the panel has been
  // shown.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

  QSignalSpy panelPressed(&panel, &SkinPanel::mousePressed);
  QSignalSpy textClicked(text, &TextButton::clicked);
  QSignalSpy imageClicked(image, &SkinImage::clicked);
  // Sent to the window and not to a widget, so Qt does the hit testing and a press the child
  // ignored would travel on to the panel. (50, 45) lies in the text button, (159, 14) in the
  // image.
  QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, QPoint(50, 45));
  QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, QPoint(159, 14));
  EXPECT_EQ(textClicked.count(), 1);
  EXPECT_EQ(imageClicked.count(), 1);
  EXPECT_EQ(panelPressed.count(), 0);
  // (120, 10) is above the text button's first row, 35, and left of the image's first column, 150,
  // so the panel itself gets this press.
  QTest::mousePress(panel.windowHandle(), Qt::RightButton, {}, QPoint(120, 10));
  QTest::mouseRelease(panel.windowHandle(), Qt::RightButton, {}, QPoint(120, 10));
  ASSERT_EQ(panelPressed.count(), 1);
  EXPECT_EQ(panelPressed.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
  EXPECT_EQ(panelPressed.at(0).at(1).toPoint(), QPoint(120, 10));
}

}  // namespace
