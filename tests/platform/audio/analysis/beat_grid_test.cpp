#include "platform/audio/analysis/beat_grid.h"

#include <gtest/gtest.h>

#include "platform/audio/analysis/beat_level.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Beats of `bpm`, each time rounded down to a 512-sample hop at 44100 Hz, as a
// tracker reports them.
std::vector<double> QuantisedBeats(double bpm, int count, double start = 0.3) {
  const double hop = 512.0 / 44100.0;
  std::vector<double> beats;
  for (int i = 0; i < count; ++i) beats.push_back(std::floor((start + i * 60.0 / bpm) / hop) * hop);
  return beats;
}

}  // namespace

TEST(BeatGrid, RecoversTheTempoDespiteHopQuantisation) {
  for (double bpm : {70.0, 97.5, 123.4, 180.0}) {
    const double period = LongestSteadyRun(QuantisedBeats(bpm, 60), 8).period;
    EXPECT_NEAR(60.0 / period, bpm, 0.05) << bpm;
  }
}

TEST(BeatGrid, UsesTheLongestSteadyRunAndIgnoresAStumble) {
  // 20 beats at 100 BPM, a lost beat, then 40 beats at 100 BPM again on a shifted phase,
  // then a few fast beats.
  std::vector<double> beats = QuantisedBeats(100.0, 20);
  for (double t : QuantisedBeats(100.0, 40, beats.back() + 0.9)) beats.push_back(t);
  for (double t : QuantisedBeats(150.0, 6, beats.back() + 0.4)) beats.push_back(t);
  EXPECT_NEAR(60.0 / LongestSteadyRun(beats, 8).period, 100.0, 0.1);
}

TEST(BeatGrid, ATrackerThatSlipsAQuarterBeatBehindDoesNotBendTheTempo) {
  // 150 beats at 187.5 BPM; from beat 30 on the tracker falls behind by a quarter of a
  // beat over 16 beats (1.6 % slower, within a steady stretch) and stays behind.
  const double hop = 512.0 / 44100.0, period = 60.0 / 187.5;
  std::vector<double> beats;
  for (int i = 0; i < 150; ++i) {
    const double lag = 0.25 * period * std::clamp((i - 30) / 16.0, 0.0, 1.0);
    beats.push_back(std::floor((0.3 + i * period + lag) / hop) * hop);
  }
  EXPECT_NEAR(60.0 / LongestSteadyRun(beats, 8).period, 187.5, 0.1);
}

TEST(BeatGrid, NoSteadyRunGivesNoPeriod) {
  EXPECT_LT(LongestSteadyRun({0.0, 0.5, 1.0}, 8).period, 0.0);
  std::vector<double> erratic;
  double t = 0.0;
  for (int i = 0; i < 30; ++i) erratic.push_back(t += (i % 3 == 0 ? 0.3 : i % 3 == 1 ? 0.55 : 0.8));
  EXPECT_LT(LongestSteadyRun(erratic, 8).period, 0.0);
}

TEST(BeatGrid, FoldsOctaveErrorsIntoTheRange) {
  EXPECT_DOUBLE_EQ(FoldTempo(70.0, 90.0, 180.0), 140.0);
  EXPECT_DOUBLE_EQ(FoldTempo(200.0, 60.0, 180.0), 100.0);
  EXPECT_DOUBLE_EQ(FoldTempo(120.0, 60.0, 180.0), 120.0);
  EXPECT_DOUBLE_EQ(FoldTempo(45.0, 100.0, 150.0), 90.0);  // range under an octave: nearest
}

TEST(BeatGrid, ContrastSeparatesOnsetsOnTheBeatFromOnsetsEverywhere) {
  std::vector<double> onsets(1000, 0.1), beats;
  for (int i = 10; i < 1000; i += 40) {
    onsets[static_cast<std::size_t>(i)] = 2.0;
    onsets[static_cast<std::size_t>(i + 20)] = 1.0;  // eighth notes half-way
    beats.push_back(i);
  }
  EXPECT_NEAR(BeatContrast(onsets, beats), 20.0, 1e-9);
  std::vector<double> everywhere(1000);
  for (std::size_t i = 0; i < everywhere.size(); ++i) everywhere[i] = i % 10 == 0 ? 2.0 : 0.1;
  EXPECT_NEAR(BeatContrast(everywhere, beats), 1.0, 1e-9);
  EXPECT_EQ(BeatContrast(std::vector<double>(1000, 0.0), beats), 0.0);
}

