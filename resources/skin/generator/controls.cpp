// Buttons, arrows, the track bar and the top panel's two small images.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "pictures.h"

namespace skin {

namespace {

// Three states side by side; `paintState` draws one state into its own cell.
template <typename Paint>
QImage threeStates(int width, int height, Paint paintState) {
  // The strip is three cells wide: threeStates(82, 22, ...) gives a 246 x 22 image whose cells
  // start at x 0, 82 and 164. Nothing clips a cell, so the callback must stay within its own
  // width.
  QImage image = newImage(width * 3, height);
  QPainter p(&image);
  for (int state = 0; state < 3; ++state) {
    // Without save and restore the shifts would add up, and state 2 would land at three widths,
    // outside the image, instead of two.
    p.save();
    p.translate(state * width, 0);
    paintState(p, state);
    p.restore();
  }
  return image;
}

QColor glyphColour(int state) { return state == 0 ? Glyph : Amber; }

// A glow behind a lit glyph.
void paintGlow(QPainter& p, QPointF centre, double radius, int alpha) {
  QRadialGradient glow(centre, radius);
  glow.setColorAt(0.0, QColor(Amber.red(), Amber.green(), Amber.blue(), alpha));
  glow.setColorAt(1.0, QColor(Amber.red(), Amber.green(), Amber.blue(), 0));
  // The pen and brush set here stay on the painter, so a caller picks its own again before it
  // draws the glyph over the glow.
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(centre, radius, radius);
}

QImage arrow(bool up) {
  return threeStates(17, 18, [up](QPainter& p, int state) {
    paintKeyCap(p, QRectF(0.5, 0.5, 16, 17), 3, state);
    // paintKeyCap restores the painter on its way out, which also drops its antialiasing, so it is
    // switched on again for the glyph.
    p.setRenderHint(QPainter::Antialiasing);
    const double dy = state == 2 ? 0.5 : 0.0;
    const QPointF c(8.5, 9.0 + dy);
    QPainterPath tri;
    // The sign mirrors the triangle about c. Down, unpressed: the base lies at y 9 - 1.8 = 7.2 and
    // the tip at 11.4; up: the base at 10.8 and the tip at 6.6.
    const double s = up ? -1 : 1;
    tri.moveTo(c + QPointF(-3.6, -1.8 * s));
    tri.lineTo(c + QPointF(3.6, -1.8 * s));
    tri.lineTo(c + QPointF(0, 2.4 * s));
    tri.closeSubpath();
    if (state != 0) paintGlow(p, c, 6, 70);
    p.setPen(Qt::NoPen);
    p.setBrush(glyphColour(state));
    p.drawPath(tri);
  });
}

}  // namespace

QImage captionButton() {
  return threeStates(82, 22, [](QPainter& p, int state) { paintKeyCap(p, QRectF(2, 1, 78, 20), 4, state); });
}

QImage wideCaptionButton() {
  // This button has no pressed look: held down it stays as under the mouse.
  return threeStates(82, 22, [](QPainter& p, int state) {
    // The third cell is still drawn, as a copy of the second, so the strip keeps the same
    // three-cell layout as the other buttons.
    paintKeyCap(p, QRectF(2, 1, 78, 20), 4, state == 2 ? 1 : state);
  });
}

QImage stopButton() {
  return threeStates(82, 44, [](QPainter& p, int state) {
    paintKeyCap(p, QRectF(2, 1, 78, 42), 5, state);
    p.setRenderHint(QPainter::Antialiasing);
    // Shadow, glow and face are all placed from c, so this one pixel moves the whole glyph down
    // with the pressed cap.
    const QPointF c(41, 22 + (state == 2 ? 1 : 0));
    if (state != 0) paintGlow(p, c, 14, 80);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawRoundedRect(QRectF(c.x() - 6.5, c.y() - 5.5, 13, 13), 2, 2);  // drop shadow
    QLinearGradient face(c - QPointF(0, 6), c + QPointF(0, 6));
    const QColor colour = glyphColour(state);
    face.setColorAt(0.0, colour.lighter(112));
    // The idle face shades down from its own colour, while the lit one ends in the palette's
    // deeper amber.
    face.setColorAt(1.0, state == 0 ? colour.darker(125) : AmberDeep);
    p.setBrush(face);
    p.drawRoundedRect(QRectF(c.x() - 6.5, c.y() - 6.5, 13, 13), 2, 2);
  });
}

QImage upArrow() { return arrow(true); }
QImage downArrow() { return arrow(false); }

QImage sliderTrack() {
  QImage image = newImage(276, 9);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0.5, 0.5, 275, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 30));  // lit lower lip
  p.drawRoundedRect(r.translated(0, 0.5), 4, 4);
  QLinearGradient groove(r.topLeft(), r.bottomLeft());
  groove.setColorAt(0.0, QColor(0x05, 0x05, 0x06));
  groove.setColorAt(1.0, QColor(0x16, 0x17, 0x1a));
  p.setBrush(groove);
  // The groove ends at y 8 and the lip under it at y 9, so just the bottom pixel row of the lip
  // stays visible. Drawn the other way round, the lip would tint the whole groove.
  p.drawRoundedRect(r.adjusted(0, 0, 0, -0.5), 4, 4);
  // A faint amber light guide along the bottom of the slot.
  p.setPen(QPen(QColor(Amber.red(), Amber.green(), Amber.blue(), 70), 1));
  p.drawLine(QPointF(5, 4.5), QPointF(271, 4.5));
  return image;
}

