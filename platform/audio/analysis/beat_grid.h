// Tempo of a beat sequence: the typical beat interval over the longest run of evenly
// spaced beats.
#pragma once

#include <vector>

// The beat period over the longest steady run of beats, and the run's first and last
// beat, in seconds; period negative when there is none.
struct SteadyRun {
  double period = -1.0;
  double first = 0.0;
  double last = 0.0;
};

// beatTimes in seconds, ascending. The run is the longest one of at least
// `minRunBeats` evenly spaced beats, narrowed to its longest stretch of one tempo.
SteadyRun LongestSteadyRun(const std::vector<double>& beatTimes, int minRunBeats);

// Doubles or halves `bpm` until it lies within [minBpm, maxBpm] (when the range
// spans less than an octave, the value nearest to the range is kept).
double FoldTempo(double bpm, double minBpm, double maxBpm);

// How far from a frame PeakNear looks, in frames.
constexpr long kPeakReach = 2;

// The onset function's largest value within kPeakReach frames of frame `at` (a tracked beat
// lands on its onset's peak give or take the tracker's smoothing). `onsets` not empty.
double PeakNear(const std::vector<double>& onsets, double at);

// How strongly the onsets fall on the beats: the median of the onset function's peaks
// at the beats (within two frames) over the median of its peaks a quarter and three
// quarters of the way to the next beat, the smaller of the two each time (a song's
// eighth notes fall half-way, its sixteenths are weaker than its beats). beatFrames
// index `onsets`. About 1 for a signal without a beat; 0 when there is no onset
// energy at the beats.
double BeatContrast(const std::vector<double>& onsets, const std::vector<double>& beatFrames);

// The tracked beats when their onsets stand out (BeatContrast at least `minContrast`);
// else the grid 3:2, 2:3, 4:3 or 3:4 of them (BeatsAtPeriod) whose onsets stand out the
// most, if they do clearly (a margin above `minContrast`) and its period lies within
// [minPeriod, maxPeriod]; else none. A
// tracker can lock to a grid of dotted notes in a syncopated groove, whose points drift
// through the bar and land on weak onsets as often as on strong ones, while the song's
// beat stands out at a simple ratio of it. Frames and periods in onset-function frames.
std::vector<double> BeatsThatStandOut(const std::vector<double>& onsets, const std::vector<double>& trackedFrames,
                                      double trackedPeriod, double minContrast, double minPeriod, double maxPeriod);

// The tracked beats at the metrical level chosen for the tempo. The chosen period is
// taken as a simple fraction p/q of the tracked one (q up to 4, within 5 %): the beats
// lie every p/q tracked beats, between two tracked beats in proportion, on the phase
// whose onsets are strongest (every k-th beat for a whole multiple k, the tracked
// beats with the beats between them added evenly for 1/k, and the 3:2 and 4:3 grids
// the same way); the tracked beats when no such fraction is near. Frames and periods
// in onset-function frames; `onsets` not empty.
std::vector<double> BeatsAtPeriod(const std::vector<double>& trackedFrames, double trackedPeriod,
                                  double chosenPeriod, const std::vector<double>& onsets);
