#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/widgets/skin_widgets.h"

TMMBitmapSlider::TMMBitmapSlider(QWidget* parent, const QPixmap& track, const QPixmap& thumb)
    : QWidget(parent), track_(track), thumb_(thumb) {}

void TMMBitmapSlider::setPosition(qint64 position) {
  position = std::clamp(position, minimum_, maximum_);
  if (position == position_) return;
  const int thumbWas = thumbLeft();
  position_ = position;
  // The thumb moves by whole pixels: while playing, most new positions leave it where
  // it was, and then there is nothing to paint.
  if (thumbLeft() != thumbWas) update();
  emit changed();
}

void TMMBitmapSlider::setMaximum(qint64 maximum) {
  maximum_ = std::max(maximum, minimum_);
  update();
  setPosition(position_);  // clamps into the new range
}

// The thumb's centre travels from half a thumb in from the left edge to half a thumb
// in from the right edge.
double TMMBitmapSlider::thumbCentre() const {
  const int span = width() - thumb_.width();
  const double half = thumb_.width() / 2.0;
  if (span <= 0 || maximum_ == minimum_) return half;
  const double fraction = static_cast<double>(position_ - minimum_) / (maximum_ - minimum_);
  return half + fraction * span;
}

int TMMBitmapSlider::thumbLeft() const { return static_cast<int>(std::lrint(thumbCentre() - thumb_.width() / 2.0)); }

qint64 TMMBitmapSlider::positionAt(int x) const {
  const int span = width() - thumb_.width();
  if (span <= 0 || maximum_ == minimum_) return minimum_;
  const double fraction = (x - thumb_.width() / 2.0) / span;
  const double value = minimum_ + fraction * (static_cast<double>(maximum_) - minimum_);
  return static_cast<qint64>(std::llrint(std::clamp<double>(value, double(minimum_), double(maximum_))));
}

void TMMBitmapSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Track: both ends as drawn, the middle stretched to the slider's width.
  const int trackTop = (height() - track_.height()) / 2;
  const int cap = std::min(track_.height(), track_.width() / 2);
  const int middle = track_.width() - 2 * cap;
  if (width() == track_.width() || middle <= 0) {
    painter.drawPixmap(QRect(0, trackTop, width(), track_.height()), track_);
  } else {
    const int h = track_.height();
    painter.drawPixmap(QRect(0, trackTop, cap, h), track_, QRect(0, 0, cap, h));
    painter.drawPixmap(QRect(cap, trackTop, width() - 2 * cap, h), track_, QRect(cap, 0, middle, h));
    painter.drawPixmap(QRect(width() - cap, trackTop, cap, h), track_, QRect(track_.width() - cap, 0, cap, h));
  }
  painter.drawPixmap(thumbLeft(), (height() - thumb_.height()) / 2, thumb_);
}

void TMMBitmapSlider::mousePressEvent(QMouseEvent* event) {
  emit mouseDown(event->button());
  if (event->button() != Qt::LeftButton) return;
  const int x = event->position().toPoint().x();
  const double offset = x + 0.5 - thumbCentre();  // from the thumb's centre to the pixel's
  const bool onThumb = std::abs(offset) <= thumb_.width() / 2.0;
  // A press on the thumb grabs it where it is; a press beside it moves it there.
  grabOffset_ = onThumb ? static_cast<int>(std::lrint(offset - 0.5)) : 0;
  dragging_ = true;
  if (!onThumb) setPosition(positionAt(x));
}

void TMMBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  setPosition(positionAt(event->position().toPoint().x() - grabOffset_));
}

void TMMBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
  emit mouseUp(event->button());
}
