#include "platform/audio/analysis/peak_tuning.h"

#include <dsp/transforms/FFT.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Frames are zero-padded to this many times their length, which narrows the error of
// the parabolic fit on the Hann window's main lobe.
constexpr std::size_t kPadding = 2;
// Peaks more than this far (dB) below the frame's strongest are side lobes or noise.
constexpr double kPeakRangeDb = 30.0;

}  // namespace

PeakTuning::PeakTuning(double sampleRate, std::size_t frameSize, double lowHz, double highHz)
    : binHz_(sampleRate / static_cast<double>(frameSize * kPadding)),
      lowBin_(static_cast<std::size_t>(std::max(2.0, std::floor(lowHz / binHz_)))),
      highBin_(std::min(static_cast<std::size_t>(std::ceil(highHz / binHz_)), frameSize * kPadding / 2 - 2)),
      window_(frameSize),
      padded_(frameSize * kPadding, 0.0),
      magnitude_(frameSize * kPadding),
      fft_(std::make_unique<FFTReal>(static_cast<int>(frameSize * kPadding))) {
  for (std::size_t i = 0; i < frameSize; ++i)
    window_[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(frameSize));
}

PeakTuning::~PeakTuning() = default;

void PeakTuning::add(const double* frame) {
  for (std::size_t i = 0; i < window_.size(); ++i) padded_[i] = frame[i] * window_[i];
  fft_->forwardMagnitude(padded_.data(), magnitude_.data());
  double strongest = 0.0;
  for (std::size_t k = lowBin_; k <= highBin_; ++k) strongest = std::max(strongest, magnitude_[k]);
  if (!(strongest > 0.0)) return;
  const double floor = strongest * std::pow(10.0, -kPeakRangeDb / 20.0);
  for (std::size_t k = lowBin_; k <= highBin_; ++k) {
    const double* m = &magnitude_[k];
    if (!(m[0] > floor && m[0] > m[-1] && m[0] >= m[1] && m[0] > m[-2] && m[0] >= m[2])) continue;
    // The peak's true bin from a parabola through the log magnitudes around it.
    const double a = std::log(m[-1]), b = std::log(m[0]), c = std::log(m[1]);
    const double curvature = a - 2.0 * b + c;
    const double offset = curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0;
    const double hz = (static_cast<double>(k) + offset) * binHz_;
    // A semitone is a full turn. Each peak weighs by its magnitude: by power, the few
    // strongest would pull the mean towards their harmonics, some of which lie off
    // equal temperament (a third harmonic is 2 cents sharp).
    const double turn = 2.0 * std::numbers::pi * 12.0 * std::log2(hz / 440.0);
    along_ += m[0] * std::cos(turn);
    across_ += m[0] * std::sin(turn);
  }
}

double PeakTuning::cents() const {
  if (along_ == 0.0 && across_ == 0.0) return 0.0;
  return std::atan2(across_, along_) / (2.0 * std::numbers::pi) * 100.0;
}
