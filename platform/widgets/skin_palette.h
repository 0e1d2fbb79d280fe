// The skin's colours, in one place: the skin generator paints the pictures in them,
// and the program draws its texts and its dialogs' style sheet in them.
#pragma once

#include <QColor>

namespace SkinColour {

// The pictures: dark graphite faces, a warm amber accent, a cool steel for metal.
inline const QColor FaceTop(0x33, 0x36, 0x3b);
inline const QColor FaceBottom(0x22, 0x24, 0x28);
inline const QColor Shadow(0x0a, 0x0b, 0x0d);
inline const QColor Engraving(0x12, 0x13, 0x16);
inline const QColor Amber(0xff, 0xb0, 0x30);
inline const QColor AmberDeep(0xd8, 0x7a, 0x10);
inline const QColor Silk(0xac, 0xb2, 0xbb);  // printed legends on the face
inline const QColor Glyph(0xd6, 0xd9, 0xde);
inline const QColor Glass(0x16, 0x12, 0x0a);  // the display frames' backlit glass
// A raised key cap's face, from its top edge through its middle to its foot.
inline const QColor CapTop(0x4e, 0x52, 0x59);
inline const QColor CapMiddle(0x3a, 0x3d, 0x43);
inline const QColor CapBottom(0x2c, 0x2f, 0x34);

// The texts the program draws over the pictures.
inline const QColor Caption(0xff, 0xff, 0xff);         // captions and the program's name
inline const QColor DisplayText(0x9a, 0x9a, 0x9a);     // the values in the display frames
inline const QColor PlayingCaption(0xff, 0x90, 0x84);  // the Play caption while the song plays
inline const QColor DialogText(0xe6, 0xe8, 0xeb);      // texts of the dialogs and message boxes
inline const QColor DisabledText(0x8a, 0x90, 0x99);    // texts of disabled controls

}  // namespace SkinColour
