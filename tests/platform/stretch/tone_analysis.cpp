#include "tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonalift::test {

std::vector<float> makeVowel(double f0, double formantHz, std::size_t frames) {
  const double bandwidth = 120.0;
  const double r = std::exp(-std::numbers::pi * bandwidth / kRate);
  const double a1 = 2.0 * r * std::cos(kTwoPi * formantHz / kRate);
  const double a2 = -r * r;
  const int harmonics = int(8000.0 / f0);
  std::vector<float> out(frames);
  double y1 = 0.0, y2 = 0.0;
  double peak = 0.0;
  std::vector<double> raw(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    double x = 0.0;
    for (int k = 1; k <= harmonics; ++k) x += std::sin(kTwoPi * f0 * k * double(i) / kRate);
    const double y = x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    raw[i] = y;
    peak = std::max(peak, std::abs(y));
  }
  for (std::size_t i = 0; i < frames; ++i) out[i] = float(0.5 * raw[i] / peak);
  return out;
}

double envelopePeak(const std::vector<float>& signal, std::size_t start, std::size_t length, double f0,
                    double maxHz) {
  const int count = int(maxHz / f0);
  std::vector<double> level(count + 2, 0.0);
  int strongest = 1;
  for (int k = 1; k <= count; ++k) {
    level[k] = std::log(Magnitude(signal, start, length, f0 * k, kRate) + 1e-12);
    if (level[k] > level[strongest]) strongest = k;
  }
  if (strongest == 1 || strongest == count) return f0 * strongest;
  const double l = level[strongest - 1], c = level[strongest], r = level[strongest + 1];
  const double offset = 0.5 * (l - r) / (l - 2.0 * c + r);
  return f0 * (strongest + offset);
}

}  // namespace tonalift::test
