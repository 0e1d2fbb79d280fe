// The song position: where the song stands, whether it still runs, seeking and
// rewinding, on the channel that holds the position on each engine: the left decode
// channel on HQ (the carrier only paces the output), the tempo stream on LQ.
#include "engine/StretchCalls.h"
#include "engine/TL_AudioPlayer.h"
#include "engine/TempoAnalysis.h"
#include "platform/stretch/dirac.h"

namespace {

// Moves one side of the HQ path to a byte position of its decode channel and drops
// what its instance had buffered; the instance reads ahead from there, so that its
// first block costs the playback thread no more than any other.
void RepositionSide(HSTREAM decode, DiracInstance* instance, QWORD bytes) {
  BASS_ChannelSetPosition(decode, bytes, BASS_POS_BYTE);
  if (instance) {
    try {
      DiracReset(true, instance);
    } catch (...) {
    }
    GuardedDiracPrepare(instance);
  }
}

}  // namespace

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
  if (FUseDirac) return RepositionHq(seconds);
  return BASS_ChannelSetPosition(FOutStream, BASS_ChannelSeconds2Bytes(FOutStream, seconds), BASS_POS_BYTE);
}

void TAudioPlayer::Rewind() { SeekTo(0); }

// Both decode channels to the same point, each instance emptied after its channel
// moved. The instances are touched only while the DSP procedure is out: a carrier
// that still plays is paused for the move (the layer guarantees the procedure is out
// when the pause returns) and resumed after it.
bool TAudioPlayer::RepositionHq(double seconds) {
  const bool wasPlaying = FOutStream && BASS_ChannelIsActive(FOutStream) == BASS_ACTIVE_PLAYING &&
                          BASS_ChannelPause(FOutStream);
  RepositionSide(FDecodeLeft, DiracLeft, BASS_ChannelSeconds2Bytes(FDecodeLeft, seconds));
  if (FChannels == 2) RepositionSide(FDecodeRight, DiracRight, BASS_ChannelSeconds2Bytes(FDecodeRight, seconds));
  if (wasPlaying) BASS_ChannelPlay(FOutStream, false);
  return true;
}
