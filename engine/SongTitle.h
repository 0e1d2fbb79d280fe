// The name a song goes by: its title and artist from its tags, else its file name.
#pragma once

#include <QString>

struct SongTitle {
  QString title;   // the tag's title, else the file name without its folder
  QString artist;  // empty when the tags name none
};

// Reads the tags of any format TagLib knows; never fails.
SongTitle ReadSongTitle(const QString& path);
