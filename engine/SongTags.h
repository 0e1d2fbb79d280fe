// The tags of a saved song: the song's own tags copied when asked for (an MP3's ID3v1
// and ID3v2 tags frame by frame into an MP3; from any song TagLib reads — ID3, Vorbis
// comments, MP4 atoms — their common fields into any format), and a comment that says
// in which key and tempo the song was saved.
#pragma once

#include <QByteArray>
#include <QString>

#include "engine/SongExport.h"

struct TTagChoice {
  bool CopyId3v1 = true;  // an MP3 into an MP3: its ID3v1 tag
  bool CopyId3v2 = true;  // its ID3v2 tag; any other song or format: its tags
  QString Note;           // the comment's text; no comment when empty
};

// The MP3 comment frame's description, telling ours apart from the song's own comments.
extern const char* const kSaveNoteDescription;

// An MP3's tags as bytes, rendered by the tag library, for the save to write (checked,
// like every other write) before and after the audio.
struct TSongTagBytes {
  QByteArray Id3v2;  // in front of the audio; empty for none
  QByteArray Id3v1;  // after it; empty for none
};
TSongTagBytes RenderMp3Tags(const QString& source, const TTagChoice& choice);

// Writes the tags into `target`, a finished FLAC, Ogg Vorbis or Opus file without
// tags, in place (they belong inside the stream's headers). False with a reason.
bool WriteXiphTags(const QString& source, const QString& target, TSaveFormat format, const TTagChoice& choice,
                   QString& error);
