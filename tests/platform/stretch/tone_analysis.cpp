#include "tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tonalift::test {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

std::vector<float> makeTones(const std::vector<double>& hz, double amplitude, std::size_t frames) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    double v = 0.0;
    for (double f : hz) v += amplitude * std::sin(kTwoPi * f * double(i) / kRate);
    out[i] = float(v);
  }
  return out;
}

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

double magnitudeAt(const std::vector<float>& signal, std::size_t start, std::size_t length, double hz) {
  // Rotating phasors for the analysed frequency and for the Hann window.
  const std::complex<double> step = std::polar(1.0, -kTwoPi * hz / kRate);
  const std::complex<double> windowStep = std::polar(1.0, kTwoPi / double(length));
  std::complex<double> phasor(1.0, 0.0), window(1.0, 0.0), sum(0.0, 0.0);
  for (std::size_t i = 0; i < length; ++i) {
    const double hann = 0.5 - 0.5 * window.real();
    sum += hann * double(signal[start + i]) * phasor;
    phasor *= step;
    window *= windowStep;
  }
  return std::abs(sum);
}

double peakFrequency(const std::vector<float>& signal, std::size_t start, std::size_t length, double lowHz,
                     double highHz) {
  // Coarse scan at a quarter of a bin, then golden-section search on the best cell.
  const double step = kRate / double(length) / 4.0;
  double best = lowHz;
  double bestMag = -1.0;
  for (double f = lowHz; f <= highHz; f += step) {
    const double m = magnitudeAt(signal, start, length, f);
    if (m > bestMag) {
      bestMag = m;
      best = f;
    }
  }
  double a = best - step, b = best + step;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = b - g * (b - a), d = a + g * (b - a);
  double mc = magnitudeAt(signal, start, length, c), md = magnitudeAt(signal, start, length, d);
  for (int i = 0; i < 40; ++i) {
    if (mc > md) {
      b = d;
      d = c;
      md = mc;
      c = b - g * (b - a);
      mc = magnitudeAt(signal, start, length, c);
    } else {
      a = c;
      c = d;
      mc = md;
      d = a + g * (b - a);
      md = magnitudeAt(signal, start, length, d);
    }
  }
  return (a + b) / 2.0;
}

double envelopePeak(const std::vector<float>& signal, std::size_t start, std::size_t length, double f0,
                    double maxHz) {
  const int count = int(maxHz / f0);
  std::vector<double> level(count + 2, 0.0);
  int strongest = 1;
  for (int k = 1; k <= count; ++k) {
    level[k] = std::log(magnitudeAt(signal, start, length, f0 * k) + 1e-12);
    if (level[k] > level[strongest]) strongest = k;
  }
  if (strongest == 1 || strongest == count) return f0 * strongest;
  const double l = level[strongest - 1], c = level[strongest], r = level[strongest + 1];
  const double offset = 0.5 * (l - r) / (l - 2.0 * c + r);
  return f0 * (strongest + offset);
}

double cents(double measuredHz, double expectedHz) { return 1200.0 * std::log2(measuredHz / expectedHz); }

float peakLevel(const std::vector<float>& signal, std::size_t start, std::size_t length) {
  float peak = 0.0f;
  for (std::size_t i = start; i < start + length && i < signal.size(); ++i) peak = std::max(peak, std::abs(signal[i]));
  return peak;
}

}  // namespace tonalift::test
