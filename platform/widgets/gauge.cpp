/*
 * Paints a plain bar from the left edge whose width is the share of progress in maximum, with
 * progress kept between 0 and maximum.
 */
#include <QPainter>
#include <algorithm>

#include "platform/widgets/skin_widgets.h"

TMMGauge::TMMGauge(QWidget* parent, QColor bar) : QWidget(parent), bar_(bar) {}

void TMMGauge::setProgress(qint64 progress) {
  progress = std::clamp<qint64>(progress, 0, maximum_);
  if (progress == progress_) return;
  progress_ = progress;
  update();
}

void TMMGauge::setMaximum(qint64 maximum) {
  maximum_ = std::max<qint64>(maximum, 0);
  progress_ = std::min(progress_, maximum_);
  update();
}

// The filled part only: no text, no bevel, no background of its own.
void TMMGauge::paintEvent(QPaintEvent*) {
  if (maximum_ <= 0 || progress_ <= 0) return;
  // Multiplying before dividing keeps the fraction: width 200 at 1 of 3 gives 66, not 0.
  const qint64 filled = static_cast<qint64>(width()) * progress_ / maximum_;
  QPainter painter(this);
  painter.fillRect(0, 0, static_cast<int>(filled), height(), bar_);
}
