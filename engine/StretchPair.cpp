#include "engine/StretchPair.h"

#include <algorithm>

#include "engine/StretchCalls.h"
#include "engine/TL_AudioPlayer.h"

namespace {

constexpr long kScratchFrames = 100000;  // the largest read request served in one piece
constexpr long kOutFrames = 50000;       // 200,000 bytes per output buffer

}  // namespace

TStretchPair::~TStretchPair() { Close(); }

void TStretchPair::Close() {
  if (carrier_ != 0) BASS_StreamFree(carrier_);
  carrier_ = 0;
  carrierImage_.clear();
  GuardedDiracDestroy(instance_[0]);
  GuardedDiracDestroy(instance_[1]);
  for (auto& out : out_) std::vector<float>().swap(out);
  std::vector<float>().swap(scratch_);
  decode_[0] = decode_[1] = 0;
}

TStretchPair::OpenStatus TStretchPair::Open(HSTREAM left, HSTREAM right, float sampleRate,
                                            const TStretchSettings& settings, const PropertyError& onPropertyError) {
  Close();
  decode_[0] = left;
  decode_[1] = right;

  bool raised = false;
  const DiracReadProc reads[2] = {&TStretchPair::ReadLeft, &TStretchPair::ReadRight};
  // The second instance is made even when the first was refused.
  for (int side = 0; side < 2; ++side) {
    try {
      instance_[side] = DiracCreate(settings.Lambda, settings.Quality, 1, sampleRate, reads[side], this);
    } catch (...) {
      instance_[side] = nullptr;
      raised = true;
    }
  }
  if (instance_[0] == nullptr || instance_[1] == nullptr) {
    Close();
    return raised ? OpenStatus::InstanceRaised : OpenStatus::InstanceRefused;
  }

  const auto set = [&](DiracInstance* instance, long selector, double value, const char* name) {
    const long rc = GuardedDiracSetProperty(selector, value, instance);
    if (rc < 0 && onPropertyError) onPropertyError(name, rc);
  };
  for (DiracInstance* instance : instance_) {
    if (settings.Formant && settings.PitchFactor != 1.0)
      set(instance, kDiracPropertyFormantFactor, settings.FormantFactor, "kDiracPropertyFormantFactor");
    set(instance, kDiracPropertyPitchFactor, settings.PitchFactor, "kDiracPropertyPitchFactor");
    set(instance, kDiracPropertyTimeFactor, settings.TimeFactor, "kDiracPropertyTimeFactor");
  }

  out_[0].assign(kOutFrames, 0.0f);
  out_[1].assign(kOutFrames, 0.0f);
  scratch_.assign(2 * kScratchFrames, 0.0f);

  // Silence in a looping decode stream: it only paces the pulls, its content is overwritten.
  carrierImage_ = BuildCarrierImage(2, 44100, 16);
  carrier_ = BASS_StreamCreateFile(true, carrierImage_.constData(), 0, QWORD(carrierImage_.size()),
                                   BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_SAMPLE_LOOP);
  if (carrier_ == 0) {
    Close();
    return OpenStatus::CarrierFailed;
  }
  if (BASS_ChannelSetDSP(carrier_, &TStretchPair::Dsp, this, 10000) == 0) {
    Close();
    return OpenStatus::DspFailed;
  }
  return OpenStatus::Ok;
}

DWORD TStretchPair::Pull(float* block, DWORD bytes) {
  pullError_ = 0;
  pullErrorSide_ = 0;
  return BASS_ChannelGetData(carrier_, block, bytes);
}

long TStretchPair::ReadLeft(float** channels, long frames, void* user) {
  return static_cast<TStretchPair*>(user)->ReadSide(0, channels[0], frames);
}

long TStretchPair::ReadRight(float** channels, long frames, void* user) {
  return static_cast<TStretchPair*>(user)->ReadSide(1, channels[0], frames);
}

long TStretchPair::ReadSide(int side, float* out, long frames) {
  return ReadStereoSide(decode_[side], side, out, frames, scratch_.data(), kScratchFrames);
}

void TStretchPair::Dsp(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  try {
    static_cast<TStretchPair*>(user)->FillBlock(static_cast<float*>(buffer), length);
  } catch (...) {
  }
}

// The left instance runs before the right one on every piece, so both read procedures
// share one scratch buffer.
void TStretchPair::FillBlock(float* block, DWORD length) {
  long frames = long(length / 8);
  while (frames > 0) {
    const long piece = std::min(frames, kOutFrames);
    for (int side = 0; side < 2; ++side) {
      const long rc = GuardedDiracProcess(out_[side].data(), piece, instance_[side]);
      if (rc < 0) {
        pullError_ = rc;
        pullErrorSide_ = side + 1;
        return;  // the rest of the block stays as the carrier made it: silence
      }
    }
    for (long i = 0; i < piece; ++i) {
      block[2 * i] = out_[0][size_t(i)];
      block[2 * i + 1] = out_[1][size_t(i)];
    }
    block += 2 * piece;
    frames -= piece;
  }
}
