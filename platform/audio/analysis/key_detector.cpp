#include "platform/audio/analysis/key_detector.h"

#include <dsp/keydetection/GetKeyMode.h>

#include <algorithm>
#include <array>

#include "platform/audio/analysis/frame_feeder.h"

namespace {

constexpr float kTuningHz = 440.0f;
// Chroma frames averaged, and key decisions median-filtered, per decision.
constexpr double kAveragedFrames = 10.0;
constexpr double kMedianFrames = 10.0;

}  // namespace

struct KeyDetector::Impl {
  explicit Impl(int sampleRate)
      : keyMode(sampleRate, kTuningHz, kAveragedFrames, kMedianFrames),
        feeder(keyMode.getBlockSize(), keyMode.getHopSize()) {}

  // Counts one key decision; the analyser numbers keys 1-12 major and 13-24 minor,
  // tonic C first, 0 for none.
  void addFrame(const double* frame) {
    const int key = keyMode.process(const_cast<double*>(frame));
    if (key >= 1 && key <= 24) ++votes[static_cast<std::size_t>(key - 1)];
  }

  GetKeyMode keyMode;
  FrameFeeder feeder;
  std::array<long, 24> votes{};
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
