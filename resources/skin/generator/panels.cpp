// The main window's panels and its display frame.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "pictures.h"

namespace skin {

namespace {

// The window's own edge: frameless, so the skin draws a dark outline with a lit bevel
// just inside it. `top`/`bottom` say which horizontal edges this panel owns.
void paintWindowEdge(QPainter& p, int width, int height, bool top, bool bottom) {
  p.setPen(QPen(Shadow, 1));
  p.drawLine(QPointF(0.5, 0), QPointF(0.5, height));
  p.drawLine(QPointF(width - 0.5, 0), QPointF(width - 0.5, height));
  if (top) p.drawLine(QPointF(0, 0.5), QPointF(width, 0.5));
  if (bottom) p.drawLine(QPointF(0, height - 0.5), QPointF(width, height - 0.5));
  p.setPen(QPen(QColor(255, 255, 255, 16), 1));
  p.drawLine(QPointF(1.5, top ? 1 : 0), QPointF(1.5, bottom ? height - 1 : height));
  p.setPen(QPen(QColor(0, 0, 0, 80), 1));
  p.drawLine(QPointF(width - 1.5, top ? 1 : 0), QPointF(width - 1.5, bottom ? height - 1 : height));
  if (bottom) p.drawLine(QPointF(1, height - 1.5), QPointF(width - 1, height - 1.5));
}

// The program's mark: a sine that rises in pitch, drawn in amber with a soft glow.
void paintEmblem(QPainter& p, const QRectF& box) {
  QPainterPath wave;
  const int steps = 120;
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps;
    const double phase = 2 * M_PI * (1.3 * t + 1.4 * t * t);  // frequency rises along x
    const QPointF pt(box.left() + t * box.width(),
                     box.center().y() - std::sin(phase) * box.height() * 0.42 * (0.55 + 0.45 * t));
    i == 0 ? wave.moveTo(pt) : wave.lineTo(pt);
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(Amber.red(), Amber.green(), Amber.blue(), 40), 4.5, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(wave);
  p.setPen(QPen(QColor(Amber.red(), Amber.green(), Amber.blue(), 90), 2.6, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(wave);
  p.setPen(QPen(QColor(0xff, 0xd2, 0x8a), 1.3, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(wave);
}

// A recess in the face: darker inside, its upper edge in shadow, its lower edge lit.
void paintRecess(QPainter& p, const QRectF& r, double radius, int depth) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 18));
  p.drawRoundedRect(r.translated(0, 1), radius, radius);
  p.setBrush(QColor(0, 0, 0, depth));
  p.drawRoundedRect(r, radius, radius);
  QLinearGradient inner(r.topLeft(), r.bottomLeft());
  inner.setColorAt(0.0, QColor(0, 0, 0, 110));
  inner.setColorAt(0.4, QColor(0, 0, 0, 0));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QBrush(inner), 1));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
  p.restore();
}

}  // namespace

QImage topPanel() {
  QImage image = newImage(518, 60);
  paintBrushedFace(image, QRect(0, 0, 518, 60), QColor(0x3a, 0x3d, 0x43), QColor(0x20, 0x22, 0x26), 11);
  QPainter p(&image);
  paintWindowEdge(p, 518, 50, true, false);
  p.setPen(QPen(QColor(255, 255, 255, 26), 1));
  p.drawLine(QPointF(1, 1.5), QPointF(517, 1.5));

  paintEmblem(p, QRectF(22, 10, 40, 16));
  paintLegend(p, QRectF(70, 11, 140, 14), QStringLiteral("KEY \u00b7 TEMPO"), 9, Silk,
              Qt::AlignLeft | Qt::AlignVCenter, 1.6);

  // Engraved rule under the title row, and the dividers between the five text buttons.
  engraveHorizontal(p, 14, 424, 32);
  // They run on below row 50 into the rows the body panel takes over from this one.
  for (int x : {99, 179, 259, 339}) engraveVertical(p, x - 1, 40, 51);

  // Recess holding the minimise and exit images.
  paintRecess(p, QRectF(453, 3, 46, 22), 11, 60);
  paintScrew(p, QPointF(508.5, 9.5), 3.2);
  paintScrew(p, QPointF(9.5, 9.5), 3.2);
  return image;
}

