#include "platform/widgets/skin_widgets.h"

#include <QImage>

void SkinBitmapList::load(int index, const QString& path, QColor transparent) {
  QImage image(path);
  if (!image.isNull() && transparent.isValid()) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = transparent.rgb() & 0x00FFFFFF;
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if ((line[x] & 0x00FFFFFF) == key) line[x] = 0;
      }
    }
  }
  if (index >= bitmaps_.size()) bitmaps_.resize(index + 1);
  bitmaps_[index] = QPixmap::fromImage(image);
}

QPixmap SkinBitmapList::bitmap(int index) const {
  return index >= 0 && index < bitmaps_.size() ? bitmaps_[index] : QPixmap();
}
