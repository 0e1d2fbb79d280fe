/*
 * Measures sound in plain sample vectors, in time through zero crossings and levels, and in
 * frequency through DFT sums taken at one frequency at a time. The zero-crossing readers share
 * RisingCrossings and turn the frames between crossings into Hz. PeakFrequency and HighShareDb
 * call Magnitude once for each frequency they try, so they cost many passes over the frames.
 * Magnitude indexes the frames as given, so its caller must keep the range within the signal.
 */
#include "support/measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

#include "support/signals.h"

namespace {

// One past the last frame of [first, first + count) that the signal holds.
std::size_t EndOf(const std::vector<float>& mono, std::size_t first, std::size_t count) {
  return std::min(mono.size(), first + count);
}

// Rising zero crossings of [first, end), placed between samples by linear interpolation.
std::vector<double> RisingCrossings(const std::vector<float>& mono, std::size_t first, std::size_t end) {
  std::vector<double> crossings;
  for (std::size_t i = first + 1; i < end; ++i) {
    const double a = mono[i - 1], b = mono[i];
    // Strictly below zero before and zero or above after, so a sample of exactly 0 counts once and
    // the divisor is never 0. With a = -0.25 at frame 9 and b = 0.75 at frame 10 the crossing lies
    // at 9.25.
    if (a < 0.0 && b >= 0.0) crossings.push_back(double(i - 1) + a / (a - b));
  }
  return crossings;
}

}  // namespace

std::vector<float> Channel(const std::vector<float>& interleaved, int channels, int channel) {
  std::vector<float> out;
  out.reserve(interleaved.size() / std::size_t(channels));
  for (std::size_t i = std::size_t(channel); i < interleaved.size(); i += std::size_t(channels))
    out.push_back(interleaved[i]);
  return out;
}

// An octave is 1200 cents: 880 Hz against 440 Hz gives 1200, 441 Hz against 440 Hz about 3.9.
double Cents(double measuredHz, double expectedHz) { return 1200.0 * std::log2(measuredHz / expectedHz); }

double SineFrequency(const std::vector<float>& mono, std::size_t first, std::size_t count, int rate) {
  const std::vector<double> crossings = RisingCrossings(mono, first, EndOf(mono, first, count));
  if (crossings.size() < 2) return 0.0;
  // n crossings bound n - 1 periods: 11 crossings over 1000 frames at 44100 Hz give 10 * 44100 /
  // 1000 = 441 Hz.
  return double(crossings.size() - 1) * rate / (crossings.back() - crossings.front());
}

double SineFrequencyBetweenGaps(const std::vector<float>& mono, std::size_t first, std::size_t count, int rate) {
  constexpr float kSilent = 1e-4f;
  const std::size_t end = EndOf(mono, first, count), shortest = std::size_t(rate / 1000);
  // The gaps, as [start, end) frames, and the crossings; a period counts when no gap
  // touches it (a gap's first zero after a falling half-wave reads as a crossing).
  std::vector<std::pair<double, double>> gaps;
  // Runs one step past the last frame, where the else branch closes a gap that reaches the end.
  for (std::size_t i = first, quiet = 0; i <= end; ++i) {
    if (i < end && std::fabs(mono[i]) < kSilent) {
      ++quiet;
    } else {
      if (quiet >= shortest) gaps.emplace_back(double(i - quiet), double(i));
      quiet = 0;
    }
  }
  const std::vector<double> crossings = RisingCrossings(mono, first, end);
  double periods = 0.0, span = 0.0;
  // Gaps and crossings both ascend, so one index that only moves forward finds the gap to test for
  // each period.
  std::size_t g = 0;
  for (std::size_t k = 1; k < crossings.size(); ++k) {
    // Widened by a frame each way, because a crossing is interpolated between frames while a gap's
    // edges are whole ones.
    const double from = crossings[k - 1] - 1.0, to = crossings[k] + 1.0;
    while (g < gaps.size() && gaps[g].second < from) ++g;
    if (g < gaps.size() && gaps[g].first <= to) continue;
    periods += 1.0;
    span += crossings[k] - crossings[k - 1];
  }
  return periods > 0.0 ? periods * rate / span : 0.0;
}

