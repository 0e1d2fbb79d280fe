// The about dialog's artwork and the program icon.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>
#include <vector>

#include "pictures.h"

namespace skin {

namespace {

const QColor Teal(0x3f, 0xd0, 0xc9);

QColor withAlpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

// A music-like waveform: a few partials under a slow swell.
QPainterPath waveform(double left, double width, double centreY, double amplitude, double cycles,
                      double phase) {
  QPainterPath path;
  const int steps = 600;
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps;
    const double a = 2 * M_PI * cycles * t + phase;
    const double envelope = 0.35 + 0.65 * std::pow(std::sin(M_PI * t), 1.5);
    const double v = std::sin(a) + 0.35 * std::sin(2 * a + 0.7) + 0.18 * std::sin(3 * a + 1.9);
    const QPointF pt(left + t * width, centreY - v / 1.5 * amplitude * envelope);
    i == 0 ? path.moveTo(pt) : path.lineTo(pt);
  }
  return path;
}

void strokeGlowing(QPainter& p, const QPainterPath& path, QColor colour, double width) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(withAlpha(colour, 30), width * 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.setPen(QPen(withAlpha(colour, 80), width * 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.setPen(QPen(colour.lighter(125), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

// Piano keys across rect; the white key `lit` glows amber, `ghost` faintly teal.
void paintKeyboard(QPainter& p, const QRectF& rect, int whiteKeys, int lit, int ghost) {
  const double w = rect.width() / whiteKeys;
  p.setPen(QPen(QColor(0x0c, 0x0d, 0x0f), 1));
  for (int i = 0; i < whiteKeys; ++i) {
    const QRectF key(rect.left() + i * w, rect.top(), w, rect.height());
    QLinearGradient ivory(key.topLeft(), key.bottomLeft());
    if (i == lit) {
      ivory.setColorAt(0.0, QColor(0xff, 0xd9, 0x9a));
      ivory.setColorAt(1.0, Amber);
    } else if (i == ghost) {
      ivory.setColorAt(0.0, QColor(0xc8, 0xee, 0xea));
      ivory.setColorAt(1.0, QColor(0x8a, 0xd6, 0xcf));
    } else {
      ivory.setColorAt(0.0, QColor(0xd9, 0xdb, 0xde));
      ivory.setColorAt(1.0, QColor(0xa9, 0xad, 0xb3));
    }
    p.setBrush(ivory);
    p.drawRoundedRect(key.adjusted(0.5, -2, -0.5, -0.5), 2, 2);
  }
  // Black keys after the 1st, 2nd, 4th, 5th and 6th white key of each octave.
  p.setPen(Qt::NoPen);
  for (int i = 0; i < whiteKeys - 1; ++i) {
    const int inOctave = i % 7;
    if (inOctave == 2 || inOctave == 6) continue;
    const QRectF key(rect.left() + (i + 1) * w - w * 0.3, rect.top() - 2, w * 0.6, rect.height() * 0.6);
    QLinearGradient ebony(key.topLeft(), key.bottomLeft());
    ebony.setColorAt(0.0, QColor(0x10, 0x11, 0x13));
    ebony.setColorAt(1.0, QColor(0x2c, 0x2e, 0x33));
    p.setBrush(ebony);
    p.drawRoundedRect(key, 1.5, 1.5);
  }
}

// The icon on a 256-unit grid: a graphite tile, a dial ring, an arc of amber on it and
// a rising sine through its middle. The PNGs and the SVG are drawn from these numbers.
struct IconGeometry {
  QRectF tile{8, 8, 240, 240};
  double tileRadius = 54;
  QPointF centre{128, 128};
  double ringRadius = 80;
  double arcStartDeg = 225;  // counter-clockwise from 3 o'clock
  double arcSpanDeg = -205;
  std::vector<QPointF> wave() const {
    std::vector<QPointF> points;
    for (int i = 0; i <= 96; ++i) {
      const double t = i / 96.0;
      const double phase = 2 * M_PI * (1.1 * t + 1.2 * t * t);
      points.emplace_back(78 + t * 100, 132 - std::sin(phase) * 30 * (0.55 + 0.45 * t));
    }
    return points;
  }
  QPointF arcPoint(double deg) const {
    const double a = deg * M_PI / 180;
    return centre + QPointF(std::cos(a), -std::sin(a)) * ringRadius;
  }
};

}  // namespace

QImage aboutArtwork() {
  QImage image = newImage(386, 136);
  paintBrushedFace(image, QRect(0, 0, 386, 136), QColor(0x2e, 0x31, 0x37), QColor(0x12, 0x13, 0x16), 57);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A faint measuring grid behind the waves.
  p.setPen(QPen(QColor(255, 255, 255, 10), 1));
  for (int x = 8; x < 386; x += 16) p.drawLine(QPointF(x + 0.5, 8), QPointF(x + 0.5, 92));
  for (int y = 12; y < 94; y += 16) p.drawLine(QPointF(4, y + 0.5), QPointF(382, y + 0.5));
  // The song and, a little higher, its transposed twin.
  strokeGlowing(p, waveform(14, 358, 60, 30, 6.0, 0.0), withAlpha(Teal, 170), 1.0);
  strokeGlowing(p, waveform(14, 358, 56, 32, 7.2, 0.6), Amber, 1.4);
  paintLegend(p, QRectF(12, 6, 200, 12), QStringLiteral("KEY \u00b7 TEMPO"), 8, Silk,
              Qt::AlignLeft | Qt::AlignVCenter, 1.6);
  paintLegend(p, QRectF(174, 6, 200, 12), QStringLiteral("\u00b112 SEMITONES"), 8, Silk,
              Qt::AlignRight | Qt::AlignVCenter, 1.6);
  // Keyboard along the lower edge.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 140));
  p.drawRect(QRectF(0, 98, 386, 38));
  paintKeyboard(p, QRectF(6, 102, 374, 32), 21, 11, 9);
  // The window edge.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Shadow, 1));
  p.drawRect(QRectF(0.5, 0.5, 385, 135));
  return image;
}

QImage programIcon(int size) {
  const IconGeometry g;
  QImage image = newImage(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 256.0, size / 256.0);
  QLinearGradient tile(g.tile.topLeft(), g.tile.bottomLeft());
  tile.setColorAt(0.0, QColor(0x40, 0x44, 0x4b));
  tile.setColorAt(1.0, QColor(0x17, 0x19, 0x1c));
  p.setPen(QPen(QColor(0x08, 0x09, 0x0a), 4));
  p.setBrush(tile);
  p.drawRoundedRect(g.tile, g.tileRadius, g.tileRadius);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 40), 3));
  p.drawRoundedRect(g.tile.adjusted(4, 4, -4, -4), g.tileRadius - 4, g.tileRadius - 4);

  const QRectF ring(g.centre - QPointF(g.ringRadius, g.ringRadius), QSizeF(2 * g.ringRadius, 2 * g.ringRadius));
  p.setPen(QPen(QColor(0x0b, 0x0c, 0x0e), 22));
  p.drawEllipse(ring);
  p.setPen(QPen(Amber, 13, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(ring, static_cast<int>(g.arcStartDeg * 16), static_cast<int>(g.arcSpanDeg * 16));

  QPainterPath wave;
  const auto points = g.wave();
  wave.moveTo(points.front());
  for (size_t i = 1; i < points.size(); ++i) wave.lineTo(points[i]);
  p.setPen(QPen(QColor(0xff, 0xd2, 0x8a), 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(wave);

  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xff, 0xe6, 0xbd));
  p.drawEllipse(g.arcPoint(g.arcStartDeg + g.arcSpanDeg), 12, 12);
  return image;
}

QString programIconSvg() {
  const IconGeometry g;
  QString svg;
  QTextStream s(&svg);
  s.setRealNumberNotation(QTextStream::FixedNotation);
  s.setRealNumberPrecision(2);
  const QPointF a0 = g.arcPoint(g.arcStartDeg);
  const QPointF a1 = g.arcPoint(g.arcStartDeg + g.arcSpanDeg);
  const int largeArc = std::abs(g.arcSpanDeg) > 180 ? 1 : 0;
  s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
    << "  <defs>\n"
    << "    <linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
    << "      <stop offset=\"0\" stop-color=\"#40444b\"/>\n"
    << "      <stop offset=\"1\" stop-color=\"#17191c\"/>\n"
    << "    </linearGradient>\n"
    << "  </defs>\n"
    << "  <rect x=\"" << g.tile.x() << "\" y=\"" << g.tile.y() << "\" width=\"" << g.tile.width()
    << "\" height=\"" << g.tile.height() << "\" rx=\"" << g.tileRadius
    << "\" fill=\"url(#tile)\" stroke=\"#08090a\" stroke-width=\"4\"/>\n"
    << "  <rect x=\"" << g.tile.x() + 4 << "\" y=\"" << g.tile.y() + 4 << "\" width=\"" << g.tile.width() - 8
    << "\" height=\"" << g.tile.height() - 8 << "\" rx=\"" << g.tileRadius - 4
    << "\" fill=\"none\" stroke=\"#ffffff\" stroke-opacity=\"0.16\" stroke-width=\"3\"/>\n"
    << "  <circle cx=\"" << g.centre.x() << "\" cy=\"" << g.centre.y() << "\" r=\"" << g.ringRadius
    << "\" fill=\"none\" stroke=\"#0b0c0e\" stroke-width=\"22\"/>\n"
    // The arc runs clockwise on screen from its start to its end (sweep flag 1).
    << "  <path d=\"M " << a0.x() << " " << a0.y() << " A " << g.ringRadius << " " << g.ringRadius << " 0 "
    << largeArc << " 1 " << a1.x() << " " << a1.y()
    << "\" fill=\"none\" stroke=\"#ffb030\" stroke-width=\"13\" stroke-linecap=\"round\"/>\n"
    << "  <path d=\"M";
  for (const QPointF& pt : g.wave()) s << " " << pt.x() << " " << pt.y();
  s << "\" fill=\"none\" stroke=\"#ffd28a\" stroke-width=\"11\" stroke-linecap=\"round\" "
       "stroke-linejoin=\"round\"/>\n"
    << "  <circle cx=\"" << a1.x() << "\" cy=\"" << a1.y() << "\" r=\"12\" fill=\"#ffe6bd\"/>\n"
    << "</svg>\n";
  return svg;
}

}  // namespace skin
