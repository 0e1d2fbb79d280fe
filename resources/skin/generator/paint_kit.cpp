/*
 * Provides the drawing steps that the skin's pictures are built from and writes the finished
 * images to disk. A picture starts as a transparent image from newImage; a panel then gets its
 * metal from paintBrushedFace, which overwrites pixels directly and so has to run before any
 * QPainter details go on top. Grooves, screws, key caps and legends are drawn through the caller's
 * painter. The save functions come last and decide what becomes of the alpha channel: replaced by
 * a key colour, dropped, or kept.
 */
#include "paint_kit.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace skin {

namespace {

// Linear blend per channel: t = 0 gives a, t = 1 gives b. The result is opaque whatever the alpha
// of the inputs, and callers keep t within 0 to 1.
QColor mix(QColor a, QColor b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

int clampByte(double v) { return std::clamp(static_cast<int>(std::lrint(v)), 0, 255); }

// Horizontal grain of one row: white noise smoothed along x into long streaks.
std::vector<double> grainRow(int width, std::mt19937& random) {
  // Each value sums 37 neighbours, 18 on either side, wrapping round at the row's ends. The wrap
  // adds width just once, so the width must be at least 18 or the index would turn negative.
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<double> raw(width), row(width);
  for (double& v : raw) v = noise(random);
  const int reach = 18;
  for (int x = 0; x < width; ++x) {
    double sum = 0;
    for (int k = -reach; k <= reach; ++k) sum += raw[(x + k + width) % width];
    // Dividing by the root of 37, about 6.1, and not by 37 keeps the streaks as strong as the raw
    // noise; a plain average would make them about six times fainter.
    row[x] = sum / std::sqrt(2.0 * reach + 1);  // keeps unit variance after smoothing
  }
  return row;
}

}  // namespace

QImage newImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // QImage leaves new pixels uninitialised, so without this fill the unpainted parts would hold
  // random data.
  image.fill(Qt::transparent);
  return image;
}

QColor faceAt(double y, double height) { return mix(FaceTop, FaceBottom, std::clamp(y / height, 0.0, 1.0)); }

void paintBrushedFace(QImage& image, const QRect& rect, QColor top, QColor bottom, unsigned seed) {
  // The generator is drawn from in a fixed order: row offset, then the row's grain, then one value
  // per pixel. Adding or moving a draw changes the whole picture for the same seed.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> fine(-1.0, 1.0);
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    // t runs from 0 in the first row to exactly 1 in the last; a rect one row high would divide by
    // zero and takes the top colour instead.
    const double t = rect.height() > 1 ? double(y - rect.top()) / (rect.height() - 1) : 0.0;
    const QColor base = mix(top, bottom, t);
    // A broad soft sheen a third of the way down, as light falls on brushed metal.
    const double sheen = 5.0 * std::exp(-std::pow((t - 0.32) / 0.22, 2));
    const double rowOffset = 1.2 * fine(random);
    const std::vector<double> grain = grainRow(rect.width(), random);
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const double d = sheen + rowOffset + 1.6 * grain[x - rect.left()] + 0.6 * fine(random);
      // scanLine is read as 32-bit pixels, so the image needs a 32-bit format and rect must lie
      // inside it. qRgb sets full alpha, which makes the premultiplied and the plain value the
      // same.
      line[x] = qRgb(clampByte(base.red() + d), clampByte(base.green() + d), clampByte(base.blue() + d * 1.1));
    }
  }
}

// The half pixels centre the 1 px pen on a row: for y = 32 the dark line fills row 32 and the
// light one row 33.
void engraveHorizontal(QPainter& p, double x1, double x2, double y) {
  p.setPen(QPen(QColor(0, 0, 0, 150), 1));
  p.drawLine(QPointF(x1, y + 0.5), QPointF(x2, y + 0.5));
  p.setPen(QPen(QColor(255, 255, 255, 22), 1));
  p.drawLine(QPointF(x1, y + 1.5), QPointF(x2, y + 1.5));
}

void engraveVertical(QPainter& p, double x, double y1, double y2) {
  p.setPen(QPen(QColor(0, 0, 0, 150), 1));
  p.drawLine(QPointF(x + 0.5, y1), QPointF(x + 0.5, y2));
  p.setPen(QPen(QColor(255, 255, 255, 22), 1));
  p.drawLine(QPointF(x + 1.5, y1), QPointF(x + 1.5, y2));
}

void paintScrew(QPainter& p, QPointF c, double radius) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Countersink: a dark ring, lit at its lower edge.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 20));
  // Shifted down and slightly larger, this disc shows only as a crescent below the dark one: at
  // radius 3.2 it reaches 4.8 under the centre against 4.0, but 3.6 above it.
  p.drawEllipse(c + QPointF(0, 0.6), radius + 1.0, radius + 1.0);
  p.setBrush(QColor(0, 0, 0, 170));
  p.drawEllipse(c, radius + 0.8, radius + 0.8);
  QRadialGradient head(c - QPointF(radius * 0.4, radius * 0.5), radius * 1.6);
  head.setColorAt(0.0, QColor(0x8c, 0x91, 0x99));
  head.setColorAt(1.0, QColor(0x3a, 0x3d, 0x42));
  p.setBrush(head);
  p.drawEllipse(c, radius, radius);
  // Hex socket.
  QPainterPath hex;
  for (int i = 0; i < 6; ++i) {
    const double a = M_PI / 6 + i * M_PI / 3;
    const QPointF v = c + QPointF(std::cos(a), std::sin(a)) * radius * 0.48;
    i == 0 ? hex.moveTo(v) : hex.lineTo(v);
  }
  hex.closeSubpath();
  p.setBrush(QColor(0x16, 0x17, 0x1a));
  p.drawPath(hex);
  p.restore();
}

