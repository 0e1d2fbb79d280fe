// The length, tempo, key and tuning of one song, from one decode of the file: the
// tempo over the span the program detects after a load and with the same detection,
// the key and tuning over the whole song.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "platform/audio/analysis/key_detector.h"

struct TSongAnalysis {
  QString error;      // why the file could not be analysed; empty when it was
  std::int64_t lengthMs = 0;  // as the engine measures it on a load
  float bpm = -1.0f;  // the detector's result; IsSongTempo() tells whether it is kept
  MusicalKey key;
  double tuningCents = 0.0;  // the recording's distance from A = 440 Hz, when a key was found
};

// `name` is the file's name in bytes, as the file system holds it. Needs the audio
// layer started. Safe to call on several threads at once.
TSongAnalysis AnalyseSong(const QByteArray& name);
