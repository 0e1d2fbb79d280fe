#include "platform/audio/analysis/beat_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

namespace {

// An interval belongs to a steady run while it stays this close to the typical
// interval. Beat times from a tracker are quantised to its hop (about 12 ms), which is
// 3.5 % of a beat at 180 BPM; the tolerance leaves room for that and a little jitter,
// while a skipped or doubled beat (50 % or 100 % off) always breaks the run.
constexpr double kSteadyTolerance = 0.12;

double Median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (values.size() % 2 != 0) return *middle;
  return (*middle + *std::max_element(values.begin(), middle)) / 2.0;
}

// The beat period over beats [first, last]: the interquartile mean of the mean interval
// over kWindowBeats beats, for a window starting at every beat. Windows across a place
// where the tracker slipped by a fraction of a beat fall outside the middle half, which
// a line fitted to the beat times does not allow for (a module at 187.5 BPM measured
// 186.95 so); the mean over many windows averages out the tracker's hop.
constexpr std::size_t kWindowBeats = 16;

double RobustPeriod(const std::vector<double>& times, std::size_t first, std::size_t last) {
  const std::size_t window = std::max<std::size_t>(1, std::min(kWindowBeats, (last - first) / 2));
  std::vector<double> periods;
  for (std::size_t i = first; i + window <= last; ++i)
    periods.push_back((times[i + window] - times[i]) / static_cast<double>(window));
  std::sort(periods.begin(), periods.end());
  const auto quarter = static_cast<std::ptrdiff_t>(periods.size() / 4);
  const double sum = std::accumulate(periods.begin() + quarter, periods.end() - quarter, 0.0);
  return sum / static_cast<double>(periods.size() - 2 * static_cast<std::size_t>(quarter));
}

// Narrows beats [first, last] to their longest stretch of one tempo. The local period,
// the mean interval over kLocalBeats beats (which averages out the tracker's hop), may
// drift within kTempoTolerance of its stretch's mean; a tempo change of a few percent
// that the steady run's wide tolerance lets through ends the stretch.
constexpr std::size_t kLocalBeats = 8;
constexpr double kTempoTolerance = 0.025;

void LongestSteadyTempo(const std::vector<double>& times, std::size_t& first, std::size_t& last) {
  if (last - first < 2 * kLocalBeats) return;
  std::size_t bestFirst = first, bestLast = first, stretchFirst = first;
  double sum = 0.0;
  long count = 0;
  for (std::size_t i = first; i + kLocalBeats <= last; ++i) {
    const double local = (times[i + kLocalBeats] - times[i]) / static_cast<double>(kLocalBeats);
    if (count > 0 && std::fabs(local - sum / count) > kTempoTolerance * sum / count) {
      stretchFirst = i;
      sum = 0.0;
      count = 0;
    }
    sum += local;
    ++count;
    if (i + kLocalBeats - stretchFirst > bestLast - bestFirst) {
      bestFirst = stretchFirst;
      bestLast = i + kLocalBeats;
    }
  }
  first = bestFirst;
  last = bestLast;
}

// A grid picked from four, each at its strongest phase, must stand out this much more
// than the tracked beats must: with the tracker's gate of 1.45, held tones, noise and
// shallow tremolo reach 1.51 at the pick, a pushed-kick groove at 186 BPM tracked at
// 2:3 of its beat 1.99 at its beat.
constexpr double kPickedGridMargin = 1.2;

}  // namespace

SteadyRun LongestSteadyRun(const std::vector<double>& beatTimes, int minRunBeats) {
  if (beatTimes.size() < 3 || static_cast<int>(beatTimes.size()) < minRunBeats) return {};
  std::vector<double> intervals(beatTimes.size() - 1);
  for (std::size_t i = 0; i + 1 < beatTimes.size(); ++i) intervals[i] = beatTimes[i + 1] - beatTimes[i];
  const double typical = Median(intervals);
  if (!(typical > 0.0)) return {};

  // Longest run of consecutive steady intervals; run [first, last] in beat indices.
  std::size_t bestFirst = 0, bestLast = 0, runFirst = 0;
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    if (std::fabs(intervals[i] - typical) > kSteadyTolerance * typical) {
      runFirst = i + 1;
      continue;
    }
    if (i + 1 - runFirst > bestLast - bestFirst) {
      bestFirst = runFirst;
      bestLast = i + 1;
    }
  }
  if (static_cast<int>(bestLast - bestFirst + 1) < minRunBeats || bestLast == bestFirst) return {};
  LongestSteadyTempo(beatTimes, bestFirst, bestLast);
  return {RobustPeriod(beatTimes, bestFirst, bestLast), beatTimes[bestFirst], beatTimes[bestLast]};
}

