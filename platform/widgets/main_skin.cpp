/*
 * Loads the built-in pictures from the program's resources: a table drives the filling of the skin
 * list, and small functions return the separate pictures and the icon.
 */
#include "platform/widgets/main_skin.h"

#include "platform/widgets/skin_widgets.h"

namespace {

struct SkinEntry {
  int index;
  QColor transparent;  // invalid: the picture is opaque
};

const QColor Aqua(0x00, 0xFF, 0xFF);
const QColor White(0xFF, 0xFF, 0xFF);

}  // namespace

void LoadMainSkin(SkinBitmapList& list) {
  static const SkinEntry entries[] = {
      {SkinIndex::TopPanel, QColor()},      {SkinIndex::BodyPanel, QColor()},
      {SkinIndex::WideButton, Aqua},        {SkinIndex::StopButton, Aqua},
      {SkinIndex::UpArrow, White},          {SkinIndex::DownArrow, White},
      {SkinIndex::SliderTrack, Aqua},       {SkinIndex::SliderThumb, Aqua},
      {SkinIndex::DisplayFrame, QColor()},  {SkinIndex::PlayButton, Aqua},
      {SkinIndex::StripPanel, QColor()},
  };
  for (const SkinEntry& entry : entries) {
    // The index serves as both list position and file name, so StopButton (4) loads
    // ":/skin/4.png"; changing an index means renaming its picture.
    list.load(entry.index, QStringLiteral(":/skin/%1.png").arg(entry.index), entry.transparent);
  }
}

QPixmap MinimizePicture() { return QPixmap(QStringLiteral(":/skin/minimize.png")); }

QPixmap ExitPicture() { return QPixmap(QStringLiteral(":/skin/exit.png")); }

QPixmap AboutArtwork() { return QPixmap(QStringLiteral(":/about/artwork.png")); }

QIcon ProgramIcon() {
  QIcon icon;
  // Qt picks among the sizes added here for each place that shows the icon.
  for (int size : {48, 128, 256}) icon.addFile(QStringLiteral(":/icons/tonalift-%1.png").arg(size), QSize(size, size));
  return icon;
}
