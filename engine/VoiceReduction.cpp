#include "engine/VoiceReduction.h"

#include <algorithm>
#include <cmath>

namespace {

// A Butterworth section; two in a row make a Linkwitz-Riley crossover of fourth
// order, whose low and high halves add up to the all-pass of the same corner and Q.
constexpr double kButterworthQ = M_SQRT1_2;
// Turned on, the filters first run this long unheard, so that the fade starts from
// their steady state and not from their start-up transient (the 150 Hz sections
// settle within a few milliseconds).
constexpr double kWarmUpSeconds = 0.025;

}  // namespace

void TVoiceReduction::Reset(double rate, bool on) {
  using Kind = TBiquad::Kind;
  for (int i = 0; i < 2; ++i) {
    bandHighPass_[i] = TBiquad(Kind::HighPass, kLowCornerHz, kButterworthQ, rate);
    bandLowPass_[i] = TBiquad(Kind::LowPass, kHighCornerHz, kButterworthQ, rate);
    lowAllPass_[i] = TBiquad(Kind::AllPass, kLowCornerHz, kButterworthQ, rate);
    highAllPass_[i] = TBiquad(Kind::AllPass, kHighCornerHz, kButterworthQ, rate);
  }
  wanted_.store(on, std::memory_order_relaxed);
  gain_ = on ? 1.0 : 0.0;
  gainStep_ = 1.0 / std::max(1.0, kFadeSeconds * rate);
  warmUpFrames_ = std::lround(kWarmUpSeconds * rate);
  warmUpLeft_ = 0;
  filtering_ = on;
  ClearFilters();
}

void TVoiceReduction::ClearFilters() {
  for (TBiquad* filters : {bandHighPass_, bandLowPass_, lowAllPass_, highAllPass_}) {
    filters[0].Clear();
    filters[1].Clear();
  }
}

void TVoiceReduction::Apply(float* samples, long frames) {
  const double target = wanted_.load(std::memory_order_relaxed) ? 1.0 : 0.0;
  if (target == 0.0 && gain_ == 0.0) {
    filtering_ = false;  // off: the output passes untouched and the filters rest
    return;
  }
  if (!filtering_) {
    ClearFilters();
    warmUpLeft_ = warmUpFrames_;
    filtering_ = true;
  }
  for (long f = 0; f < frames; ++f) {
    float* frame = samples + 2 * f;
    const double left = frame[0], right = frame[1];
    double band = 0.5 * (left + right);
    for (TBiquad* section : {&bandHighPass_[0], &bandHighPass_[1], &bandLowPass_[0], &bandLowPass_[1]}) band = section->Run(band);
    const double reducedLeft = highAllPass_[0].Run(lowAllPass_[0].Run(left)) - band;
    const double reducedRight = highAllPass_[1].Run(lowAllPass_[1].Run(right)) - band;
    if (warmUpLeft_ > 0) {
      --warmUpLeft_;
      continue;
    }
    gain_ = gain_ < target ? std::min(target, gain_ + gainStep_) : std::max(target, gain_ - gainStep_);
    frame[0] = float(left + gain_ * (reducedLeft - left));
    frame[1] = float(right + gain_ * (reducedRight - right));
  }
}

void TVoiceReduction::Dsp(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  // Runs on the playback thread: no allocation, no lock, no window.
  static_cast<TVoiceReduction*>(user)->Apply(static_cast<float*>(buffer), long(length / (2 * sizeof(float))));
}
