#include <QMouseEvent>
#include <QPainter>

#include "platform/widgets/skin_widgets.h"

SkinImage::SkinImage(QWidget* parent, const QPixmap& picture) : QWidget(parent), picture_(picture) {}

void SkinImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

// Taken here, so a press on it neither moves the window nor reaches the panel.
void SkinImage::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SkinImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
