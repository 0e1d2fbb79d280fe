#include <QMouseEvent>
#include <QPainter>

#include "platform/widgets/skin_widgets.h"

TextButton::TextButton(QWidget* parent, const QString& caption) : QWidget(parent), caption_(caption) {
  setCaptionColor(Qt::white);
}

void TextButton::setCaptionColor(QColor color) {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, color);
  setPalette(colours);
  update();
}

// Only the caption: whatever lies beneath shows through.
void TextButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignCenter, caption_);
}

// Taken here, so a press on it neither moves the window nor reaches the panel.
void TextButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TextButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
