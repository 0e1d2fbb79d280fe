// The skin pictures built into the program, and the loader that fills the main
// window's bitmap list with them.
#pragma once

#include <QIcon>
#include <QPixmap>

class SkinBitmapList;

// Indexes of the main window's skin bitmap list.
namespace SkinIndex {
constexpr int TopPanel = 0;
constexpr int BodyPanel = 1;
constexpr int WideButton = 2;   // Btn_HQPreview, three states
constexpr int StopButton = 4;   // three states, glyph only
constexpr int UpArrow = 5;      // three states
constexpr int DownArrow = 6;    // three states
constexpr int SliderTrack = 7;
constexpr int SliderThumb = 8;
constexpr int DisplayFrame = 10;
constexpr int PlayButton = 11;  // three states
constexpr int StripPanel = 12;  // the practice strip under the window
}  // namespace SkinIndex

// Loads every picture of the main window's skin, with its transparent colour.
void LoadMainSkin(SkinBitmapList& list);

// The 18 x 18 pictures of the top panel's minimise and exit images.
QPixmap MinimizePicture();
QPixmap ExitPicture();

// The about dialog's 386 x 136 artwork.
QPixmap AboutArtwork();

// The program's icon, at 48, 128 and 256 pixels.
QIcon ProgramIcon();
