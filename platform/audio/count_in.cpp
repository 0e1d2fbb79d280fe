/*
 * Renders a whole count-in into one stereo buffer, silent except for a decaying sine at the start
 * of each beat, written identically to both sides.
 */
#include "platform/audio/count_in.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonalift::audio {
namespace {

constexpr double kAccentHz = 1760.0, kBeatHz = 880.0;
constexpr double kAccentGain = 0.6, kBeatGain = 0.35;
constexpr double kDecaySeconds = 0.008;  // the click's envelope falls by e in this time
constexpr double kClickSeconds = 0.05;

}  // namespace

std::int64_t outputFrames(double seconds, int rate) {
  return seconds < 0 ? -1 : std::llround(seconds * rate);
}

std::vector<float> countInClicks(int beats, double beatSeconds, int rate) {
  const std::int64_t frames = outputFrames(beats * beatSeconds, rate);
  std::vector<float> clicks(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)) * 2, 0.0f);
  const auto clickFrames = static_cast<std::int64_t>(kClickSeconds * rate);
  for (int beat = 0; beat < beats; ++beat) {
    const bool accent = beat % 4 == 0;
    const double hz = accent ? kAccentHz : kBeatHz, gain = accent ? kAccentGain : kBeatGain;
    // Rounded from the beat's index rather than by adding up rounded steps, so errors do not build
    // up: at 0.33335 s and 44100 Hz beat 3 starts at 44102, not 3 x 14701 = 44103.
    const std::int64_t start = outputFrames(beat * beatSeconds, rate);
    // Keeps the last click inside the buffer when a beat is shorter than a click.
    const std::int64_t end = std::min(frames, start + clickFrames);
    for (std::int64_t f = start; f < end; ++f) {
      const double t = static_cast<double>(f - start) / rate;
      const auto v = static_cast<float>(gain * std::exp(-t / kDecaySeconds) * std::sin(2 * std::numbers::pi * hz * t));
      clicks[static_cast<std::size_t>(f) * 2] = v;
      clicks[static_cast<std::size_t>(f) * 2 + 1] = v;
    }
  }
  return clicks;
}

}  // namespace tonalift::audio
