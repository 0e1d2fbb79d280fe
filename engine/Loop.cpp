// The practice loop: the marks A and B, and the loop between them set on the channels
// that the song is decoded from (both decode channels on HQ, the tempo stream's source
// on LQ), where the audio layer joins B to A.
#include <algorithm>
#include <cmath>

#include "engine/TL_AudioPlayer.h"

namespace {

// The channel's frame at a song millisecond.
std::int64_t FrameAt(DWORD channel, std::int64_t ms) {
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(channel, &info)) return -1;
  return std::llrint(double(ms) * info.freq / 1000.0);
}

bool LoopChannel(DWORD channel, std::int64_t startMs, std::int64_t endMs) {
  if (startMs < 0 || endMs <= startMs) return tonalift::audio::setLoop(channel, 0, 0);
  return tonalift::audio::setLoop(channel, FrameAt(channel, startMs), FrameAt(channel, endMs));
}

}  // namespace

void TAudioPlayer::SetLoopStart(std::int64_t ms) {
  FLoopStartMs = std::clamp<std::int64_t>(ms, 0, FSongLength);
  if (FLoopOn && !ApplyLoop()) SetLoopOn(false);
}

void TAudioPlayer::SetLoopEnd(std::int64_t ms) {
  FLoopEndMs = std::clamp<std::int64_t>(ms, 0, FSongLength);
  if (FLoopOn && !ApplyLoop()) SetLoopOn(false);
}

bool TAudioPlayer::SetLoopOn(bool on) {
  FLoopOn = on;
  if (ApplyLoop()) return true;
  FLoopOn = false;
  ApplyLoop();
  return false;
}

// Sets the loop (or none) on the song's channels; the two decode channels of HQ get
// the same range, so that they stay frame for frame together.
// On HQ a rendered loop goes back to the real-time path first, and the passage is
// rendered anew for the new loop.
bool TAudioPlayer::ApplyLoop() {
  DropRenderedLoop();
  ScheduleCountIn(false);
  const bool looping = FLoopOn && FLoopStartMs >= 0 && FLoopEndMs > FLoopStartMs;
  const std::int64_t start = looping ? FLoopStartMs : -1, end = looping ? FLoopEndMs : -1;
  if (!FUseDirac) return FOutStream && LoopChannel(FOutStream, start, end);
  FLoopPlayback.SetBounds(looping ? LoopFrame(start) : 0, looping ? LoopFrame(end) : 0);
  const bool set =
      FDecodeLeft && LoopChannel(FDecodeLeft, start, end) && (FChannels != 2 || LoopChannel(FDecodeRight, start, end));
  RenderLoopAnew();
  return set;
}
