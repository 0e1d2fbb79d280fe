/*
 * Reads title and artist without the audio properties, and falls back to the file name even for a
 * path that is no file.
 */
#include "engine/SongTitle.h"

#include <QFile>
#include <QFileInfo>
#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace {
QString FromTag(const TagLib::String& text) { return QString::fromStdString(text.to8Bit(true)).trimmed(); }
}  // namespace

SongTitle ReadSongTitle(const QString& path) {
  SongTitle song;
  const QFileInfo file(path);
  if (file.isFile()) {
    const TagLib::FileRef ref(QFile::encodeName(path).constData(), false);
    if (!ref.isNull() && ref.tag()) {
      song.title = FromTag(ref.tag()->title());
      song.artist = FromTag(ref.tag()->artist());
    }
  }
  // FromTag trims, so a title of spaces counts as missing too.
  if (song.title.isEmpty()) song.title = file.fileName();
  return song;
}
