// A sine tone made by code, the fixture with the best-known answer for pitch, gaps and
// length checks.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

// Interleaved samples of a sine, the same on every channel.
inline std::vector<float> Sine(double hz, double seconds, int rate, int channels, float amplitude = 0.5f) {
  const std::size_t frames = std::size_t(std::llrint(seconds * rate));
  std::vector<float> out(frames * std::size_t(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    const float v = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
    for (int c = 0; c < channels; ++c) out[i * std::size_t(channels) + std::size_t(c)] = v;
  }
  return out;
}
