// The tags of a saved song: the song's own tags copied when asked for (an MP3's ID3v1
// and ID3v2 tags frame by frame into an MP3; from any song TagLib reads — ID3, Vorbis
// comments, MP4 atoms — their common fields into any format), and a comment that says
// in which key and tempo the song was saved.
#pragma once

#include <QString>

#include "engine/SongExport.h"

struct TTagChoice {
  bool CopyId3v1 = true;  // an MP3 into an MP3: its ID3v1 tag
  bool CopyId3v2 = true;  // its ID3v2 tag; any other song or format: its tags
  QString Note;           // the comment's text; no comment when empty
};

// The MP3 comment frame's description, telling ours apart from the song's own comments.
extern const char* const kSaveNoteDescription;

// Writes the tags into `target`, a finished MP3, FLAC, Ogg Vorbis or Opus file without
// tags. False with a reason.
bool WriteSongTags(const QString& source, const QString& target, TSaveFormat format, const TTagChoice& choice,
                   QString& error);
