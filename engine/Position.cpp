// The song position: where the song stands, whether it still runs, seeking and
// rewinding, on the channel that holds the position on each engine: the left decode
// channel on HQ (the carrier only paces the output), the tempo stream on LQ.
#include <cmath>

#include "engine/TL_AudioPlayer.h"
#include "engine/TempoAnalysis.h"

std::int64_t TAudioPlayer::PositionMs() const {
  return ChannelPositionMs(FUseDirac ? FDecodeLeft : FOutStream);
}

bool TAudioPlayer::SongPlaying() const {
  return BASS_ChannelIsActive(FUseDirac ? FDecodeLeft : FOutStream) == BASS_ACTIVE_PLAYING;
}

bool TAudioPlayer::SongEnded() const {
  return BASS_ChannelIsActive(FUseDirac ? FDecodeLeft : FOutStream) == BASS_ACTIVE_STOPPED;
}

bool TAudioPlayer::SongReadFailed() const {
  if (FUseDirac) return BASS_ChannelReadFailed(FDecodeLeft) || BASS_ChannelReadFailed(FDecodeRight);
  return BASS_ChannelReadFailed(FOutStream);
}

bool TAudioPlayer::SeekTo(std::int64_t ms) {
  const double seconds = double(ms) / 1000.0;
  const bool moved = FUseDirac ? RepositionHq(seconds)
                               : BASS_ChannelSetPosition(FOutStream, BASS_ChannelSeconds2Bytes(FOutStream, seconds), BASS_POS_BYTE);
  if (moved) ScheduleCountIn(false);
  return moved;
}

void TAudioPlayer::Rewind() { SeekTo(0); }

// Both decode channels to the same point, each instance emptied after its channel
// moved and primed again, so that its first block costs the playback thread no more
// than any other. The instances are touched only while the DSP procedure is out.
bool TAudioPlayer::RepositionHq(double seconds) {
  const bool wasPlaying = HoldCarrier();
  FStretch.Reposition(0, seconds);
  if (FChannels == 2) FStretch.Reposition(1, seconds);
  FHqAheadMs = PositionMs() - std::llround(seconds * 1000.0);
  if (wasPlaying) BASS_ChannelPlay(FOutStream, false);
  return true;
}
