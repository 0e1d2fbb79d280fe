#include "platform/audio/analysis/beat_level.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr long kReach = 2;
// A 3:2 neighbour must hit onsets this much stronger than the tracker's grid.
constexpr double kTripleMargin = 1.1;
// Offbeats at least this strong against the beats make the level twice as fast the
// beat. Measured on the evaluation set of bench/analysis: songs tracked at half their
// tempo have offbeats at 0.56 to 0.91 of their beats, songs tracked right mostly under
// 0.7 (with hi-hats on the eighths); 0.7 gains the most and loses the fewest.
constexpr double kFasterRatio = 0.7;

double PeakNear(const std::vector<double>& onsets, double at) {
  const long last = static_cast<long>(onsets.size()) - 1;
  const long centre = std::lrint(at);
  const long from = std::clamp(centre - kReach, 0L, last);
  const long to = std::clamp(centre + kReach, 0L, last);
  return *std::max_element(onsets.begin() + from, onsets.begin() + to + 1);
}

double MeanOnGrid(const std::vector<double>& onsets, double period, double phase, double to) {
  double sum = 0.0;
  long count = 0;
  for (double at = phase; at <= to; at += period, ++count) sum += PeakNear(onsets, at);
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

}  // namespace

GridStrength StrengthOfGrid(const std::vector<double>& onsets, double period, double from, double to) {
  GridStrength best;
  if (onsets.empty() || !(period > 0.0) || !(to > from)) return best;
  to = std::min(to, static_cast<double>(onsets.size() - 1));
  for (double phase = from; phase < from + period; phase += 1.0) {
    const double beats = MeanOnGrid(onsets, period, phase, to);
    if (beats > best.beats) best = {beats, MeanOnGrid(onsets, period, phase + period / 2.0, to)};
  }
  return best;
}

double ChooseBeatPeriod(const std::vector<double>& onsets, double period, double from, double to,
                        double minPeriod, double maxPeriod) {
  const auto within = [&](double p) { return p >= minPeriod && p <= maxPeriod; };
  double chosen = period;
  double strength = StrengthOfGrid(onsets, period, from, to).beats;
  for (double factor : {1.5, 2.0 / 3.0}) {
    const double candidate = period * factor;
    if (!within(candidate)) continue;
    const double s = StrengthOfGrid(onsets, candidate, from, to).beats;
    if (s > strength * kTripleMargin) chosen = candidate, strength = s;
  }
  const GridStrength level = StrengthOfGrid(onsets, chosen, from, to);
  if (level.offbeats > kFasterRatio * level.beats && within(chosen / 2.0)) return chosen / 2.0;
  return chosen;
}