double FoldTempo(double bpm, double minBpm, double maxBpm) {
  if (!(bpm > 0.0) || !(minBpm > 0.0) || !(maxBpm >= minBpm)) return bpm;
  while (bpm < minBpm) bpm *= 2.0;
  while (bpm > maxBpm) bpm /= 2.0;
  if (bpm < minBpm && (minBpm - bpm) > (bpm * 2.0 - maxBpm)) bpm *= 2.0;  // range under an octave
  return bpm;
}

double PeakNear(const std::vector<double>& onsets, double at) {
  const long last = static_cast<long>(onsets.size()) - 1;
  const long centre = std::lrint(at);
  const long from = std::clamp(centre - kPeakReach, 0L, last);
  const long to = std::clamp(centre + kPeakReach, 0L, last);
  return *std::max_element(onsets.begin() + from, onsets.begin() + to + 1);
}

double BeatContrast(const std::vector<double>& onsets, const std::vector<double>& beatFrames) {
  if (onsets.empty() || beatFrames.size() < 2) return 0.0;
  std::vector<double> onBeats, between;
  for (std::size_t i = 0; i + 1 < beatFrames.size(); ++i) {
    const double beat = beatFrames[i], gap = beatFrames[i + 1] - beat;
    onBeats.push_back(PeakNear(onsets, beat));
    between.push_back(std::min(PeakNear(onsets, beat + gap / 4.0), PeakNear(onsets, beat + gap * 3.0 / 4.0)));
  }
  const double beats = Median(std::move(onBeats)), off = Median(std::move(between));
  if (!(beats > 0.0)) return 0.0;
  return off > 0.0 ? beats / off : std::numeric_limits<double>::infinity();
}

std::vector<double> BeatsAtPeriod(const std::vector<double>& trackedFrames, double trackedPeriod,
                                  double chosenPeriod, const std::vector<double>& onsets) {
  constexpr double kTolerance = 0.05;
  constexpr int kLargestDenominator = 4;
  // The chosen period as p/q tracked beats, the simplest fraction within the tolerance.
  const double ratio = chosenPeriod / trackedPeriod;
  int p = 0, q = 0;
  for (int d = 1; d <= kLargestDenominator && p == 0; ++d) {
    const long n = std::lrint(ratio * d);
    if (n > 0 && std::abs(ratio - double(n) / d) <= kTolerance * double(n) / d) p = int(n), q = d;
  }
  if (p == 0 || trackedFrames.size() < 2 || (p == 1 && q == 1)) return trackedFrames;
  // A beat at a fractional tracked index lies that far between its two tracked beats.
  const auto at = [&](double index) {
    const auto below = std::min(static_cast<std::size_t>(index), trackedFrames.size() - 2);
    const double share = index - double(below);
    return trackedFrames[below] + share * (trackedFrames[below + 1] - trackedFrames[below]);
  };
  const double step = double(p) / q, last = double(trackedFrames.size() - 1);
  const auto beatCount = [&](double phase) { return static_cast<int>(std::floor((last - phase) / step + 1e-9)) + 1; };
  // The grid repeats every p tracked beats; of its phases (steps of 1/q) the one whose
  // onsets are strongest on average holds the beats.
  double strongest = 0.0, best = -1.0;
  for (int m = 0; m < p; ++m) {
    const double phase = double(m) / q;
    const int count = beatCount(phase);
    double sum = 0.0;
    for (int j = 0; j < count; ++j) sum += PeakNear(onsets, at(phase + j * step));
    if (count > 0 && sum / count > best) best = sum / count, strongest = phase;
  }
  std::vector<double> beats;
  for (int j = 0; j < beatCount(strongest); ++j) beats.push_back(at(strongest + j * step));
  return beats;
}

std::vector<double> BeatsThatStandOut(const std::vector<double>& onsets, const std::vector<double>& trackedFrames,
                                      double trackedPeriod, double minContrast, double minPeriod, double maxPeriod) {
  if (BeatContrast(onsets, trackedFrames) >= minContrast) return trackedFrames;
  std::vector<double> best;
  if (!(trackedPeriod > 0.0)) return best;
  double bestContrast = minContrast * kPickedGridMargin;
  for (double ratio : {2.0 / 3.0, 1.5, 3.0 / 4.0, 4.0 / 3.0}) {
    const double period = trackedPeriod * ratio;
    if (period < minPeriod || period > maxPeriod) continue;
    std::vector<double> beats = BeatsAtPeriod(trackedFrames, trackedPeriod, period, onsets);
    const double contrast = BeatContrast(onsets, beats);
    if (contrast >= bestContrast) bestContrast = contrast, best = std::move(beats);
  }
  return best;
}