double MedianSineFrequency(const std::vector<float>& mono, int rate) {
  const std::vector<double> crossings = RisingCrossings(mono, 0, mono.size());
  if (crossings.size() < 3) return 0.0;
  std::vector<double> periods;
  for (std::size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
  // Puts the median in place without a full sort; of 4 periods it takes the third smallest.
  std::nth_element(periods.begin(), periods.begin() + std::ptrdiff_t(periods.size() / 2), periods.end());
  return rate / periods[periods.size() / 2];
}

double Magnitude(const std::vector<float>& mono, std::size_t first, std::size_t count, double hz, int rate) {
  // Rotating phasors for the analysed frequency and for the Hann window.
  const std::complex<double> step = std::polar(1.0, -kTwoPi * hz / rate);
  const std::complex<double> windowStep = std::polar(1.0, kTwoPi / double(count));
  std::complex<double> phasor(1.0, 0.0), window(1.0, 0.0), sum(0.0, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    // The window phasor turns once in `count` frames, so the weight rises from 0 at the first
    // frame to 1 in the middle and falls again.
    const double hann = 0.5 - 0.5 * window.real();
    sum += hann * double(mono[first + i]) * phasor;
    phasor *= step;
    window *= windowStep;
  }
  // Not normalised: a sine of amplitude A at `hz` gives about A * count / 4, so only readings over
  // the same `count` compare.
  return std::abs(sum);
}

double HighShareDb(const std::vector<float>& mono, std::size_t first, std::size_t count, double hz, int rate) {
  double high = 0.0, all = 0.0;
  // Bin 0 is left out, so a constant offset has no bin of its own in the total.
  for (std::size_t k = 1; k < count / 2; ++k) {
    const double binHz = double(k) * rate / double(count);
    const double m = Magnitude(mono, first, count, binHz, rate);
    all += m * m;
    if (binHz > hz) high += m * m;
  }
  // The floors keep the division and the logarithm defined when a sum is 0.
  return 10.0 * std::log10(std::max(high, 1e-30) / std::max(all, 1e-30));
}

float LargestStep(const std::vector<float>& mono, std::size_t first, std::size_t last) {
  float largest = 0.0f;
  for (std::size_t i = std::max<std::size_t>(1, first); i < std::min(last, mono.size()); ++i)
    largest = std::max(largest, std::fabs(mono[i] - mono[i - 1]));
  return largest;
}

double PeakFrequency(const std::vector<float>& mono, std::size_t first, std::size_t count, double lowHz,
                     double highHz, int rate) {
  // Clips the range to the signal; a `first` beyond the end gives 0 instead of wrapping below it.
  count = EndOf(mono, first, count) - std::min(first, mono.size());
  if (count < 2) return 0.0;
  const auto magnitude = [&](double hz) { return Magnitude(mono, first, count, hz, rate); };
  // Coarse scan at a quarter of a bin, then golden-section search on the best cell.
  const double step = double(rate) / double(count) / 4.0;
  double best = lowHz, bestMagnitude = -1.0;
  for (double f = lowHz; f <= highHz; f += step) {
    const double m = magnitude(f);
    if (m > bestMagnitude) bestMagnitude = m, best = f;
  }
  // The search assumes a single maximum between a and b, one scan step either side of the best
  // reading, so the result can lie up to a step outside [lowHz, highHz].
  double a = best - step, b = best + step;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = b - g * (b - a), d = a + g * (b - a);
  double mc = magnitude(c), md = magnitude(d);
  // Each round keeps about 0.618 of the interval and reuses one of the two readings, so it costs a
  // single Magnitude call. After 40 rounds about 4e-9 of the interval is left.
  for (int i = 0; i < 40; ++i) {
    if (mc > md) {
      b = d, d = c, md = mc;
      c = b - g * (b - a);
      mc = magnitude(c);
    } else {
      a = c, c = d, mc = md;
      d = a + g * (b - a);
      md = magnitude(d);
    }
  }
  return (a + b) / 2.0;
}

double ToneAmplitude(const std::vector<float>& mono, std::size_t first, std::size_t count, double hz, int rate) {
  const std::size_t end = EndOf(mono, first, count);
  if (end <= first) return 0.0;
  const double coefficient = 2 * std::cos(kTwoPi * hz / rate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = first; i < end; ++i) {
    const double s0 = mono[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared DFT magnitude from the last two states. A sine of amplitude A over n frames has
  // magnitude A * n / 2, hence the factor 2 / n below; rounding can leave a tiny negative power,
  // which is clamped before the root.
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / double(end - first);
}

double Rms(const std::vector<float>& mono, std::size_t first, std::size_t count) {
  const std::size_t end = EndOf(mono, first, count);
  if (end <= first) return 0.0;
  double sum = 0.0;
  for (std::size_t i = first; i < end; ++i) sum += double(mono[i]) * mono[i];
  return std::sqrt(sum / double(end - first));
}

float PeakLevel(const std::vector<float>& mono, std::size_t first, std::size_t count) {
  float peak = 0.0f;
  for (std::size_t i = first; i < EndOf(mono, first, count); ++i) peak = std::max(peak, std::abs(mono[i]));
  return peak;
}
