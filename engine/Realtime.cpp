// The HQ engine's real-time side: the two mono time-stretch instances, the read
// procedures that feed them from the decode channels, the hand-over of the pitch,
// time and formant factors, and the DSP procedure that puts their output on the
// carrier.
#include <QString>
#include <algorithm>
#include <cmath>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/stretch/dirac.h"
#include "platform/widgets/message_box.h"

namespace {

// The result counted for a time-stretch call that raised.
constexpr long kDiracAccessViolation = -100;
constexpr long kScratchFrames = (kDecodeScratchFloats - 1) / 2;  // 100,000 stereo frames
constexpr int kLambda = kDiracLambdaPreview;
constexpr int kQuality = kDiracQualityPreview;
constexpr int kFadeInFrames = 441;  // 10 ms

// Interleaved stereo frames read from a decode channel; shared by both read
// procedures, which run one after the other on the playback thread.
float DecodeScratch[kDecodeScratchFloats];

// Reads up to `bytes` from a decode channel, asking again after a short read until
// the channel has nothing more. Returns the bytes read. Runs on the playback thread.
DWORD ReadFully(HSTREAM channel, void* buffer, DWORD bytes) {
  DWORD done = 0;
  while (done < bytes) {
    const DWORD got = BASS_ChannelGetData(channel, static_cast<char*>(buffer) + done, bytes - done);
    if (got == DWORD(-1) || got == 0) break;
    done += got;
  }
  return done;
}

// Fills out[0 .. frames-1] with one side of the channel's stereo frames, zeros
// where the channel has none. Runs on the playback thread.
long ReadSide(HSTREAM channel, int side, float* out, long frames) {
  long done = 0;
  while (done < frames) {
    const long piece = std::min(frames - done, kScratchFrames);
    const long got = long(ReadFully(channel, DecodeScratch, DWORD(piece * 8)) / 8);
    for (long i = 0; i < got; ++i) out[done + i] = DecodeScratch[2 * i + side];
    done += got;
    if (got < piece) break;
  }
  std::fill(out + done, out + frames, 0.0f);
  return frames;
}

// Runs on the playback thread.
long GuardedProcess(float* out, long frames, DiracInstance* instance) {
  try {
    float* channels[1] = {out};
    return DiracProcess(channels, frames, instance);
  } catch (...) {
    return kDiracAccessViolation;
  }
}

void GuardedDestroy(DiracInstance*& instance) {
  if (!instance) return;
  try {
    DiracDestroy(instance);
  } catch (...) {
  }
  instance = nullptr;
}

void SetProperty(long selector, double value, DiracInstance* instance, const char* name) {
  long rc;
  try {
    rc = DiracSetProperty(selector, value, instance);
  } catch (...) {
    rc = kDiracAccessViolation;
  }
  if (rc < 0)
    ShowMessageBox(MainForm,
                   QString::fromUtf8("DiracLE Error für %1 ist ").arg(QLatin1String(name)) +
                       TAudioPlayer::DiracErrorText(int(rc)),
                   QStringLiteral("hmm"));
}

}  // namespace

long DiracReadLeft(float** channels, long frames, void* user) {
  // Runs on the playback thread, inside DiracProcess.
  return ReadSide(static_cast<TAudioPlayer*>(user)->FDecodeLeft, 0, channels[0], frames);
}

long DiracReadRight(float** channels, long frames, void* user) {
  // Runs on the playback thread, inside DiracProcess.
  return ReadSide(static_cast<TAudioPlayer*>(user)->FDecodeRight, 1, channels[0], frames);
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
  if (!FDiracReady) ShowMessageBox(MainForm, QStringLiteral("DiracLE Error B:"), QStringLiteral("hmm"));
}

void TAudioPlayer::DestroyDiracInstances() {
  GuardedDestroy(DiracLeft);
  GuardedDestroy(DiracRight);
}

void TAudioPlayer::SetDiracFactors(DiracInstance* instance) {
  if (MainForm && MainForm->FDiracFormant && FPitchFactor != 1.0)
    SetProperty(kDiracPropertyFormantFactor, FFormantFactor, instance, "kDiracPropertyFormantFactor");
  SetProperty(kDiracPropertyPitchFactor, FPitchFactor, instance, "kDiracPropertyPitchFactor");
  SetProperty(kDiracPropertyTimeFactor, FTimeFactor, instance, "kDiracPropertyTimeFactor");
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
      ReadFully(self->FDecodeLeft, buffer, length);
      return;
    }
    float* out = static_cast<float*>(buffer);
    const long frames = long(length / 8);
    for (long done = 0; done < frames;) {
      const long piece = std::min<long>(frames - done, kDiracOutFrames);
      long rc = GuardedProcess(DiracOutLeft, piece, DiracLeft);
      int side = 0;
      if (rc >= 0) {
        rc = GuardedProcess(DiracOutRight, piece, DiracRight);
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
