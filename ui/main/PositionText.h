// Song times as the window shows them: minutes, seconds and hundredths.
#pragma once

#include <QString>
#include <cstdint>

// Minutes, seconds and hundredths (cut, not rounded); the minutes are held in
// 8 bits, so 256 minutes and more wrap.
QString FormatSongPosition(std::int64_t milliseconds);
