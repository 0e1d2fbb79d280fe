// Which files the program takes for songs, in one place for every way a song comes in:
// the command line, the hand-over from a second start, a drop on the main window and
// the LOAD dialog; and the words that tell the user what it reads.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// One kind of song the LOAD dialog offers, with its extensions (lower case, no dot).
struct TSongFormat {
  QString name;  // "FLAC files"
  QStringList suffixes;
};
const std::vector<TSongFormat>& SongFormats();

// Whether `path` names a song by its extension, in any letter case: MP3, WAV, FLAC,
// Ogg Vorbis, Opus, M4A, and the videos whose sound is played (MP4, MOV, MKV, WebM).
bool IsSongFile(const QString& path);

// A file dialog pattern for a suffix in any letter case: "*.[fF][lL][aA][cC]".
QString AnyCasePattern(const QString& suffix);

// "It reads MP3, WAV, FLAC, Ogg, Opus, M4A and the sound of videos."
extern const QString kSongsReadText;
// What is wrong, in plain words, for a file given as a song that is not one, or missing.
QString NotASongText();
QString NoSuchSongText(const QString& path);
// For a song the audio layer could not open with `code`: a line break and what is
// wrong in plain words, or nothing for codes that say no more than their name.
QString SongOpenProblem(int code);
