/*
 * Converts channel byte positions to whole milliseconds, and detects, filters and rounds a song's
 * tempo.
 */
#include "engine/TempoAnalysis.h"

#include <cmath>

namespace {

// Folded into 60 .. 180 BPM, a slower beat doubled; the detection frees its channel.
constexpr DWORD kDetectFlags = BASS_FX_BPM_BKGRND | BASS_FX_BPM_MULT2 | BASS_FX_FREESOURCE;  // 0x10003
constexpr float kLowestBpm = 20.0f;

}  // namespace

std::int64_t MillisecondsOf(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  return std::int64_t(std::llrint(seconds * 1000.0));
}

std::int64_t ChannelLengthMs(DWORD channel) {
  return MillisecondsOf(BASS_ChannelBytes2Seconds(channel, BASS_ChannelGetLength(channel, BASS_POS_BYTE)));
}

std::int64_t ChannelPositionMs(DWORD channel) {
  return MillisecondsOf(BASS_ChannelBytes2Seconds(channel, BASS_ChannelGetPosition(channel, BASS_POS_BYTE)));
}

float DetectSongTempo(DWORD channel, std::int64_t songLengthMs, BPMPROGRESSPROC* progress) {
  // Integer division drops the fraction: 240000 ms gives 239, so the span stops just short of the
  // song's end.
  const double end = double(songLengthMs / 1001);
  return BASS_FX_BPM_DecodeGet(channel, kTempoSpanStartSeconds, end, 0, kDetectFlags, progress);
}

// The detector's negative failure value falls below the limit too.
bool IsSongTempo(float bpm) { return bpm >= kLowestBpm; }

// Adding 0.0 turns the -0 that nearbyint gives for -0.3 into 0.
double ShownTempo(double bpm) { return std::nearbyint(bpm) + 0.0; }
