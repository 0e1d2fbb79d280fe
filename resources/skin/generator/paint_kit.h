// Shared means of the skin generator: the colours of the skin, the brushed-graphite
// face, bevels, screws and the export of pictures keyed with a transparent colour.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include "platform/widgets/skin_palette.h"

namespace skin {

using namespace SkinColour;

inline const QColor KeyAqua(0x00, 0xff, 0xff);
inline const QColor KeyWhite(0xff, 0xff, 0xff);

QImage newImage(int width, int height);  // transparent ARGB32 premultiplied

// Fills rect with brushed graphite: a vertical gradient from top to bottom with fine
// horizontal grain. `seed` keeps the grain of each picture fixed between runs.
void paintBrushedFace(QImage& image, const QRect& rect, QColor top, QColor bottom, unsigned seed);

// The face colour of a panel of the given height at row y (the gradient alone).
QColor faceAt(double y, double height);

// A 1 px light line above and a dark one below: an engraved groove.
void engraveHorizontal(QPainter& p, double x1, double x2, double y);
void engraveVertical(QPainter& p, double x, double y1, double y2);

// A small countersunk hex screw centred at c.
void paintScrew(QPainter& p, QPointF c, double radius);

// A rounded key cap filling rect: a dark seat ring, a graphite body with a lit top
// edge. state 0 up, 1 under the mouse (amber rim), 2 pressed (sunk, amber rim).
void paintKeyCap(QPainter& p, const QRectF& rect, double radius, int state);

// Text in the generator's fonts, letter-spaced as printed legends are.
void paintLegend(QPainter& p, const QRectF& rect, const QString& text, double pixelSize, QColor colour,
                 Qt::Alignment align, double spacing = 1.0);

// Writes a picture whose transparency is a key colour: pixels that are mostly
// transparent become the key, the rest are blended over `ground` (the colour the
// picture sits on) so that edges stay smooth without a halo. No opaque pixel is left
// equal to the key.
void saveKeyed(const QImage& image, QColor key, QColor ground, const QString& path);

// Writes an opaque picture as 24-bit RGB, or a picture with alpha as it is.
void saveOpaque(const QImage& image, const QString& path);
void saveWithAlpha(const QImage& image, const QString& path);

}  // namespace skin
