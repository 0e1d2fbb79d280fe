// Which metrical level of a tracked beat is the song's beat: the tracker's tempo,
// twice it, or 3:2 from it, chosen by where the onsets fall.
#pragma once

#include <vector>

// The onset function's strength at the points of a grid of `period` frames: at the
// best phase ("beats") and half-way between those points ("offbeats"), each the mean
// of the function's peaks (within two frames) over frames [from, to].
struct GridStrength {
  double beats = 0.0;
  double offbeats = 0.0;
};
GridStrength StrengthOfGrid(const std::vector<double>& onsets, double period, double from, double to);

// The beat period, in frames, among `period` (the tracker's), its 3:2 and 2:3
// neighbours and half and twice those, within [minPeriod, maxPeriod], over frames [from, to]
// of `onsets`. Between 3:2 neighbours the grid whose beats hit clearly stronger onsets
// wins; then the level twice as slow is taken when the grid has nothing between its
// beats and every other beat is clearly weaker, in `onsets` and in `kickOnsets` (the
// kick-drum register's onset function, frame by frame with `onsets`): the tracker
// followed the eighth notes of a slow song; else the level twice as fast when the grid's offbeats are nearly as
// strong as its beats (the tracker followed every other beat: kick and snare, or a
// half-time feel over a fast pulse).
double ChooseBeatPeriod(const std::vector<double>& onsets, const std::vector<double>& kickOnsets, double period,
                        double from, double to, double minPeriod, double maxPeriod);
