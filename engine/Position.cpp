// The song position: where the song stands, whether it still runs, seeking and
// rewinding, on the channel that holds the position on each engine: the left decode
// channel on HQ (the carrier only paces the output), the tempo stream on LQ.
#include <cmath>

#include "engine/TL_AudioPlayer.h"
#include "engine/TempoAnalysis.h"

std::int64_t TAudioPlayer::PositionMs() const {
  // The rendered loop's position, read ahead as far as the instances would read.
  if (FUseDirac && FLoopPlayback.Rendered() && FSampleRate > 0)
    return FLoopPlayback.SongFrame(FHqAheadMs * FSampleRate / 1000) * 1000 / FSampleRate;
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
// A rendered loop goes back to the real-time path and is offered again, to play from
// the next wrap on.
bool TAudioPlayer::RepositionHq(double seconds) {
  const bool wasPlaying = HoldCarrier();
  FLoopPlayback.Drop();
  MoveRealTimeTo(std::llround(seconds * FSampleRate));
  if (FLoopBuffer) FLoopPlayback.Offer(FLoopBuffer.get());
  if (wasPlaying) BASS_ChannelPlay(FOutStream, false);
  return true;
}

void TAudioPlayer::MoveRealTimeTo(std::int64_t frame) {
  const double seconds = FSampleRate > 0 ? double(frame) / FSampleRate : 0.0;
  FStretch.Reposition(0, seconds);
  if (FChannels == 2) FStretch.Reposition(1, seconds);
  FHqAheadMs = PositionMs() - std::llround(seconds * 1000.0);
  FLoopPlayback.Track(frame, FTimeFactor);
}
