// SAVE: the loaded song in its current key and tempo, rendered offline and written to a
// WAV or MP3 file chosen by the user, on a worker thread, with progress on the main
// window's SaveTrackBar and a small window to cancel it.
//
// The two questions asked before a save (the file, then for MP3 the bitrate and which
// tags of an MP3 song to keep) go through replaceable handlers so that tests answer them
// without a window.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Asks for the file to save to, starting in `folder` with `proposedName`; empty when
// the user cancels.
using SaveFileQuestion = std::function<QString(QWidget* owner, const QString& folder, const QString& proposedName)>;
// The MP3 choices: the bitrate as an index into the bitrate table (MP3BitrateIndex),
// and whether the song's ID3v1 and ID3v2 tags are copied (PreserveID3v1Tag,
// PreserveID3v2Tag).
struct TMp3Choice {
  int BitrateIndex = 0;
  bool KeepId3v1 = true;
  bool KeepId3v2 = true;
};
// Asks for them, starting from `current`; `songIsMp3` says whether the song is an MP3 whose
// tags can be kept. Nothing when the user cancels.
using Mp3Question = std::function<std::optional<TMp3Choice>(QWidget* owner, const TMp3Choice& current, bool songIsMp3)>;

// Empty handlers restore the real dialogs.
void SetSaveQuestions(SaveFileQuestion file, Mp3Question mp3);

// A save is running on the worker.
bool SaveRunning();
// Asks the running save to stop after its current block (the Cancel button does this).
void CancelSave();
// The name SAVE proposes for the loaded song, e.g. "Song (key +3, 130 BPM).mp3".
QString ProposedSaveName();
