// The HQ loop rendered offline: the loop's passage rendered in the background through
// an offline pair, handed to the output DSP, which switches to it at a wrap and loops
// it with no time-stretch running; every change goes back to the real-time loop
// first, which plays on while the passage is rendered anew.
#include <algorithm>
#include <cmath>

#include "engine/TL_AudioPlayer.h"

void TAudioPlayer::SetLoopRendered(bool on, long lambda, long quality) {
  FLoopRendered = on;
  FLoopRenderLambda = lambda;
  FLoopRenderQuality = quality;
  RenderLoopAnew();
}

std::int64_t TAudioPlayer::LoopFrame(std::int64_t ms) const {
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(FDecodeLeft, &info)) return -1;
  return std::llrint(double(ms) * info.freq / 1000.0);
}

std::int64_t TAudioPlayer::ReleaseRenderedLoop() {
  const std::int64_t at = FLoopPlayback.Drop();
  FLoopBuffer.reset();
  return at;
}

void TAudioPlayer::DropRenderedLoop() {
  if (!FLoopBuffer) return;
  const bool wasPlaying = HoldCarrier();
  const std::int64_t heard = HeardStopFrame();
  // Where it was not left, the real-time path plays on from what the pause kept.
  if (ReleaseRenderedLoop() >= 0) MoveRealTimeTo(heard, false);
  if (wasPlaying) BASS_ChannelPlay(FOutStream, false);
}

void TAudioPlayer::RenderLoopAnew() {
  DropRenderedLoop();
  if (FLoopRenderJob) {
    FLoopRenderJob->Cancel();
    FCancelledLoopRenders.push_back(std::move(FLoopRenderJob));
  }
  if (!FLoopRendered || !FUseDirac || !FLoopOn || !FDiracReady || !FOutStream || FLoopEndMs <= FLoopStartMs) return;
  const TStretchSettings settings = CurrentStretch(FLoopRenderLambda, FLoopRenderQuality, FDiracFormant);
  const QString source = FTempFile.isEmpty() ? FSongFile : FTempFile;
  FLoopRenderJob = std::make_unique<TLoopRenderJob>(source, LoopFrame(FLoopStartMs), LoopFrame(FLoopEndMs), settings,
                                                    [this] {
                                                      // On the job's thread: the engine looks at it on its own.
                                                      QMetaObject::invokeMethod(
                                                          this, [this] { LoopRenderFinished(); }, Qt::QueuedConnection);
                                                    });
}

void TAudioPlayer::LoopRenderFinished() {
  std::erase_if(FCancelledLoopRenders, [](const auto& job) { return job->Finished(); });
  if (!FLoopRenderJob || !FLoopRenderJob->Finished()) return;
  if (FLoopRenderJob->Status() == TLoopRenderStatus::Done) {
    FLoopBuffer = std::make_unique<TLoopBuffer>(std::move(FLoopRenderJob->Loop()));
    FLoopPlayback.Offer(FLoopBuffer.get());
  }
  FLoopRenderJob.reset();
}

void TAudioPlayer::EndLoopRenders() {
  FLoopRenderJob.reset();
  FCancelledLoopRenders.clear();
}

void TAudioPlayer::SetDiracFormant(bool on) {
  const bool changed = on != FDiracFormant;
  FDiracFormant = on;
  if (changed && FLoopRendered) RenderLoopAnew();
}
