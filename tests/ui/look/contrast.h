// Contrast of the texts a window draws, measured on the window as rendered: for each
// text, its colour against the colour it is drawn on, as WCAG 2 defines contrast.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

class QAbstractItemView;
class QMenu;
class QWidget;

namespace contrast {

// WCAG 2 contrast ratio of two sRGB colours, from 1 to 21.
double Ratio(QRgb a, QRgb b);

// The contrast of the text drawn in `rect` of `shot`. The background is the region's
// pixel of median luminance (a text covers less than half of its box); the text's
// colour is the third most contrasting pixel against it: the cores of the strokes,
// where the glyphs are fully drawn, while one or two stray pixels do not count.
double OfText(const QImage& shot, QRect rect);

struct TextRegion {
  QString name;  // the widget's class and its text
  QRect rect;    // in the window's coordinates
};

// Every text the window's enabled, shown widgets draw: labels, the skinned and the
// text buttons' captions, push buttons, check boxes and drop-down lists (their text
// part only). Disabled controls are left out, as WCAG leaves out inactive ones.
std::vector<TextRegion> TextsOf(QWidget* window);

// The items of `menu` (each text with its shortcut) below `least`: every item as the
// menu shows it, disabled ones too, then every enabled item highlighted, whose
// highlight must also stand out from the plain item at least 3 : 1.
QString BelowInMenu(QMenu* menu, double least);

// The rows of `list` (the list a drop-down list opens) below `least`: every row as
// shown, then every row selected, whose highlight must stand out as a menu's does.
QString BelowInList(QAbstractItemView* list, double least);

// "name: ratio" for every region of `shot` below `least`, one per line. With
// TONALIFT_CONTRAST_TABLE set, every region's ratio is printed as well.
QString Below(const QImage& shot, const std::vector<TextRegion>& regions, double least);

}  // namespace contrast
