#include <QMouseEvent>
#include <QPainter>

#include "platform/widgets/skin_widgets.h"

SkinPanel::SkinPanel(QWidget* parent, const QPixmap& picture) : QWidget(parent), picture_(picture) {}

void SkinPanel::setPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void SkinPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

void SkinPanel::mousePressEvent(QMouseEvent* event) {
  emit mousePressed(event->button(), event->position().toPoint());
}
