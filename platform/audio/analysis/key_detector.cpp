#include "platform/audio/analysis/key_detector.h"

#include <dsp/keydetection/GetKeyMode.h>

#include <algorithm>
#include <array>

#include "platform/audio/analysis/frame_feeder.h"

namespace {

constexpr float kTuningHz = 440.0f;
// Chroma frames overlap by three quarters; each key decision correlates the mean of
// the last four (about 1.5 s, about one chord) with the key profiles, and the song's
// key is the one decided most often. Measured on synthesised songs in all 24 keys
// (bench/analysis), this names about 90 % of keys right, against about 50 % for the
// analyser's own output with its usual settings (ten frames averaged, then a median
// over key numbers, which mixes modes).
constexpr int kOverlap = 4;
constexpr double kAveragedFrames = 4.0;
constexpr double kNoMedian = 1.0;
constexpr int kKeys = 24;
constexpr int kBinsPerSemitone = 3;
constexpr int kBins = 12 * kBinsPerSemitone;
// Frames quieter than this (RMS, about -70 dBFS) carry no key.
constexpr double kSilentRms = 3e-4;

bool IsSilent(const double* frame, std::size_t length) {
  double energy = 0.0;
  for (std::size_t i = 0; i < length; ++i) energy += frame[i] * frame[i];
  return energy < kSilentRms * kSilentRms * static_cast<double>(length);
}

// The analyser correlates the chroma with each profile at 36 shifts, three per
// semitone, shift 3k matching tonic k exactly in tune. Its own key decision rounds the
// shift up, so a song a third of a semitone sharp comes out a semitone high; this reads
// the correlations and gives each tonic the best of the three shifts centred on it.
class CentredKeyMode : public GetKeyMode {
 public:
  using GetKeyMode::GetKeyMode;

  // Index of the best key of the last processed frame: 0-11 major, 12-23 minor.
  int bestKey() const {
    int best = 0;
    double bestCorrelation = -1e300;
    for (int tonic = 0; tonic < 12; ++tonic) {
      for (int offset = -1; offset <= 1; ++offset) {
        const int shift = (tonic * kBinsPerSemitone + offset + kBins) % kBins;
        if (m_MajCorr[shift] > bestCorrelation) bestCorrelation = m_MajCorr[shift], best = tonic;
        if (m_MinCorr[shift] > bestCorrelation) bestCorrelation = m_MinCorr[shift], best = 12 + tonic;
      }
    }
    return best;
  }
};

}  // namespace

struct KeyDetector::Impl {
  explicit Impl(int sampleRate)
      : keyMode(sampleRate, kTuningHz, kAveragedFrames, kNoMedian),
        feeder(keyMode.getBlockSize(), keyMode.getBlockSize() / kOverlap) {}

  // Counts the key of one frame; silent frames are skipped.
  void addFrame(const double* frame) {
    if (IsSilent(frame, keyMode.getBlockSize())) return;
    keyMode.process(const_cast<double*>(frame));
    ++votes[static_cast<std::size_t>(keyMode.bestKey())];
  }

  CentredKeyMode keyMode;
  FrameFeeder feeder;
  std::array<long, kKeys> votes{};
};

KeyDetector::KeyDetector(int sampleRate) : impl_(std::make_unique<Impl>(sampleRate)) {}

KeyDetector::~KeyDetector() = default;

void KeyDetector::process(const float* mono, std::size_t frames) {
  impl_->feeder.push(mono, frames, [this](const double* frame) { impl_->addFrame(frame); });
}

MusicalKey KeyDetector::finish() {
  impl_->feeder.flush([this](const double* frame) { impl_->addFrame(frame); });
  const auto best = std::max_element(impl_->votes.begin(), impl_->votes.end());
  if (*best == 0) return {};
  const int index = static_cast<int>(best - impl_->votes.begin());
  return MusicalKey{index % 12, index >= 12};
}
