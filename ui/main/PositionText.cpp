/*
 * Cuts a millisecond count into minutes, seconds and hundredths by remainders: 65432 gives
 * 1:05.43, and a negative time shows as 0:00.00.
 */
#include "ui/main/PositionText.h"

#include <algorithm>

QString FormatSongPosition(std::int64_t milliseconds) {
  const std::int64_t p = std::max<std::int64_t>(milliseconds, 0);
  const QString hundredths = QString::number(p % 1000).rightJustified(3, '0').left(2);
  const int seconds = int((p % 60000) / 1000);
  const std::uint8_t minutes = static_cast<std::uint8_t>(p / 60000);
  return QString::number(minutes) + (seconds < 10 ? ":0" : ":") + QString::number(seconds) + "." + hundredths;
}
