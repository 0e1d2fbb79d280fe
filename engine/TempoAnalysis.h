// The song's tempo as the program detects it after a load: the song's length in
// milliseconds, the span detected (from 5 s to the length in milliseconds divided
// by 1,001, in whole seconds), the detection's flags and the rule that keeps a result
// (20 BPM and more) and shows it (a whole number, halves to even). The engine's BPM
// timer, the command-line tools and the batch analysis all detect through these.
#pragma once

#include <cstdint>

#include "platform/audio/audio_layer.h"

// Where the span detected starts, in seconds.
constexpr double kTempoSpanStartSeconds = 5.0;

// Seconds as whole milliseconds, halves to even; 64 bits, so that lengths beyond
// 24.8 days do not wrap. 0 for a value that is not finite.
std::int64_t MillisecondsOf(double seconds);
// The length of a song's channel in milliseconds, as the engine keeps it.
std::int64_t ChannelLengthMs(DWORD channel);
// A channel's position in milliseconds.
std::int64_t ChannelPositionMs(DWORD channel);

// Detects the tempo of the decode channel `channel` over the span of a song of
// `songLengthMs`; returns the detector's BPM, or a negative value when it failed.
// `progress` (may be null) is called with the percentage done.
float DetectSongTempo(DWORD channel, std::int64_t songLengthMs, BPMPROGRESSPROC* progress);

// Whether a detection result is kept as the song's tempo.
bool IsSongTempo(float bpm);

// The whole number the tempo label shows for `bpm` (halves to even, never -0).
double ShownTempo(double bpm);
