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

// Onset functions of the drums' registers, frame by frame with the whole onset function.
struct DrumOnsets {
  std::vector<double> kick;       // the kick drum's register
  std::vector<double> snareBody;  // the snare's body, above the kick
  std::vector<double> snareSnap;  // the snare's attack (open hi-hats sound here too)
};

// How clearly kick and snare take turns on the beats of a grid of `period` frames
// (a backbeat): at the best phase of the grid twice as slow, the smaller of the kick's
// lead on one beat over the next and the snare's lead on the next over the one, each
// as a share of its register's strongest rise on that grid; the snare must show in its
// body and in its attack alike. Near 0 when they do not take turns; at most 1.
double BackbeatStrength(const DrumOnsets& drums, double period, double from, double to);

// The beat period, in frames, among `period` (the tracker's), its 3:2 and 2:3
// neighbours and half and twice those, within [minPeriod, maxPeriod], over frames
// [from, to] of `onsets`. Between 3:2 neighbours the grid whose beats hit clearly
// stronger onsets wins, and a grid every other beat of which is empty gives way to its
// faster 3:2 neighbour when the grid twice as slow lies outside the range; then the
// level twice as slow is taken when the grid has nothing between its beats and every
// other beat is clearly weaker, in `onsets` and in the kick's register: the tracker
// followed the eighth notes of a slow song; else the level twice as fast when the
// grid's offbeats are nearly as strong as its beats, when kick and snare take turns
// on its half beats, or when both its quarter points rise clearly above the mean (the
// tracker followed every other beat: a half-time feel over a fast pulse, a fast
// backbeat, or the eighth notes of a fast syncopated groove).
double ChooseBeatPeriod(const std::vector<double>& onsets, const DrumOnsets& drums, double period, double from,
                        double to, double minPeriod, double maxPeriod);
