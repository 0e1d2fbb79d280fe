// The colours the practice strip draws in, from the skin's palette.
#pragma once

#include <QColor>

namespace tonalift::practice::colours {

inline const QColor Legend(0x8a, 0x90, 0x99);  // printed legends; the waveform's peaks
inline const QColor Amber(0xff, 0xb0, 0x30);   // the loop's marks; a toggle under the mouse
inline const QColor Marker(0x3f, 0xd0, 0xc9);
inline const QColor Position(0xf2, 0xf4, 0xf7);
inline const QColor Display(128, 128, 128);    // times in the display frames, as the window's

}  // namespace tonalift::practice::colours
