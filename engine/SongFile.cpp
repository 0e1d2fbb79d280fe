#include "engine/SongFile.h"

#include <QFileInfo>

bool IsSongFile(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  return suffix.compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0 ||
         suffix.compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0;
}
