/*
 * Paints a fold chevron and turns a left press and release into clicked(). A click does not turn
 * the chevron by itself: unfolded_ changes only through setUnfolded(), so whoever handles the
 * signal has to call it. Both flags are read at the next paint, which is why changing them asks
 * for an update.
 */
#include "ui/practice/StripToggle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/practice/StripColours.h"

namespace tonalift::practice {
StripToggle::StripToggle(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
}

void StripToggle::setUnfolded(bool unfolded) {
  unfolded_ = unfolded;
  update();
}

void StripToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
  QPainterPath chevron;
  const double tip = unfolded_ ? box.top() : box.bottom(), base = unfolded_ ? box.bottom() : box.top();
  chevron.moveTo(box.left(), base);
  chevron.lineTo(box.center().x(), tip);
  chevron.lineTo(box.right(), base);
  p.setPen(QPen(hover_ ? colours::Amber : colours::Legend, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(chevron);
}

// Presses stay with the toggle; they do not reach the panel beneath.
void StripToggle::mousePressEvent(QMouseEvent* event) { event->accept(); }

void StripToggle::mouseReleaseEvent(QMouseEvent* event) {
  // Qt keeps sending the mouse here after a press, so a release outside the widget arrives too; it
  // is dropped, which cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void StripToggle::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}

void StripToggle::leaveEvent(QEvent*) {
  hover_ = false;
  update();
}

}  // namespace tonalift::practice
