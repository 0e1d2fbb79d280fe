// The HQ engine's real-time side: the engine's time-stretch pair on its two decode
// channels, the hand-over of the pitch, time and formant factors, and the DSP
// procedure that puts the pair's output on the carrier.
#include <QString>
#include <cmath>

#include "engine/StretchCalls.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/stretch/dirac.h"

namespace {

constexpr int kLambda = kDiracLambdaPreview;
constexpr int kQuality = kDiracQualityPreview;
constexpr int kFadeInFrames = 441;  // 10 ms

}  // namespace

long DiracReadLeft(float** channels, long frames, void* user) {
  // Runs on the playback thread, inside DiracProcess (or inside DiracPrepare).
  return static_cast<TAudioPlayer*>(user)->FStretch.Read(0, channels[0], frames);
}

long DiracReadRight(float** channels, long frames, void* user) {
  // Runs on the playback thread, inside DiracProcess (or inside DiracPrepare).
  return static_cast<TAudioPlayer*>(user)->FStretch.Read(1, channels[0], frames);
}

void TAudioPlayer::CreateDiracInstances() {
  const DiracReadProc reads[2] = {&DiracReadLeft, &DiracReadRight};
  const auto status = FStretch.Create(FDecodeLeft, FDecodeRight, kLambda, kQuality, float(FSampleRate), reads, this);
  FDiracReady = status == TStretchPair::OpenStatus::Ok;
  // Instances whose key is to change while they run are made for it.
  FLivePitchInstances = FDiracReady && FDiracLiveChanges;
  if (FLivePitchInstances) {
    for (DiracInstance* instance : {DiracLeft, DiracRight})
      FLivePitchInstances = GuardedDiracSetProperty(kDiracPropertyLivePitch, 1.0, instance) >= 0 && FLivePitchInstances;
  }
  if (status == TStretchPair::OpenStatus::InstanceRaised) return;
  FDspErrorEpisode.store(false, std::memory_order_relaxed);
  FFadeInLeft.store(kFadeInFrames, std::memory_order_relaxed);
  if (!FDiracReady) Tell(QStringLiteral("HQ Error B:"), TEngineMessage::Caption::Hmm);
}

void TAudioPlayer::DestroyDiracInstances() { FStretch.Destroy(); }

void TAudioPlayer::ApplyDiracFactors() {
  // A rendered loop offered to the output or playing is taken back with it held.
  if (FDiracLiveChanges && FLivePitchInstances && FDiracReady && FOutStream && !FLoopBuffer &&
      BASS_ChannelIsActive(FOutStream) == BASS_ACTIVE_PLAYING) {
    // The running instances take the factors at the start of the next block.
    const bool formant = FDiracFormant && FPitchFactor != 1.0;
    FLiveFactors.Publish(TLiveFactorSet{FPitchFactor, FTimeFactor, formant ? FFormantFactor : 1.0});
    RenderLoopAnew();
    return;
  }
  // The instances are replaced only while the DSP procedure is out: a carrier that
  // still plays is paused for the change (the layer guarantees the procedure is out
  // when the pause returns) and resumed after it. The new instances get every factor,
  // so none published for the old ones is to be taken.
  const bool wasPlaying = HoldCarrier();
  // The new instances go on from the song frame heard next, on the real-time path or
  // in a rendered loop: the pause took back what the output made beyond it, and the
  // decode channels read ahead of that by the old instances' latency as well.
  const std::int64_t goOnFrame = HeardStopFrame();
  ReleaseRenderedLoop();
  ForgetTakenBackOutput();
  if (FSampleRate > 0)
    BASS_ChannelSetPosition(FDecodeLeft, BASS_ChannelSeconds2Bytes(FDecodeLeft, double(goOnFrame) / FSampleRate),
                            BASS_POS_BYTE);
  FLiveFactors.Discard();
  FDiracReady = false;
  DestroyDiracInstances();
  CreateDiracInstances();
  if (FDiracReady) {
    TStretchSettings factors;
    factors.PitchFactor = FPitchFactor;
    factors.TimeFactor = FTimeFactor;
    factors.FormantFactor = FFormantFactor;
    factors.Formant = FDiracFormant;
    FStretch.SetFactors(factors, [this](const char* name, long code) {
      Tell(DiracPropertyErrorText(name, code), TEngineMessage::Caption::Hmm);
    });
    FStretch.AlignInputs();
    // The new instances' start delay is worked through here, so that their first
    // block costs the playback thread no more than any other.
    FStretch.Prepare();
    TrackOutput(goOnFrame, false);
  }
  if (wasPlaying) BASS_ChannelPlay(FOutStream, false);
  RenderLoopAnew();
}

