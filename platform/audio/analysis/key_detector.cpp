#include "platform/audio/analysis/key_detector.h"

#include <dsp/keydetection/GetKeyMode.h>
#include <maths/MathUtilities.h>

#include <algorithm>
#include <array>

#include "platform/audio/analysis/frame_feeder.h"
#include "platform/cpu/vector_state.h"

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

// The key profiles of the analyser (qm-dsp 1.7.1), three bins per semitone from C.
constexpr std::array<double, kBins> kMajorProfile = {
    0.0384, 0.0629, 0.0258, 0.0121, 0.0146, 0.0106, 0.0364, 0.0610, 0.0267, 0.0126, 0.0121, 0.0086,
    0.0364, 0.0623, 0.0279, 0.0275, 0.0414, 0.0186, 0.0173, 0.0248, 0.0145, 0.0364, 0.0631, 0.0262,
    0.0129, 0.0150, 0.0098, 0.0312, 0.0521, 0.0235, 0.0129, 0.0142, 0.0095, 0.0289, 0.0478, 0.0239};
constexpr std::array<double, kBins> kMinorProfile = {
    0.0375, 0.0682, 0.0299, 0.0119, 0.0138, 0.0093, 0.0296, 0.0543, 0.0257, 0.0292, 0.0519, 0.0246,
    0.0159, 0.0234, 0.0135, 0.0291, 0.0544, 0.0248, 0.0137, 0.0176, 0.0104, 0.0352, 0.0670, 0.0302,
    0.0222, 0.0349, 0.0164, 0.0174, 0.0297, 0.0166, 0.0222, 0.0401, 0.0202, 0.0175, 0.0270, 0.0146};

// One frame through the analyser's decimator and chromagram, averaged with the frames
// before it and correlated with each key profile at 36 shifts, as GetKeyMode::process
// does. That function rotates the profiles in static arrays shared by every instance,
// so two detectors running at once (the batch analysis runs one per thread) corrupt
// each other's keys; this rotates copies of its own. The correlations are the same to
// the bit.
//
// The analyser correlates the chroma with each profile at 36 shifts, three per
// semitone, shift 3k matching tonic k exactly in tune. Its own key decision rounds the
// shift up, so a song a third of a semitone sharp comes out a semitone high; this reads
// the correlations and gives each tonic the best of the three shifts centred on it.
class CentredKeyMode : public GetKeyMode {
 public:
  using GetKeyMode::GetKeyMode;

  void processFrame(const double* frame) {
    m_Decimator->process(frame, m_DecimatedBuffer);
    m_ChrPointer = m_Chroma->process(m_DecimatedBuffer);
    // The centre of each semitone on the middle one of its three bins.
    MathUtilities::circShift(m_ChrPointer, kBins, 1);
    std::copy(m_ChrPointer, m_ChrPointer + kBins, m_ChromaBuffer + m_bufferindex * kBins);
    if (m_bufferindex++ >= m_ChromaBuffersize - 1) m_bufferindex = 0;
    if (m_ChromaBufferFilling++ >= m_ChromaBuffersize) m_ChromaBufferFilling = m_ChromaBuffersize;
    for (unsigned int k = 0; k < kBins; ++k) {
      double sum = 0.0;
      for (unsigned int j = 0; j < m_ChromaBufferFilling; ++j) sum += m_ChromaBuffer[k + j * kBins];
      m_MeanHPCP[k] = sum / static_cast<double>(m_ChromaBufferFilling);
    }
    std::array<double, kBins> major = kMajorProfile, minor = kMinorProfile;
    for (unsigned int k = 0; k < kBins; ++k) {
      m_MajCorr[k] = krumCorr(m_MeanHPCP, major.data(), kBins);
      m_MinCorr[k] = krumCorr(m_MeanHPCP, minor.data(), kBins);
      MathUtilities::circShift(major.data(), kBins, 1);
      MathUtilities::circShift(minor.data(), kBins, 1);
    }
  }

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
    keyMode.processFrame(frame);
    ++votes[static_cast<std::size_t>(keyMode.bestKey())];
  }

  CentredKeyMode keyMode;
  FrameFeeder feeder;
  std::array<long, kKeys> votes{};
};

KeyDetector::KeyDetector(int sampleRate) : impl_(std::make_unique<Impl>(sampleRate)) {}

KeyDetector::~KeyDetector() = default;

void KeyDetector::process(const float* mono, std::size_t frames) {
  static const bool avx = tonalift::CpuHasAvx();
  tonalift::ClearUpperVectorState(avx);  // the caller may be Qt code
  impl_->feeder.push(mono, frames, [this](const double* frame) { impl_->addFrame(frame); });
}

MusicalKey KeyDetector::finish() {
  impl_->feeder.flush([this](const double* frame) { impl_->addFrame(frame); });
  const auto best = std::max_element(impl_->votes.begin(), impl_->votes.end());
  if (*best == 0) return {};
  const int index = static_cast<int>(best - impl_->votes.begin());
  return MusicalKey{index % 12, index >= 12};
}