// The shapes are nested, and each corner radius shrinks by the same amount as its inset so that
// the corners stay concentric. The smallest is radius - 1.5, so radius must be larger than that.
void paintKeyCap(QPainter& p, const QRectF& rect, double radius, int state) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const bool pressed = state == 2;
  // Seat: the dark gap the cap sits in.
  p.setPen(Qt::NoPen);
  p.setBrush(Shadow);
  p.drawRoundedRect(rect, radius, radius);

  const QRectF body = rect.adjusted(1, 1, -1, -1);
  QLinearGradient fill(body.topLeft(), body.bottomLeft());
  if (pressed) {
    fill.setColorAt(0.0, QColor(0x1f, 0x21, 0x25));
    fill.setColorAt(1.0, QColor(0x2e, 0x31, 0x36));
  } else if (state == 1) {
    fill.setColorAt(0.0, QColor(0x52, 0x56, 0x5e));
    fill.setColorAt(0.5, CapMiddle);
    fill.setColorAt(1.0, CapBottom);
  } else {
    fill.setColorAt(0.0, CapTop);
    fill.setColorAt(0.5, CapMiddle);
    fill.setColorAt(1.0, CapBottom);
  }
  p.setBrush(fill);
  p.drawRoundedRect(body, radius - 1, radius - 1);

  // Lit top edge when raised, shadowed top edge when sunk.
  QPainterPath inner;
  inner.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), radius - 1.5, radius - 1.5);
  QLinearGradient edge(body.topLeft(), body.bottomLeft());
  if (pressed) {
    edge.setColorAt(0.0, QColor(0, 0, 0, 140));
    edge.setColorAt(0.35, QColor(0, 0, 0, 0));
    edge.setColorAt(1.0, QColor(255, 255, 255, 18));
  } else {
    edge.setColorAt(0.0, QColor(255, 255, 255, state == 1 ? 90 : 70));
    edge.setColorAt(0.3, QColor(255, 255, 255, 8));
    edge.setColorAt(1.0, QColor(0, 0, 0, 90));
  }
  p.setBrush(Qt::NoBrush);
  // The gradient serves as the pen's brush, so one closed stroke goes from the top edge's tone to
  // the bottom edge's.
  p.setPen(QPen(QBrush(edge), 1));
  p.drawPath(inner);

  // Amber rim: the cap under the mouse or held down.
  if (state != 0) {
    p.setPen(QPen(QColor(Amber.red(), Amber.green(), Amber.blue(), pressed ? 200 : 150), 1));
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
  }
  p.restore();
}

void paintLegend(QPainter& p, const QRectF& rect, const QString& text, double pixelSize, QColor colour,
                 Qt::Alignment align, double spacing) {
  p.save();
  // Qt substitutes another font where this one is not installed, and the legends then come out
  // differently.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(static_cast<int>(pixelSize));
  font.setBold(true);
  font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  font.setHintingPreference(QFont::PreferFullHinting);
  p.setFont(font);
  // A faint light line under the letters, as if printed into the metal.
  p.setPen(QColor(0, 0, 0, 120));
  p.drawText(rect.translated(0, -0.6), align, text);
  p.setPen(colour);
  p.drawText(rect, align, text);
  p.restore();
}

void saveKeyed(const QImage& image, QColor key, QColor ground, const QString& path) {
  // Converting to plain ARGB32 undoes the premultiplication. The blend below multiplies by alpha
  // itself, and on premultiplied pixels alpha would count twice.
  const QImage src = image.convertToFormat(QImage::Format_ARGB32);
  QImage out(src.size(), QImage::Format_RGB32);
  const QRgb keyRgb = key.rgb();
  for (int y = 0; y < src.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < src.width(); ++x) {
      const int a = qAlpha(in[x]);
      // The key has no partial transparency, so alpha 127 becomes key and 128 stays a pixel.
      if (a < 128) {
        o[x] = keyRgb;
        continue;
      }
      // Example: a channel of 200 at alpha 192 over a ground of 40 gives 200 * 0.753 + 40 * 0.247,
      // rounded to 160.
      const double t = a / 255.0;
      QRgb c = qRgb(clampByte(qRed(in[x]) * t + ground.red() * (1 - t)),
                    clampByte(qGreen(in[x]) * t + ground.green() * (1 - t)),
                    clampByte(qBlue(in[x]) * t + ground.blue() * (1 - t)));
      // Flipping the lowest bit of red always yields another colour: aqua becomes 01ffff and white
      // feffff, a difference too small to see.
      if ((c & 0xFFFFFF) == (keyRgb & 0xFFFFFF)) c = qRgb(qRed(c) ^ 1, qGreen(c), qBlue(c));
      o[x] = c;
    }
  }
  out.convertToFormat(QImage::Format_RGB888).save(path);
}

void saveOpaque(const QImage& image, const QString& path) {
  // RGB888 has no alpha channel, so the image should be fully painted. The file type follows from
  // the path's suffix.
  image.convertToFormat(QImage::Format_RGB888).save(path);
}

void saveWithAlpha(const QImage& image, const QString& path) {
  image.convertToFormat(QImage::Format_ARGB32).save(path);
}

}  // namespace skin
