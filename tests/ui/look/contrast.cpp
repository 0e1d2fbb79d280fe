#include "contrast.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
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
  std::vector<QRgb> pixels;
  rect &= shot.rect();
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) pixels.push_back(shot.pixel(x, y));
  if (pixels.size() < 3) return 0.0;
  auto byLuminance = [](QRgb a, QRgb b) { return Luminance(a) < Luminance(b); };
  std::nth_element(pixels.begin(), pixels.begin() + pixels.size() / 2, pixels.end(), byLuminance);
  const QRgb background = pixels[pixels.size() / 2];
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

}  // namespace contrast
