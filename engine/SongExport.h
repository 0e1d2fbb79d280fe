// Saving a song in its new key and tempo: the checks, the render, the encoder, the tags
// and the safe hand-over of the finished file. Shared by the main window's SAVE and the
// command-line renderer.
#pragma once

#include <QByteArray>
#include <QString>

#include "engine/SongRenderer.h"

enum class TSaveFormat { Wav, Mp3, Flac, Ogg, Opus };

// The formats a song is saved in, by the extension that chooses each, with the save
// dialog's filter text.
struct TSaveFormatName {
  TSaveFormat format;
  const char* suffix;  // lower case, without the dot
  const char* filter;  // "Wave file (*.wav)"
};
extern const TSaveFormatName kSaveFormats[5];

// MP3 bitrates offered when saving, by the setting MP3BitrateIndex:
//   0 = 128, 1 = 160, 2 = 192, 3 = 256, 4 = 320 kbps.
// An index outside the table means 128 kbps.
constexpr int kMp3Bitrates[] = {128, 160, 192, 256, 320};
constexpr int kMp3BitrateCount = int(sizeof(kMp3Bitrates) / sizeof(kMp3Bitrates[0]));
int Mp3BitrateForIndex(int index);

// The key change as the saved song's note names it: "key +3 semitones", with the fine
// tuning when there is one: "key +3 semitones +37 cents".
QString KeyChangeNote(int semitones, int cents);

// File names are bytes as the file system holds them (QFile::encodeName of a path, or a
// command-line argument as it came), so that every name works.
struct TSaveRequest {
  QByteArray Source;  // the song file
  QByteArray Target;  // the file to write; replaced only when the save succeeds
  TSaveFormat Format = TSaveFormat::Mp3;
  TRenderSettings Render;
  int Mp3Kbps = 128;
  bool CopyId3v1 = true;  // MP3 from an MP3: its ID3v1 tag
  bool CopyId3v2 = true;  // its ID3v2 tag; for the other sources and formats, the song's tags
  QString Note;  // the key and tempo, as a comment (not in WAV)
};

struct TSaveResult {
  enum class Status { Saved, Cancelled, Refused, Failed } status = TSaveResult::Status::Failed;
  QString message;  // for Refused and Failed: what went wrong, for the user
};

// The format a file name asks for: by its extension, in any letter case; false when it
// is none of kSaveFormats'.
bool FormatForName(const QString& name, TSaveFormat& format);

// Runs on the calling thread. `progress` is called after every block with the share
// done and may stop the save. Before the file takes the target's place it is read
// back: it must decode to exactly the frames rendered. Whatever the outcome other than
// Saved, the target and the source are as they were and no partial file is left.
TSaveResult SaveSong(const TSaveRequest& request, const TRenderProgress& progress);
