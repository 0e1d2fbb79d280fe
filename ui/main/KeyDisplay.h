// The song's key in the display panel: the key the song is in and the key it is heard
// in after transposing and fine tuning ("A minor → C minor +37 cents"), and how far the
// recording is tuned from A = 440 Hz ("recorded +23 cents"), which a click corrects.
#pragma once

#include <QString>

#include "platform/audio/analysis/key_detector.h"

namespace tonalift::ui {

// The key as musicians write it, with the accidentals of its key signature: "B♭ major",
// "F♯ minor" (the signature with fewer accidentals; F♯ major and E♭ minor where both
// have six).
QString SpelledKey(MusicalKey key);

// The song's key and the key heard `semitones` and `cents` away: "A minor" unchanged,
// "A minor → C minor", "A minor → C minor +37 cents"; empty when the song has no key.
QString KeyDisplayText(MusicalKey song, int semitones, int cents);

// The recording's tuning in whole cents from A = 440 Hz, as the correction uses it.
int RecordedCents(const KeyEstimate& key);
// "recorded +23 cents", "recorded in tune"; empty when the song has no key.
QString RecordedTuningText(const KeyEstimate& key);

}  // namespace tonalift::ui