TEST(BeatGrid, BeatsFollowTheTempoChosenOverTheTrackedOne) {
  // Beats tracked every 10 frames; the onsets are strong on every other one, from frame 10.
  std::vector<double> tracked, onsets(130, 0.1);
  for (int i = 0; i <= 12; ++i) tracked.push_back(i * 10.0);
  for (int i = 1; i <= 12; i += 2) onsets[static_cast<std::size_t>(i * 10)] = 1.0;
  struct Case {
    double chosenPeriod;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {10.0, tracked},
      {20.0, {10, 30, 50, 70, 90, 110}},  // the strong phase, not the first beat's
      {5.0, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100, 105, 110, 115, 120}},
      {10.4, tracked},  // within 5 % of the tracked period
  };
  for (const Case& c : cases) EXPECT_EQ(BeatsAtPeriod(tracked, 10.0, c.chosenPeriod, onsets), c.expected) << c.chosenPeriod;
  // 3:2 and 4:3: a beat every 1.5 (or 4/3) tracked beats, between them in proportion,
  // on the phase the onsets mark.
  std::vector<double> threeTwo(130, 0.1);
  for (int frame = 10; frame < 130; frame += 15) threeTwo[static_cast<std::size_t>(frame)] = 1.0;
  EXPECT_EQ(BeatsAtPeriod(tracked, 10.0, 15.0, threeTwo), (std::vector<double>{10, 25, 40, 55, 70, 85, 100, 115}));
  const std::vector<double> fourThree = BeatsAtPeriod(tracked, 10.0, 40.0 / 3.0, onsets);
  ASSERT_GE(fourThree.size(), 2u);
  EXPECT_NEAR(fourThree[1] - fourThree[0], 40.0 / 3.0, 1e-9);
}

TEST(BeatGrid, ATrackerLockedToDottedBeatsGivesWayToTheBeatThatStandsOut) {
  // A pushed-kick groove, sixteenths 4 frames apart (beats of 16): kick on 0, 3, 6 and
  // 10, snare on 4 and 12, hi-hats on the eighths, open ones on 6 and 14, over a floor.
  // The tracker took its dotted beats (24 frames), whose points drift through the bar.
  const auto groove = [](bool flat) {
    std::vector<double> onsets(1920, 0.1);
    for (std::size_t frame = 0; frame < onsets.size(); frame += 4) {
      const std::size_t sixteenth = frame / 4 % 16;
      double& at = onsets[frame];
      if (sixteenth % 2 == 0) at = 0.3;
      if (sixteenth == 6 || sixteenth == 14) at = 0.7;
      if (sixteenth == 0 || sixteenth == 3 || sixteenth == 6 || sixteenth == 10 || sixteenth == 4 || sixteenth == 12)
        at = 1.0;
      if (flat) at = 1.0;  // an onset on every sixteenth: no beat stands out
    }
    return onsets;
  };
  std::vector<double> dotted;
  for (double frame = 0.0; frame < 1900.0; frame += 24.0) dotted.push_back(frame);
  ASSERT_LT(BeatContrast(groove(false), dotted), 1.45);

  const std::vector<double> beats = BeatsThatStandOut(groove(false), dotted, 24.0, 1.45, 10.0, 40.0);
  ASSERT_GE(beats.size(), 2u);
  EXPECT_EQ(beats[0], 0.0);
  EXPECT_NEAR(beats[1] - beats[0], 16.0, 1e-9);
  EXPECT_GE(BeatContrast(groove(false), beats), 1.45);

  EXPECT_TRUE(BeatsThatStandOut(groove(true), dotted, 24.0, 1.45, 10.0, 40.0).empty()) << "no beat";
  EXPECT_TRUE(BeatsThatStandOut(groove(false), dotted, 24.0, 1.45, 25.0, 30.0).empty()) << "no grid within the range";
  std::vector<double> onTheBeat;
  for (double frame = 0.0; frame < 1900.0; frame += 16.0) onTheBeat.push_back(frame);
  EXPECT_EQ(BeatsThatStandOut(groove(false), onTheBeat, 16.0, 1.45, 10.0, 40.0), onTheBeat) << "tracked right";
}

