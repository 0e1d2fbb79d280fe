// The HQ engine's real-time side: the two mono time-stretch instances, the read
// procedures that feed them from the decode channels, the hand-over of the pitch,
// time and formant factors, and the DSP procedure that puts their output on the
// carrier.
#include <QString>
#include <algorithm>
#include <cmath>

#include "engine/StretchCalls.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/stretch/dirac.h"

namespace {

constexpr long kScratchFrames = (kDecodeScratchFloats - 1) / 2;  // 100,000 stereo frames
constexpr int kLambda = kDiracLambdaPreview;
constexpr int kQuality = kDiracQualityPreview;
constexpr int kFadeInFrames = 441;  // 10 ms

// Interleaved stereo frames read from a decode channel; shared by both read
// procedures, which run one after the other on the playback thread (or on the UI
// thread, reading ahead while the carrier is paused).
float DecodeScratch[kDecodeScratchFloats];

}  // namespace

long DiracReadLeft(float** channels, long frames, void* user) {
  // Runs on the playback thread, inside DiracProcess (or inside DiracPrepare).
  return ReadStereoSide(static_cast<TAudioPlayer*>(user)->FDecodeLeft, 0, channels[0], frames, DecodeScratch,
                        kScratchFrames);
}

long DiracReadRight(float** channels, long frames, void* user) {
  // Runs on the playback thread, inside DiracProcess (or inside DiracPrepare).
  return ReadStereoSide(static_cast<TAudioPlayer*>(user)->FDecodeRight, 1, channels[0], frames, DecodeScratch,
                        kScratchFrames);
}

void TAudioPlayer::CreateDiracInstances() {
  try {
    DiracLeft = DiracCreate(kLambda, kQuality, 1, float(FSampleRate), DiracReadLeft, this);
    DiracRight = DiracCreate(kLambda, kQuality, 1, float(FSampleRate), DiracReadRight, this);
    FDiracReady = DiracLeft && DiracRight;
  } catch (...) {
    FDiracReady = false;
    return;
  }
  FDspErrorEpisode.store(false, std::memory_order_relaxed);
  FFadeInLeft.store(kFadeInFrames, std::memory_order_relaxed);
  if (!FDiracReady) Tell(QStringLiteral("HQ Error B:"), TEngineMessage::Caption::Hmm);
}

void TAudioPlayer::DestroyDiracInstances() {
  GuardedDiracDestroy(DiracLeft);
  GuardedDiracDestroy(DiracRight);
}

void TAudioPlayer::SetDiracFactors(DiracInstance* instance) {
  const auto set = [&](long selector, double value, const char* name) {
    const long rc = GuardedDiracSetProperty(selector, value, instance);
    if (rc < 0) Tell(DiracPropertyErrorText(name, rc), TEngineMessage::Caption::Hmm);
  };
  if (FDiracFormant && FPitchFactor != 1.0)
    set(kDiracPropertyFormantFactor, FFormantFactor, "kDiracPropertyFormantFactor");
  set(kDiracPropertyPitchFactor, FPitchFactor, "kDiracPropertyPitchFactor");
  set(kDiracPropertyTimeFactor, FTimeFactor, "kDiracPropertyTimeFactor");
}

void TAudioPlayer::ApplyDiracFactors() {
  // The instances are replaced only while the DSP procedure is out: a carrier that
  // still plays is paused for the change (the layer guarantees the procedure is out
  // when the pause returns) and resumed after it.
  const bool wasPlaying = FOutStream && BASS_ChannelIsActive(FOutStream) == BASS_ACTIVE_PLAYING &&
                          BASS_ChannelPause(FOutStream);
  FDiracReady = false;
  DestroyDiracInstances();
  CreateDiracInstances();
  if (FDiracReady) {
    SetDiracFactors(DiracLeft);
    SetDiracFactors(DiracRight);
    BASS_ChannelSetPosition(FDecodeRight, BASS_ChannelGetPosition(FDecodeLeft, BASS_POS_BYTE), BASS_POS_BYTE);
    // The new instances' start delay is worked through here, so that their first
    // block costs the playback thread no more than any other.
    GuardedDiracPrepare(DiracLeft);
    GuardedDiracPrepare(DiracRight);
  }
  if (wasPlaying) BASS_ChannelPlay(FOutStream, false);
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

void TAudioPlayer::DiracOutputDsp(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  // Runs on the playback thread: no allocation, no lock, no window.
  auto* self = static_cast<TAudioPlayer*>(user);
  try {
    if (!self->FDiracReady) {
      ReadChannelFully(self->FDecodeLeft, buffer, length);
      return;
    }
    float* out = static_cast<float*>(buffer);
    const long frames = long(length / 8);
    for (long done = 0; done < frames;) {
      const long piece = std::min<long>(frames - done, kDiracOutFrames);
      long rc = GuardedDiracProcess(DiracOutLeft, piece, DiracLeft);
      int side = 0;
      if (rc >= 0) {
        rc = GuardedDiracProcess(DiracOutRight, piece, DiracRight);
        side = 1;
      }
      if (rc < 0) {
        std::fill(out + 2 * done, out + 2 * frames, 0.0f);
        self->RaiseDspError(side, rc);
        return;
      }
      float* block = out + 2 * done;
      for (long i = 0; i < piece; ++i) {
        block[2 * i] = DiracOutLeft[i];
        block[2 * i + 1] = DiracOutRight[i];
      }
      self->FadeIn(block, piece);
      done += piece;
    }
    self->FDspErrorEpisode.store(false, std::memory_order_relaxed);
  } catch (...) {
  }
}
