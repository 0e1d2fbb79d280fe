#include "platform/audio/analysis/beat_level.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/audio/analysis/beat_grid.h"

namespace {

// A 3:2 neighbour must hit onsets this much stronger than the tracker's grid.
constexpr double kTripleMargin = 1.1;
// The grid 4:3 as slow as the level chosen must rise this much higher above the onset
// function's mean to take its place. On the evaluation set of bench/analysis it did so for bossa novas whose
// clave (3 + 3 + 2 sixteenths) the tracker followed (1.28 and 1.39 times as strong),
// and reached 1.11 at most on songs shown at their tempo or an octave of it.
constexpr double kDottedMargin = 1.25;
// Offbeats at least this strong against the beats make the level twice as fast the
// beat. Measured on the evaluation set of bench/analysis: songs tracked at half their
// tempo have offbeats at 0.56 to 0.91 of their beats, songs tracked right mostly under
// 0.7 (with hi-hats on the eighths); 0.7 gains the most and loses the fewest.
constexpr double kFasterRatio = 0.7;
// A grid whose offbeats rise no more than this share of its beats' height above the
// onset function's mean has nothing between its beats: it is the song's fastest
// pulse. When every other beat of it is also clearly weaker (its half-speed grid's
// offbeats under kWeakerBeats of that grid's beats, by the same measure), in the
// whole onset function and in its kick-drum register alike, it is the subdivision of
// a beat twice as slow: the eighth notes of a slow song. A kick on every beat (a
// four-on-the-floor or rock groove with quiet hi-hats) keeps the grid.
constexpr double kEmptyOffbeats = 0.15;
constexpr double kWeakerBeats = 0.65;
constexpr double kWeakerKicks = 0.7;
// Every other beat of a grid is empty when it rises less than this share of the other
// beats' height above the onset function's mean. On the evaluation set of
// bench/analysis a tracker module at 160 BPM tracked at 2:3 of it measures -0.03, the
// other songs whose twice as slow grid lies below the range 0.3 or more; generated
// dembow grooves (snares off the beat) at 93 and 113 BPM 0.14 and 0.16.
constexpr double kEmptyAlternateBeats = 0.05;
// A grid whose quarter points both rise at least this share of its beats' height above
// the onset function's mean is divided in four even pulses: its beats are every other
// beat of an eighth-note groove, and the beat is twice as fast. Measured on the
// evaluation set of bench/analysis: syncopated grooves (dembow, clave) and a tracker
// module at 140 to 186 BPM tracked at half their tempo 0.18 to 0.34; songs tracked right
// whose twice as fast tempo lies within the range 0.09 at most (sixteenth-note hi-hats).
constexpr double kQuarterRise = 0.15;
// The kick register holds a beat when its onsets on the grid's beats reach this many
// times its mean; without one (songs with no kick drum) its alternation tells nothing.
constexpr double kKickBeat = 4.5;
// Kick and snare taking turns at least this clearly on the half beats make the level
// twice as fast the beat. Measured on the evaluation set of bench/analysis: songs at
// 170 to 196 BPM tracked at half their tempo (drum'n'bass, fast backbeats) measure
// 0.36 to 0.48 there; songs tracked right whose twice as fast tempo lies within the
// default range 0.17 at most.
constexpr double kHalfBeatBackbeat = 0.3;

// How high `offbeats` rise above `mean` against `beats`.
double RiseShare(double offbeats, double beats, double mean) {
  return beats > mean ? (offbeats - mean) / (beats - mean) : 1.0;
}

double MeanOnGrid(const std::vector<double>& onsets, double period, double phase, double to) {
  double sum = 0.0;
  long count = 0;
  for (double at = phase; at <= to; at += period, ++count) sum += PeakNear(onsets, at);
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// The onset function's mean over frames [from, to].
double MeanOf(const std::vector<double>& onsets, double from, double to) {
  const long last = static_cast<long>(onsets.size()) - 1;
  const long first = std::clamp(std::lrint(from), 0L, last);
  const long end = std::clamp(std::lrint(to), first, last);
  double sum = 0.0;
  for (long i = first; i <= end; ++i) sum += onsets[static_cast<std::size_t>(i)];
  return sum / static_cast<double>(end - first + 1);
}

// The mean of `onsets` on the grid of `period` frames at every phase from `from` on,
// a frame apart, over one period.
std::vector<double> MeansOnGridPhases(const std::vector<double>& onsets, double period, double from, double to) {
  std::vector<double> means;
  for (double phase = from; phase < from + period; phase += 1.0) means.push_back(MeanOnGrid(onsets, period, phase, to));
  return means;
}

// BackbeatStrength for one register of the snare.
double Backbeat(const std::vector<double>& kick, const std::vector<double>& snare, double period, double from,
                double to) {
  const std::vector<double> kicks = MeansOnGridPhases(kick, period * 2.0, from, to);
  const std::vector<double> snares = MeansOnGridPhases(snare, period * 2.0, from, to);
  const double kickRise = *std::max_element(kicks.begin(), kicks.end()) - MeanOf(kick, from, to);
  const double snareRise = *std::max_element(snares.begin(), snares.end()) - MeanOf(snare, from, to);
  if (!(kickRise > 0.0) || !(snareRise > 0.0)) return 0.0;
  const std::size_t phases = kicks.size(), beat = static_cast<std::size_t>(std::lrint(period));
  double best = -1.0;
  for (std::size_t one = 0; one < phases; ++one) {
    const std::size_t next = (one + beat) % phases;
    best = std::max(best, std::min((kicks[one] - kicks[next]) / kickRise, (snares[next] - snares[one]) / snareRise));
  }
  return best;
}

}  // namespace

double BackbeatStrength(const DrumOnsets& drums, double period, double from, double to) {
  if (drums.kick.empty() || !(period >= 1.0) || !(to > from)) return 0.0;
  to = std::min(to, static_cast<double>(drums.kick.size() - 1));
  return std::min(Backbeat(drums.kick, drums.snareBody, period, from, to),
                  Backbeat(drums.kick, drums.snareSnap, period, from, to));
}

namespace {

// The phase (from `from` on, a frame apart, over one period) at which the grid of
// `period` frames hits the strongest onsets, and their mean there; `to` within `onsets`.
struct Phase {
  double at = 0.0;
  double beats = 0.0;
};
Phase StrongestPhase(const std::vector<double>& onsets, double period, double from, double to) {
  Phase best{from, 0.0};
  for (double phase = from; phase < from + period; phase += 1.0) {
    const double beats = MeanOnGrid(onsets, period, phase, to);
    if (beats > best.beats) best = {phase, beats};
  }
  return best;
}

}  // namespace

GridStrength StrengthOfGrid(const std::vector<double>& onsets, double period, double from, double to) {
  if (onsets.empty() || !(period > 0.0) || !(to > from)) return {};
  to = std::min(to, static_cast<double>(onsets.size() - 1));
  const Phase best = StrongestPhase(onsets, period, from, to);
  if (!(best.beats > 0.0)) return {};
  return {best.beats, MeanOnGrid(onsets, period, best.at + period / 2.0, to)};
}

namespace {

// The strength of every other beat of the grid of `period` frames at its strongest
// phase: the stronger half of its beats ("beats") and the other half ("offbeats").
GridStrength AlternateBeats(const std::vector<double>& onsets, double period, double from, double to) {
  if (onsets.empty() || !(period > 0.0) || !(to > from)) return {};
  to = std::min(to, static_cast<double>(onsets.size() - 1));
  const double phase = StrongestPhase(onsets, period, from, to).at;
  const double one = MeanOnGrid(onsets, period * 2.0, phase, to);
  const double other = MeanOnGrid(onsets, period * 2.0, phase + period, to);
  return {std::max(one, other), std::min(one, other)};
}

// How high the weaker of the two quarter points of the grid of `period` frames, at its
// strongest phase, rises above the onset function's mean against the grid's beats; 0
// when the grid is so fast that its quarter points lie within a peak's reach of its
// third points (1/12 of the period apart), where four pulses and three look alike.
double QuarterPointRise(const std::vector<double>& onsets, double period, double from, double to) {
  if (period / 12.0 <= kPeakReach + 0.5) return 0.0;
  to = std::min(to, static_cast<double>(onsets.size() - 1));
  const Phase best = StrongestPhase(onsets, period, from, to);
  const double quarters = std::min(MeanOnGrid(onsets, period, best.at + period / 4.0, to),
                                   MeanOnGrid(onsets, period, best.at + period * 3.0 / 4.0, to));
  return RiseShare(quarters, best.beats, MeanOf(onsets, from, to));
}

// ChooseBeatPeriod before the step to 4:3.
double ChooseLevel(const std::vector<double>& onsets, const DrumOnsets& drums, double period, double from, double to,
                   const std::function<bool(double)>& within) {
  double chosen = period;
  double strength = StrengthOfGrid(onsets, period, from, to).beats;
  for (double factor : {1.5, 2.0 / 3.0}) {
    const double candidate = period * factor;
    if (!within(candidate)) continue;
    const double s = StrengthOfGrid(onsets, candidate, from, to).beats;
    if (s > strength * kTripleMargin) chosen = candidate, strength = s;
  }
  const auto riseShare = [&](const std::vector<double>& function, const GridStrength& grid) {
    return RiseShare(grid.offbeats, grid.beats, MeanOf(function, from, to));
  };
  // A level every other beat of which is empty is not the song's pulse: its onsets
  // repeat every two of its beats. When that cycle is slower than any beat, the pulse is
  // its thirds (the 3:2 faster neighbour), the one even division of it that keeps clear
  // of the empty beat.
  if (!within(chosen * 2.0) && within(chosen * 2.0 / 3.0) &&
      riseShare(onsets, AlternateBeats(onsets, chosen, from, to)) < kEmptyAlternateBeats)
    chosen *= 2.0 / 3.0;
  const GridStrength level = StrengthOfGrid(onsets, chosen, from, to);
  if (within(chosen * 2.0)) {
    const GridStrength kicks = StrengthOfGrid(drums.kick, chosen * 2.0, from, to);
    if (riseShare(onsets, level) < kEmptyOffbeats &&
        riseShare(onsets, StrengthOfGrid(onsets, chosen * 2.0, from, to)) < kWeakerBeats &&
        kicks.beats > kKickBeat * MeanOf(drums.kick, from, to) && riseShare(drums.kick, kicks) < kWeakerKicks)
      return chosen * 2.0;
  }
  if (within(chosen / 2.0) && (level.offbeats > kFasterRatio * level.beats ||
                               BackbeatStrength(drums, chosen / 2.0, from, to) >= kHalfBeatBackbeat ||
                               QuarterPointRise(onsets, chosen, from, to) >= kQuarterRise))
    return chosen / 2.0;
  return chosen;
}

}  // namespace

double ChooseBeatPeriod(const std::vector<double>& onsets, const DrumOnsets& drums, double period, double from,
                        double to, double minPeriod, double maxPeriod) {
  const auto within = [&](double p) { return p >= minPeriod && p <= maxPeriod; };
  const double level = ChooseLevel(onsets, drums, period, from, to, within);
  const double dotted = level * 4.0 / 3.0;
  if (!within(dotted)) return level;
  const double mean = MeanOf(onsets, from, to);
  const double dottedRise = StrengthOfGrid(onsets, dotted, from, to).beats - mean;
  return dottedRise > kDottedMargin * (StrengthOfGrid(onsets, level, from, to).beats - mean) ? dotted : level;
}
