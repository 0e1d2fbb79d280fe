// The song position: where the song stands, whether it still runs, seeking and
// rewinding. On LQ the tempo stream holds it. On HQ the left decode channel tells
// whether the song still runs; the position is the one the device plays, followed
// from each move of the decode channels through the output's blocks.
#include <cmath>

#include "engine/TL_AudioPlayer.h"
#include "engine/TempoAnalysis.h"

std::int64_t TAudioPlayer::PositionMs() const {
  if (!FUseDirac || !FOutStream || FSampleRate <= 0) return ChannelPositionMs(FUseDirac ? FDecodeLeft : FOutStream);
  // HQ: what the device plays, behind the output's last block by what is queued of it.
  const std::int64_t frame = FHeardPosition.HeardSongFrame(tonalift::audio::queuedFrames(FOutStream));
  return MillisecondsOf(double(frame) / FSampleRate);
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
  MoveRealTimeTo(std::llround(seconds * FSampleRate), true);
  if (FLoopBuffer) FLoopPlayback.Offer(FLoopBuffer.get());
  if (wasPlaying) BASS_ChannelPlay(FOutStream, false);
  return true;
}

void TAudioPlayer::MoveRealTimeTo(std::int64_t frame, bool moved) {
  ForgetTakenBackOutput();
  const double seconds = FSampleRate > 0 ? double(frame) / FSampleRate : 0.0;
  FStretch.Reposition(0, seconds);
  if (FChannels == 2) FStretch.Reposition(1, seconds);
  TrackOutput(frame, moved);
}
