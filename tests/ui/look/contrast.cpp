#include "contrast.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/widgets/skin_widgets.h"

namespace contrast {

namespace {

double Linear(int channel) {
  const double v = channel / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(QRgb c) { return 0.2126 * Linear(qRed(c)) + 0.7152 * Linear(qGreen(c)) + 0.0722 * Linear(qBlue(c)); }

// The part of a check box or a drop-down list that holds its text.
QRect TextPart(QWidget* widget) {
  if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
  }
  if (auto* list = qobject_cast<QComboBox*>(widget)) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    return list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                         QStyle::SC_ComboBoxEditField, list);
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->contentsRect();
  return widget->rect();
}

std::vector<QRgb> PixelsOf(const QImage& shot, QRect rect) {
  std::vector<QRgb> pixels;
  rect &= shot.rect();
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) pixels.push_back(shot.pixel(x, y));
  return pixels;
}

// The pixel of median luminance: a text's background, since a text covers less than
// half of its box.
QRgb MedianOf(std::vector<QRgb> pixels) {
  auto byLuminance = [](QRgb a, QRgb b) { return Luminance(a) < Luminance(b); };
  std::nth_element(pixels.begin(), pixels.begin() + pixels.size() / 2, pixels.end(), byLuminance);
  return pixels[pixels.size() / 2];
}

// A highlighted item's background stands out from the plain one at least this much,
// WCAG's least for a state shown by colour.
constexpr double kHighlightStandsOut = 3.0;

// The highlighted item `item` of `highlighted` compared with the same place in `plain`:
// empty when the highlight stands out, else what it reaches.
QString HighlightBelow(const QImage& plain, const QImage& highlighted, const TextRegion& item) {
  const double ratio = Ratio(MedianOf(PixelsOf(plain, item.rect)), MedianOf(PixelsOf(highlighted, item.rect)));
  if (ratio >= kHighlightStandsOut) return {};
  return QStringLiteral("%1: the highlight stands out %2 : 1").arg(item.name).arg(ratio, 0, 'f', 2);
}

QImage Rendered(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

QString TextOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* list = qobject_cast<QComboBox*>(widget)) return list->currentText();
  if (auto* button = qobject_cast<SkinButton*>(widget)) return button->caption();
  if (auto* button = qobject_cast<TextButton*>(widget)) return button->caption();
  return {};
}

}  // namespace

double Ratio(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double OfText(const QImage& shot, QRect rect) {
  std::vector<QRgb> pixels = PixelsOf(shot, rect);
  if (pixels.size() < 3) return 0.0;
  const QRgb background = MedianOf(pixels);
  std::vector<double> ratios;
  for (QRgb pixel : pixels) ratios.push_back(Ratio(pixel, background));
  std::nth_element(ratios.begin(), ratios.begin() + 2, ratios.end(), std::greater<>());
  return ratios[2];
}

std::vector<TextRegion> TextsOf(QWidget* window) {
  std::vector<TextRegion> regions;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(window) || !widget->isEnabled()) continue;
    const QString text = TextOf(widget);
    if (text.isEmpty()) continue;
    const QRect part = TextPart(widget);
    regions.push_back({QStringLiteral("%1 \"%2\"").arg(widget->metaObject()->className(), text),
                       QRect(widget->mapTo(window, part.topLeft()), part.size())});
  }
  return regions;
}

QString Below(const QImage& shot, const std::vector<TextRegion>& regions, double least) {
  QStringList below;
  for (const TextRegion& region : regions) {
    const double ratio = OfText(shot, region.rect);
    if (qEnvironmentVariableIsSet("TONALIFT_CONTRAST_TABLE")) qInfo("%s: %.2f", qPrintable(region.name), ratio);
    if (ratio < least) below << QStringLiteral("%1: %2 : 1").arg(region.name).arg(ratio, 0, 'f', 2);
  }
  return below.join('\n');
}

QString BelowInMenu(QMenu* menu, double least) {
  std::vector<TextRegion> items;
  std::vector<QAction*> enabled;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isVisible()) continue;
    const QString state = action->isEnabled() ? QString() : QStringLiteral(" (disabled)");
    items.push_back({QStringLiteral("QMenu \"%1\"%2").arg(action->text(), state), menu->actionGeometry(action)});
    if (action->isEnabled()) enabled.push_back(action);
  }
  menu->setActiveAction(nullptr);
  const QImage plain = Rendered(menu);
  QStringList below{Below(plain, items, least)};
  for (QAction* action : enabled) {
    menu->setActiveAction(action);
    const QImage highlighted = Rendered(menu);
    const TextRegion item{QStringLiteral("QMenu \"%1\" highlighted").arg(action->text()), menu->actionGeometry(action)};
    below << Below(highlighted, {item}, least) << HighlightBelow(plain, highlighted, item);
  }
  below.removeAll(QString());
  return below.join('\n');
}

QString BelowInList(QAbstractItemView* list, double least) {
  QWidget* popup = list->window();
  QStringList below;
  for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
    const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
    list->clearSelection();
    list->scrollTo(index);  // a long list shows some of its rows at a time
    const QRect place = list->visualRect(index);
    const TextRegion item{QStringLiteral("list row \"%1\"").arg(index.data().toString()),
                          QRect(list->viewport()->mapTo(popup, place.topLeft()), place.size())};
    const QImage plain = Rendered(popup);
    list->setCurrentIndex(index);
    const QImage selected = Rendered(popup);
    below << Below(plain, {item}, least) << Below(selected, {{item.name + " selected", item.rect}}, least)
          << HighlightBelow(plain, selected, item);
  }
  below.removeAll(QString());
  return below.join('\n');
}

}  // namespace contrast
