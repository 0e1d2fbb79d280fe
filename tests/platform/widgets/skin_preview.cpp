/*
 * Builds the main window from the skin's pictures with fixed coordinates, renders it into an image
 * without its program logic, and puts two such images on one sheet. Small helpers create labels
 * and buttons as children of the given parent, which deletes them along with the window. One pass
 * shows the controls at rest; the other changes the stacking and leaves some controls hovered or
 * pressed while the picture is taken.
 */
#include "skin_preview.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "platform/widgets/main_skin.h"
#include "platform/widgets/skin_palette.h"
#include "platform/widgets/skin_widgets.h"

namespace {

// Sizes are in pixels, not points, so the text keeps its proportion to the skin pictures whatever
// the screen's resolution.
QFont font(const char* family, int pixels, bool bold) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// The geometry is relative to the parent, so a label inside a display frame counts from that
// frame's corner.
QLabel* label(QWidget* parent, QRect geometry, const QString& text, const QFont& f, QColor colour,
              Qt::Alignment align) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(geometry);
  l->setFont(f);
  l->setAlignment(align);
  QPalette p = l->palette();
  // WindowText is the palette role QLabel draws its text with.
  p.setColor(QPalette::WindowText, colour);
  l->setPalette(p);
  return l;
}

SkinButton* button(QWidget* parent, const QPixmap& states, QRect geometry, const QString& caption) {
  auto* b = new SkinButton(parent, states);
  b->setGeometry(geometry);
  b->setFont(font("Arial", 11, true));
  b->setCaption(caption);
  return b;
}

// No leave event follows, so the widget still counts as hovered when the window is rendered.
void hover(QWidget* w) {
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(w, &enter);
}

QImage renderWindow(bool withStates) {
  SkinBitmapList skin;
  LoadMainSkin(skin);
  // Lives on the stack and owns the panels, so the whole widget tree goes when the function
  // returns.
  QWidget window;
  window.resize(518, 150);

  auto* top = new SkinPanel(&window, skin.bitmap(SkinIndex::TopPanel));
  top->setGeometry(0, 0, 518, 60);
  label(top, QRect(223, 9, 207, 19), QStringLiteral("Tonalift - Version 2"), font("Tahoma", 16, false), SkinColour::Caption,
        Qt::AlignLeft | Qt::AlignTop);
  const char* captions[] = {"LOAD", "SAVE", "OPTIONS", "HELP", "ABOUT"};
  for (int i = 0; i < 5; ++i) {
    auto* t = new TextButton(top, QString::fromLatin1(captions[i]));
    // The captions sit 80 pixels apart from x 19, edge to edge: LOAD covers 19 to 98, ABOUT 339 to
    // 418.
    t->setGeometry(19 + 80 * i, 35, 80, 21);
    t->setFont(font("Arial", 11, true));
  }
  (new SkinImage(top, MinimizePicture()))->setGeometry(457, 5, 18, 18);
  (new SkinImage(top, ExitPicture()))->setGeometry(477, 5, 18, 18);

  // Created after the top panel and therefore stacked above it: in the picture at rest it covers
  // rows 50 to 59, where the two overlap.
  auto* body = new SkinPanel(&window, skin.bitmap(SkinIndex::BodyPanel));
  body->setGeometry(0, 50, 518, 100);
  auto* track = new TMMBitmapSlider(body, skin.bitmap(SkinIndex::SliderTrack), skin.bitmap(SkinIndex::SliderThumb));
  track->setGeometry(40, 25, 276, 9);
  track->setPosition(61234);
  auto* play = button(body, skin.bitmap(SkinIndex::PlayButton), QRect(40, 40, 82, 22), QStringLiteral("LQ Play"));
  // Twice as high as Play, it spans the rows of Play and HQ Preview. It starts at x 120 while
  // those end at 121, so being created after Play it covers Play's last two columns.
  auto* stop = button(body, skin.bitmap(SkinIndex::StopButton), QRect(120, 40, 82, 44), QString());
  button(body, skin.bitmap(SkinIndex::WideButton), QRect(40, 62, 82, 22), QStringLiteral("HQ Preview"));

  auto* position = new SkinPanel(body, skin.bitmap(SkinIndex::DisplayFrame));
  position->setGeometry(330, 16, 80, 26);
  const QFont value = font("Arial", 15, true);
  const QColor grey = SkinColour::DisplayText;
  label(position, QRect(8, 5, 57, 18), QStringLiteral("1:01.23"), value, grey, Qt::AlignRight | Qt::AlignVCenter);
  auto* values = new SkinPanel(body, skin.bitmap(SkinIndex::DisplayFrame));
  values->setGeometry(330, 53, 80, 26);
  label(values, QRect(5, 5, 20, 19), QStringLiteral("-3"), value, grey, Qt::AlignRight | Qt::AlignVCenter);
  label(values, QRect(37, 5, 28, 18), QStringLiteral("120"), value, grey, Qt::AlignRight | Qt::AlignVCenter);

  const QPixmap up = skin.bitmap(SkinIndex::UpArrow), down = skin.bitmap(SkinIndex::DownArrow);
  auto* tempoUp = button(body, up, QRect(418, 50, 17, 18), QString());
  button(body, down, QRect(418, 68, 17, 18), QString());
  button(body, up, QRect(305, 50, 17, 18), QString());
  button(body, down, QRect(305, 68, 17, 18), QString());
  const QFont legend = font("Arial", 12, true);
  label(body, QRect(442, 58, 41, 15), QStringLiteral("TEMPO"), legend, SkinColour::Caption, Qt::AlignCenter);
  label(body, QRect(225, 58, 71, 15), QStringLiteral("TRANSPOSE"), legend, SkinColour::Caption, Qt::AlignCenter);

  if (withStates) {
    top->raise();  // the other stacking of the two overlapping panels
    window.show();
    hover(play);
    play->setCaptionColor(SkinColour::PlayingCaption);
    hover(stop);
    // The button stays down, so the render below catches its pressed state; the release must wait
    // until the image is done.
    QTest::mousePress(stop, Qt::LeftButton, {}, QPoint(40, 20));
    hover(tempoUp);
  }
  QImage image(518, 150, QImage::Format_RGB32);
  // RGB32 has no transparency, so a spot no widget paints keeps this colour, and the skin test
  // counts such pixels.
  image.fill(Qt::magenta);  // shows up wherever nothing is painted
  window.render(&image);
  if (withStates) QTest::mouseRelease(stop, Qt::LeftButton, {}, QPoint(40, 20));
  return image;
}

}  // namespace

QImage RenderMainWindowPreview(int zoom) {
  // Two windows of 150 rows with a gap of 8: at zoom 2 the sheet is 1036 x 616 pixels.
  QImage sheet(518 * zoom, (150 * 2 + 8) * zoom, QImage::Format_RGB32);
  sheet.fill(QColor(0x60, 0x60, 0x60));
  QPainter p(&sheet);
  p.drawImage(QRect(0, 0, 518 * zoom, 150 * zoom), renderWindow(false));
  // Row 158 is the first window's 150 rows plus the gap, which keeps the sheet's grey.
  p.drawImage(QRect(0, 158 * zoom, 518 * zoom, 150 * zoom), renderWindow(true));
  return sheet;
}