QImage sliderThumb() {
  QImage image = newImage(11, 9);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0, 0, 11, 9);
  p.setPen(Qt::NoPen);
  p.setBrush(Shadow);
  p.drawRoundedRect(r, 2.5, 2.5);
  QLinearGradient metal(r.topLeft(), r.bottomLeft());
  metal.setColorAt(0.0, QColor(0xf0, 0xf1, 0xf3));
  metal.setColorAt(0.5, QColor(0xc2, 0xc6, 0xcc));
  metal.setColorAt(1.0, QColor(0x86, 0x8b, 0x93));
  p.setBrush(metal);
  // The inset of one pixel leaves the Shadow shape below showing as a thin outline.
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 1.8, 1.8);
  p.setBrush(AmberDeep);
  // Column 5 is the middle of the 11 columns, and whole coordinates keep the line sharp under
  // antialiasing.
  p.drawRect(QRectF(5, 2, 1, 5));  // index line
  return image;
}

QImage frameImage(bool exit) {
  QImage image = newImage(18, 18);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(9, 9);
  p.setPen(Qt::NoPen);
  p.setBrush(Shadow);
  p.drawEllipse(c, 8.5, 8.5);
  QLinearGradient body(QPointF(0, 1), QPointF(0, 17));
  body.setColorAt(0.0, QColor(0x55, 0x59, 0x60));
  body.setColorAt(1.0, QColor(0x2b, 0x2e, 0x33));
  p.setBrush(body);
  p.drawEllipse(c, 7.5, 7.5);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 60), 1));
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: from 30 to
  // 150 degrees, the upper rim.
  p.drawArc(QRectF(2, 2, 14, 14), 30 * 16, 120 * 16);
  const QColor glyph = exit ? QColor(0xff, 0x7a, 0x5c) : Glyph;
  p.setPen(QPen(glyph, 1.7, Qt::SolidLine, Qt::RoundCap));
  if (exit) {
    p.drawLine(QPointF(6.3, 6.3), QPointF(11.7, 11.7));
    p.drawLine(QPointF(11.7, 6.3), QPointF(6.3, 11.7));
  } else {
    p.drawLine(QPointF(5.8, 11), QPointF(12.2, 11));
  }
  return image;
}

QImage listArrow(bool enabled) {
  QImage image = newImage(8, 5);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tri;
  tri.moveTo(0, 0);
  tri.lineTo(8, 0);
  tri.lineTo(4, 5);
  tri.closeSubpath();
  p.setPen(Qt::NoPen);
  // Only the colour depends on `enabled`; the shape is the same, so the two pictures can be
  // swapped without a shift.
  p.setBrush(enabled ? Glyph : DisabledText);
  p.drawPath(tri);
  return image;
}

QImage checkMark() {
  QImage image = newImage(9, 9);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Shadow, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The pen reaches 0.9 beyond the points, so the tick spans x 0.6 to 8.5 and y down to 7.9, which
  // fits the 9 x 9 image uncut.
  p.drawPolyline(QPolygonF({QPointF(1.5, 4.8), QPointF(3.7, 7.0), QPointF(7.6, 2.0)}));
  return image;
}

}  // namespace skin
