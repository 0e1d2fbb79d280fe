#include <QMouseEvent>
#include <QPainter>

#include "platform/widgets/skin_widgets.h"

SkinButton::SkinButton(QWidget* parent, const QPixmap& threeStates) : QWidget(parent), states_(threeStates) {}

void SkinButton::setCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void SkinButton::setCaptionColor(QColor color) {
  captionColor_ = color;
  update();
}

// 0 up, 1 under the mouse, 2 pressed with the mouse still on it.
int SkinButton::stateIndex() const {
  if (pressed_ && hover_) return 2;
  return hover_ ? 1 : 0;
}

void SkinButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int stateWidth = states_.width() / 3;
  painter.drawPixmap(rect(), states_, QRect(stateIndex() * stateWidth, 0, stateWidth, states_.height()));
  if (!caption_.isEmpty()) {
    painter.setFont(font());
    painter.setPen(captionColor_);
    painter.drawText(rect(), Qt::AlignCenter, caption_);
  }
}

void SkinButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  hover_ = true;
  update();
}

// While the button is held the mouse is grabbed, so hovering is followed here.
void SkinButton::mouseMoveEvent(QMouseEvent* event) {
  const bool inside = rect().contains(event->position().toPoint());
  if (inside != hover_) {
    hover_ = inside;
    update();
  }
}

void SkinButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  hover_ = rect().contains(event->position().toPoint());
  update();
  if (hover_) emit clicked();
}

void SkinButton::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}

void SkinButton::leaveEvent(QEvent*) {
  hover_ = false;
  update();
}
