// The colours the practice strip draws in, from the skin's palette.
#pragma once

#include <QColor>

#include "platform/widgets/skin_palette.h"

namespace tonalift::practice::colours {

inline const QColor& Legend = SkinColour::Silk;  // printed legends; the waveform's peaks
inline const QColor& Amber = SkinColour::Amber;  // the loop's marks; a toggle under the mouse
inline const QColor Marker(0x3f, 0xd0, 0xc9);
inline const QColor Position(0xf2, 0xf4, 0xf7);
inline const QColor& Display = SkinColour::DisplayText;  // times in the display frames, as the window's

}  // namespace tonalift::practice::colours
