#include "engine/TempoAnalysis.h"

#include <cmath>

namespace {

// Folded into 60 .. 180 BPM, a slower beat doubled; the detection frees its channel.
constexpr DWORD kDetectFlags = BASS_FX_BPM_BKGRND | BASS_FX_BPM_MULT2 | BASS_FX_FREESOURCE;  // 0x10003
constexpr float kLowestBpm = 20.0f;

}  // namespace

int SongLengthMs(DWORD channel) {
  const double seconds = BASS_ChannelBytes2Seconds(channel, BASS_ChannelGetLength(channel, BASS_POS_BYTE));
  return int(std::lrint(seconds * 1000.0));
}

float DetectSongTempo(DWORD channel, int songLengthMs, BPMPROGRESSPROC* progress) {
  const double end = double(songLengthMs / 1001);
  return BASS_FX_BPM_DecodeGet(channel, kTempoSpanStartSeconds, end, 0, kDetectFlags, progress);
}

bool IsSongTempo(float bpm) { return bpm >= kLowestBpm; }

double ShownTempo(double bpm) { return std::nearbyint(bpm) + 0.0; }
