/*
 * Loads the main window's skin and compares it with a table of sizes and transparency, then checks
 * that the overlapping panels match and that colour keying is exact. The last test renders the
 * preview of the whole window, saves it to the build directory and searches it for pixels nobody
 * painted. It relies on the preview filling its images with magenta before painting.
 */
#include <QDir>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include "platform/widgets/main_skin.h"
#include "platform/widgets/skin_widgets.h"
#include "skin_preview.h"

namespace {

// One row of the table: which picture to fetch, its size, and whether its top left corner must be
// see-through.
struct Picture {
  int index;
  QSize size;
  bool keyed;  // has a transparent colour, so its corner is transparent
};

// Sizes the main window's layout needs; button strips hold three states side by side.
const Picture pictures[] = {
    {SkinIndex::TopPanel, {518, 60}, false},   {SkinIndex::BodyPanel, {518, 100}, false},
    {SkinIndex::WideButton, {246, 22}, true},  {SkinIndex::StopButton, {246, 44}, true},
    {SkinIndex::UpArrow, {51, 18}, true},      {SkinIndex::DownArrow, {51, 18}, true},
    {SkinIndex::SliderTrack, {276, 9}, true},  {SkinIndex::SliderThumb, {11, 9}, true},
    {SkinIndex::DisplayFrame, {80, 26}, false}, {SkinIndex::PlayButton, {246, 22}, true},
};

TEST(MainSkin, EveryPictureLoadsFromTheLinkedResourcesAtItsSize) {
  SkinBitmapList skin;
  LoadMainSkin(skin);
  for (const Picture& picture : pictures) {
    const QImage image = skin.bitmap(picture.index).toImage();
    // Stops here on a picture that failed to load, since the pixel reads below need a real image.
    ASSERT_FALSE(image.isNull()) << picture.index;
    EXPECT_EQ(image.size(), picture.size) << picture.index;
    const int cornerAlpha = image.pixelColor(0, 0).alpha();
    // A sixth of the width is the middle of the first of three states: 246 / 6 = 41 in an 82 wide
    // button. Half the width would be the middle of the second state.
    const int centreAlpha = image.pixelColor(image.width() / 6, image.height() / 2).alpha();
    EXPECT_EQ(cornerAlpha, picture.keyed ? 0 : 255) << picture.index;
    EXPECT_EQ(centreAlpha, 255) << picture.index;
  }
  EXPECT_TRUE(skin.bitmap(3).isNull());  // unused index
  EXPECT_EQ(MinimizePicture().size(), QSize(18, 18));
  EXPECT_EQ(ExitPicture().size(), QSize(18, 18));
  EXPECT_EQ(AboutArtwork().size(), QSize(386, 136));
  EXPECT_EQ(ProgramIcon().availableSizes().size(), 3);
}

// The top panel (60 high) and the body panel (from row 50) overlap by ten rows; the
// window must look the same whichever of the two is in front.
TEST(MainSkin, PanelsAgreeWhereTheyOverlap) {
  SkinBitmapList skin;
  LoadMainSkin(skin);
  // Both go to one format first, because QImage calls images of different formats unequal even
  // when they look alike.
  const QImage top = skin.bitmap(SkinIndex::TopPanel).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage body = skin.bitmap(SkinIndex::BodyPanel).toImage().convertToFormat(QImage::Format_RGB32);
  // Rows 50 to 59 of the top panel are rows 0 to 9 of the body panel.
  EXPECT_EQ(top.copy(0, 50, 518, 10), body.copy(0, 0, 518, 10));
}

TEST(SkinBitmapList, TransparentColourBecomesTransparencyExactly) {
  // PNG stores colours without loss, which a test for exact matches needs.
  const QString path = QDir(QStringLiteral(TONALIFT_BINARY_DIR)).filePath(QStringLiteral("keyed-test.png"));
  QImage image(3, 1, QImage::Format_RGB32);
  image.setPixelColor(0, 0, QColor(0x00, 0xff, 0xff));
  // Differs from the key by one step of red, so any tolerance in the matching would make it
  // transparent.
  image.setPixelColor(1, 0, QColor(0x01, 0xff, 0xff));
  image.setPixelColor(2, 0, QColor(0xff, 0xff, 0xff));
  ASSERT_TRUE(image.save(path));
  // The same file goes in under three indexes, with a different key or none, so only the key can
  // explain the differences.
  SkinBitmapList list;
  list.load(4, path, QColor(0x00, 0xff, 0xff));
  list.load(5, path, QColor(Qt::white));
  list.load(6, path);
  const QImage aqua = list.bitmap(4).toImage(), white = list.bitmap(5).toImage(), plain = list.bitmap(6).toImage();
  EXPECT_EQ(aqua.pixelColor(0, 0).alpha(), 0);
  // The comparison includes alpha, so the near miss must keep its colour and stay fully opaque.
  EXPECT_EQ(aqua.pixelColor(1, 0), QColor(0x01, 0xff, 0xff));
  EXPECT_EQ(aqua.pixelColor(2, 0).alpha(), 255);
  EXPECT_EQ(white.pixelColor(0, 0).alpha(), 255);
  EXPECT_EQ(white.pixelColor(2, 0).alpha(), 0);
  EXPECT_EQ(plain.pixelColor(0, 0).alpha(), 255);
  EXPECT_TRUE(list.bitmap(7).isNull());
}

TEST(MainSkin, PreviewOfTheMainWindowCoversEveryPixel) {
  const QImage sheet = RenderMainWindowPreview(2);
  // Saved before the pixels are counted, so the picture is there to look at when the count fails.
  const QString path = QDir(QStringLiteral(TONALIFT_BINARY_DIR)).filePath(QStringLiteral("skin-preview.png"));
  ASSERT_TRUE(sheet.save(path));
  // Magenta marks window pixels that no picture painted.
  int unpainted = 0;
  // Each comparison adds 0 or 1. At zoom 2 one bare window pixel counts four times; the grey gap
  // between the windows does not count.
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); ++x) unpainted += sheet.pixelColor(x, y) == QColor(Qt::magenta);
  EXPECT_EQ(unpainted, 0);
}

}  // namespace