QImage bodyPanel(const QImage& top) {
  QImage image = newImage(518, 100);
  paintBrushedFace(image, QRect(0, 0, 518, 100), QColor(0x36, 0x39, 0x3e), QColor(0x1c, 0x1e, 0x22), 23);
  QPainter p(&image);
  // The body panel covers the top panel from row 50 on, just under the text buttons'
  // captions. Its first rows continue the top panel, so the seam between the two
  // plates lies a little lower and the captions keep some room beneath them.
  const int seam = 4;
  p.drawImage(QPoint(0, 0), top, QRect(0, 50, 518, seam));
  paintWindowEdge(p, 518, 100, false, true);
  p.setPen(QPen(QColor(0, 0, 0, 190), 1));
  p.drawLine(QPointF(0, seam - 0.5), QPointF(518, seam - 0.5));
  p.setPen(QPen(QColor(255, 255, 255, 34), 1));
  p.drawLine(QPointF(1, seam + 0.5), QPointF(517, seam + 0.5));

  // Scale under the track bar: eleven ticks where the thumb's centre can stand.
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i <= 10; ++i) {
    const double x = 45.5 + i * (310.5 - 45.5) / 10.0;
    const bool major = i % 5 == 0;
    p.setPen(QColor(Silk.red(), Silk.green(), Silk.blue(), major ? 150 : 90));
    p.drawLine(QPointF(std::floor(x) + 0.5, 36), QPointF(std::floor(x) + 0.5, major ? 38.5 : 37.5));
  }
  paintLegend(p, QRectF(330, 5, 80, 10), QStringLiteral("POSITION"), 7, Silk, Qt::AlignCenter, 1.4);
  paintLegend(p, QRectF(330, 43, 30, 10), QStringLiteral("KEY"), 7, Silk, Qt::AlignCenter, 1.2);
  paintLegend(p, QRectF(361, 43, 40, 10), QStringLiteral("TEMPO"), 7, Silk, Qt::AlignCenter, 1.2);

  // Seats of the two display frames.
  for (int y : {16, 53}) paintRecess(p, QRectF(329, y - 1, 82, 28), 4, 90);

  // Divider between the transport and the key and tempo section.
  engraveVertical(p, 211, 44, 88);

  // Vent slots in the free corner above the tempo controls.
  for (int row = 0; row < 4; ++row) paintRecess(p, QRectF(432, 12 + row * 7, 68, 3), 1.5, 150);

  paintScrew(p, QPointF(9.5, 90.5), 3.2);
  paintScrew(p, QPointF(508.5, 90.5), 3.2);
  return image;
}

QImage stripPanel() {
  QImage image = newImage(518, 140);
  paintBrushedFace(image, QRect(0, 0, 518, 140), QColor(0x30, 0x33, 0x38), QColor(0x1c, 0x1e, 0x22), 31);
  QPainter p(&image);
  paintWindowEdge(p, 518, 140, false, true);
  // The plate hangs under the body panel: a lit line just under the seam.
  p.setPen(QPen(QColor(255, 255, 255, 30), 1));
  p.drawLine(QPointF(1, 0.5), QPointF(517, 0.5));

  paintLegend(p, QRectF(346, 3, 80, 10), QStringLiteral("LENGTH"), 7, Silk, Qt::AlignCenter, 1.4);
  paintLegend(p, QRectF(430, 3, 80, 10), QStringLiteral("LEFT"), 7, Silk, Qt::AlignCenter, 1.4);
  for (int x : {346, 430}) paintRecess(p, QRectF(x - 1, 13, 82, 28), 4, 90);

  // The seat of the waveform overview.
  paintRecess(p, QRectF(8, 45, 502, 61), 4, 200);
  engraveHorizontal(p, 10, 508, 108);
  return image;
}

void shareOverlap(QImage& top, const QImage& body) {
  QPainter p(&top);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QPoint(0, 50), body, QRect(0, 0, 518, 10));
}

QImage displayFrame(const QImage& body) {
  QImage image = body.copy(330, 16, 80, 26).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outer(0, 0, 80, 26);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x06, 0x06, 0x07));
  p.drawRoundedRect(outer, 3.5, 3.5);
  const QRectF glass = outer.adjusted(1.5, 1.5, -1.5, -1.5);
  QLinearGradient tint(glass.topLeft(), glass.bottomLeft());
  tint.setColorAt(0.0, QColor(0x1e, 0x17, 0x0b));
  tint.setColorAt(1.0, QColor(0x0c, 0x0a, 0x06));
  p.setBrush(tint);
  p.drawRoundedRect(glass, 2.5, 2.5);
  // A warm backlight glowing from the lower middle of the glass.
  QRadialGradient glow(QPointF(40, 24), 46);
  glow.setColorAt(0.0, QColor(Amber.red(), Amber.green(), Amber.blue(), 34));
  glow.setColorAt(1.0, QColor(Amber.red(), Amber.green(), Amber.blue(), 0));
  p.setBrush(glow);
  p.drawRoundedRect(glass, 2.5, 2.5);
  // Inner shadow under the bezel's upper edge, and a faint reflection on the glass.
  QLinearGradient depth(glass.topLeft(), glass.bottomLeft());
  depth.setColorAt(0.0, QColor(0, 0, 0, 160));
  depth.setColorAt(0.18, QColor(0, 0, 0, 0));
  p.setBrush(depth);
  p.drawRoundedRect(glass, 2.5, 2.5);
  QLinearGradient shine(glass.topLeft(), glass.bottomLeft());
  shine.setColorAt(0.0, QColor(255, 255, 255, 0));
  shine.setColorAt(0.12, QColor(255, 255, 255, 16));
  shine.setColorAt(0.45, QColor(255, 255, 255, 4));
  shine.setColorAt(0.46, QColor(255, 255, 255, 0));
  p.setBrush(shine);
  p.drawRoundedRect(glass.adjusted(1, 0, -1, 0), 2, 2);
  // Thin amber line along the lower lip of the bezel.
  p.setPen(QPen(QColor(Amber.red(), Amber.green(), Amber.blue(), 60), 1));
  p.drawLine(QPointF(4, 24.5), QPointF(76, 24.5));
  return image;
}

}  // namespace skin
