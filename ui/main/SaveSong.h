// SAVE: the loaded song in its current key and tempo, rendered offline and written to a
// WAV or MP3 file chosen by the user, on a worker thread, with progress on the main
// window's SaveTrackBar and a small window to cancel it.
//
// The two questions asked before a save (the file, then for MP3 the bitrate) go through
// replaceable handlers so that tests answer them without a window.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Asks for the file to save to, starting in `folder` with `proposedName`; empty when
// the user cancels.
using SaveFileQuestion = std::function<QString(QWidget* owner, const QString& folder, const QString& proposedName)>;
// Asks for the MP3 bitrate, as an index into the bitrate table, starting at
// `currentIndex`; -1 when the user cancels.
using BitrateQuestion = std::function<int(QWidget* owner, int currentIndex)>;

// Empty handlers restore the real dialogs.
void SetSaveQuestions(SaveFileQuestion file, BitrateQuestion bitrate);

// A save is running on the worker.
bool SaveRunning();
// Asks the running save to stop after its current block (the Cancel button does this).
void CancelSave();
// The name SAVE proposes for the loaded song, e.g. "Song (key +3, 130 BPM).mp3".
QString ProposedSaveName();