std::int64_t TAudioPlayer::DecodeFrame() const {
  BASS_CHANNELINFO info{};
  const QWORD at = BASS_ChannelGetPosition(FDecodeLeft, BASS_POS_BYTE);
  if (!BASS_ChannelGetInfo(FDecodeLeft, &info) || info.chans == 0 || at == QWORD(-1)) return 0;
  return std::int64_t(at / (QWORD(info.chans) * sizeof(float)));
}

bool TAudioPlayer::HoldCarrier() {
  return FOutStream && BASS_ChannelIsActive(FOutStream) == BASS_ACTIVE_PLAYING && BASS_ChannelPause(FOutStream);
}

std::int64_t TAudioPlayer::HeardStopFrame() const {
  return FHeardPosition.HeardSongFrame(FOutStream ? tonalift::audio::keptFrames(FOutStream) : 0);
}

void TAudioPlayer::ForgetTakenBackOutput() {
  if (!FOutStream) return;
  const std::int64_t kept = tonalift::audio::keptFrames(FOutStream);
  // The carrier's own content is silence: moving it drops what is kept of it.
  BASS_ChannelSetPosition(FOutStream, 0, BASS_POS_BYTE);
  if (kept > 0) FHeardPosition.TakeBack(kept);
}

void TAudioPlayer::GoOnFromHeard() {
  const std::int64_t heard = HeardStopFrame();
  const bool rendered = FLoopPlayback.Drop() >= 0;
  if (rendered || heard != FHeardPosition.NextSongFrame()) MoveRealTimeTo(heard, false);
  if (FLoopBuffer) FLoopPlayback.Offer(FLoopBuffer.get());
}

void TAudioPlayer::TakeLiveFactors() {
  // Runs on the playback thread, between two blocks of the instances.
  TLiveFactorSet set;
  if (!FLiveFactors.Take(set)) return;
  FLoopPlayback.Retime(set.TimeFactor);
  for (DiracInstance* instance : {DiracLeft, DiracRight}) {
    GuardedDiracSetProperty(kDiracPropertyFormantFactor, set.FormantFactor, instance);
    GuardedDiracSetProperty(kDiracPropertyPitchFactor, set.PitchFactor, instance);
    GuardedDiracSetProperty(kDiracPropertyTimeFactor, set.TimeFactor, instance);
  }
}

void TAudioPlayer::FadeIn(float* block, long frames) {
  // Runs on the playback thread.
  int left = FFadeInLeft.load(std::memory_order_relaxed);
  if (left <= 0) return;
  long i = 0;
  for (; i < frames && left > 0; ++i, --left) {
    // Raised-cosine ramp from 0 to 1 over kFadeInFrames.
    const float x = float(kFadeInFrames - left) / float(kFadeInFrames);
    const float gain = 0.5f - 0.5f * std::cos(float(M_PI) * x);
    block[2 * i] *= gain;
    block[2 * i + 1] *= gain;
  }
  FFadeInLeft.store(left, std::memory_order_relaxed);
}

void TAudioPlayer::TrackOutput(std::int64_t songFrame, bool moved) {
  FLoopPlayback.Track(songFrame, FTimeFactor);
  if (moved)
    FHeardPosition.Jump(songFrame);
  else
    FHeardPosition.GoOn(songFrame);
}

void TAudioPlayer::FillOutput(float* out, long frames, DWORD length) {
  // Runs on the playback thread.
  if (!FDiracReady) {
    ReadChannelFully(FDecodeLeft, out, length);
    return;
  }
  if (FLoopPlayback.Play(out, frames)) return;  // the rendered loop: no time-stretch
  TakeLiveFactors();
  int side = 0;
  const long rc = FStretch.Process(out, frames, side);
  if (rc < 0) {
    RaiseDspError(side, rc);
    return;
  }
  FadeIn(out, frames);
  FLoopPlayback.AfterRealTime(out, frames);
  FDspErrorEpisode.store(false, std::memory_order_relaxed);
}

void TAudioPlayer::DiracOutputDsp(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  // Runs on the playback thread: no allocation, no lock, no window.
  auto* self = static_cast<TAudioPlayer*>(user);
  try {
    const long frames = long(length / 8);
    self->FillOutput(static_cast<float*>(buffer), frames, length);
    self->FHeardPosition.Note(frames, self->FDiracReady ? self->FLoopPlayback.NextSongFrame() : self->DecodeFrame());
  } catch (...) {
  }
}