namespace {

// Drum onsets of a bar of 4 beats of 20 frames, repeated: kick, snare (body and attack)
// and the attack register alone (open hi-hats) at the eighth notes given (0 to 7),
// over a low floor.
DrumOnsets DrumPattern(const std::vector<int>& kick, const std::vector<int>& snare, const std::vector<int>& snapOnly) {
  DrumOnsets drums{std::vector<double>(2000, 0.1), std::vector<double>(2000, 0.1), std::vector<double>(2000, 0.1)};
  const auto hit = [](std::vector<double>& onsets, const std::vector<int>& eighths) {
    for (std::size_t frame = 0; frame < onsets.size(); frame += 10)
      for (int eighth : eighths)
        if (static_cast<int>(frame / 10) % 8 == eighth) onsets[frame] = 1.0;
  };
  hit(drums.kick, kick);
  hit(drums.snareBody, snare);
  hit(drums.snareSnap, snare);
  hit(drums.snareSnap, snapOnly);
  return drums;
}

// Drum registers with nothing in them but a low floor.
DrumOnsets QuietDrums() {
  return {std::vector<double>(2000, 0.1), std::vector<double>(2000, 0.1), std::vector<double>(2000, 0.1)};
}

}  // namespace

TEST(BeatLevel, BackbeatIsKickAndSnareTakingTurnsOnTheBeats) {
  struct Case {
    const char* pattern;
    DrumOnsets drums;
    double period;
    bool backbeat;
  };
  const DrumOnsets rock = DrumPattern({0, 4}, {2, 6}, {});
  const Case cases[] = {
      {"kick on 1 and 3, snare on 2 and 4", rock, 20.0, true},
      {"the same on a grid of half beats", rock, 10.0, false},
      {"the same on a grid twice as slow", rock, 40.0, false},
      {"kick and snare together on 3", DrumPattern({4}, {4}, {}), 20.0, false},
      {"kick on every beat, open hi-hats between", DrumPattern({0, 2, 4, 6}, {}, {1, 3, 5, 7}), 10.0, false},
  };
  for (const Case& c : cases) {
    const double strength = BackbeatStrength(c.drums, c.period, 0.0, 1999.0);
    if (c.backbeat) {
      EXPECT_GT(strength, 0.9) << c.pattern;
    } else {
      EXPECT_LT(strength, 0.1) << c.pattern;
    }
  }
}

TEST(BeatLevel, ALevelWithEveryOtherBeatEmptyGivesWayToItsThirds) {
  // A bar of 60 frames with a strong onset on its first frame and weaker ones a third
  // and two thirds of the way, over a low floor: the tracker took the grid of 30 frames,
  // every other beat of which is empty. `onAlternate` adds an onset on those beats.
  const auto bars = [](double onAlternate) {
    std::vector<double> onsets(2000, 0.1);
    for (std::size_t bar = 0; bar + 60 <= onsets.size(); bar += 60) {
      onsets[bar] = 1.0;
      onsets[bar + 20] = onsets[bar + 40] = 0.3;
      if (onAlternate > 0.0) onsets[bar + 30] = onAlternate;
    }
    return onsets;
  };
  struct Case {
    const char* what;
    double onAlternate;
    double slowest;  // the longest period within the range
    double expected;
  };
  const Case cases[] = {
      {"the bar is slower than any beat", 0.0, 50.0, 20.0},
      {"every other beat holds an onset", 0.4, 50.0, 30.0},
      {"the bar lies within the range", 0.0, 70.0, 30.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ChooseBeatPeriod(bars(c.onAlternate), QuietDrums(), 30.0, 0.0, 1999.0, 15.0, c.slowest), c.expected, 1e-9)
        << c.what;
}

TEST(BeatLevel, AGridDividedInFourEvenPulsesGivesWayToItsHalf) {
  // The tracker took a grid of 40 frames: strong onsets on its beats, weaker ones
  // half-way (under the share that alone makes the level twice as fast the beat) and
  // `atQuarters` a quarter and three quarters of the way, over a low floor.
  const auto grid = [](double atQuarters) {
    std::vector<double> onsets(2000, 0.1);
    for (std::size_t at = 0; at + 40 <= onsets.size(); at += 40) {
      onsets[at] = 1.0;
      onsets[at + 20] = 0.5;
      onsets[at + 10] = onsets[at + 30] = atQuarters;
    }
    return onsets;
  };
  struct Case {
    const char* what;
    double atQuarters;
    double expected;
  };
  const Case cases[] = {
      {"eighth notes of a beat twice as fast", 0.45, 20.0},
      {"quiet sixteenths of a slow beat", 0.18, 40.0},
      {"nothing at the quarter points", 0.1, 40.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ChooseBeatPeriod(grid(c.atQuarters), QuietDrums(), 40.0, 0.0, 1999.0, 15.0, 50.0), c.expected, 1e-9) << c.what;
}
