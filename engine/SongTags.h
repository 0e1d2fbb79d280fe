// The tags of a saved MP3: the source MP3's ID3v1 and ID3v2 tags copied when asked
// for, and a comment frame in the ID3v2 tag that says in which key and tempo the song
// was saved.
#pragma once

#include <QString>

struct TTagChoice {
  bool CopyId3v1 = true;
  bool CopyId3v2 = true;
  QString Note;  // the comment's text; no comment frame when empty
};

// The comment frame's description, telling ours apart from the song's own comments.
extern const char* const kSaveNoteDescription;

// Writes the tags into `mp3` (a finished MP3 file without tags). Tags are copied only
// from a `source` that is an MP3. False with a reason.
bool WriteSongTags(const QString& source, const QString& mp3, const TTagChoice& choice, QString& error);
