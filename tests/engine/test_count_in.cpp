// The count-in heard through the test audio server on both engines: four clicks a
// bar at the tempo the label shows, the first accented, and the song coming in
// exactly one bar after the first click; with "every pass" the clicks come again
// between the passes of the loop, and each pass after them starts at A, also while the
// HQ loop rendered offline plays.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"
#include "support/takes.h"
#include "platform/audio/output_backend.h"

namespace {

constexpr int kSongRate = 44100;
constexpr double kSongBpm = 120.0;
constexpr float kHeard = 1e-5f;  // above the silent sink's floor; low, so that the fade-ins delay an onset by well under 1 ms

// The groove with a steady low tone under it, so that the song is heard from its first
// frame; the tone is louder on the left, so that the channels differ (as the voice
// reduction needs).
std::vector<float> GrooveWithTone() {
  std::vector<float> song = Groove(kSongBpm, 20.0, kSongRate);
  const std::vector<float> tone = Sine(110.0, 20.0, kSongRate, 2, 0.2f);
  for (std::size_t i = 0; i < song.size(); ++i) song[i] = 0.6f * song[i] + (i % 2 == 0 ? tone[i] : 0.5f * tone[i]);
  return song;
}

// Frames where sound begins after at least `quiet` frames below kHeard.
std::vector<std::size_t> Onsets(const std::vector<float>& stereo, std::size_t quiet) {
  std::vector<std::size_t> onsets;
  std::size_t still = quiet;
  for (std::size_t f = 0; f < stereo.size() / 2; ++f) {
    if (std::fabs(stereo[2 * f]) < kHeard) {
      ++still;
      continue;
    }
    if (still >= quiet) onsets.push_back(f);
    still = 0;
  }
  return onsets;
}

float PeakAfter(const std::vector<float>& stereo, std::size_t from, std::size_t frames) {
  float peak = 0.0f;
  for (std::size_t f = from; f < from + frames && 2 * f < stereo.size(); ++f) peak = std::max(peak, std::fabs(stereo[2 * f]));
  return peak;
}

struct CountInCase {
  const char* name;
  bool hq;
  int tempoStep;  // steps of one BPM, as the window takes them
  bool voiceCut = false;  // with the voice reduction on: the clicks, centred, stay whole
};

void PrintTo(const CountInCase& c, std::ostream* out) { *out << c.name; }

class CountInTest : public EngineTest, public ::testing::WithParamInterface<CountInCase> {
 protected:
  // The song loaded on the case's engine with its tempo detected, at the case's tempo step.
  void LoadSong() {
    CreateEngine();
    const QString path = Path("groove.wav");
    ASSERT_TRUE(WriteWav(path, GrooveWithTone(), kSongRate, 2, SF_FORMAT_FLOAT));
    ASSERT_TRUE(Load(path, GetParam().hq));
    ASSERT_TRUE(RunEventsUntil([] { return AudioPlayer->ShownBpm() > 0; }, 30000));
    const double bpm = AudioPlayer->FBPM;
    const int step = GetParam().tempoStep;
    AudioPlayer->SetTempo(float(GetParam().hq ? bpm / (bpm + step) : step * 100.0 / bpm));
    AudioPlayer->SetVoiceReduction(GetParam().voiceCut);
    ASSERT_EQ(AudioPlayer->VoiceReductionOn(), GetParam().voiceCut);
  }

  // What is heard for `ms` after `start` plays the song, taken again (up to three
  // takes) while a dropout falls into it: the server playing silence for want of our
  // stream, or our own output running dry. Either delays all that comes after it,
  // which in the silence between two clicks would read as a click out of time.
  std::vector<float> Take(const std::function<void()>& start, int ms) {
    const int kTakes = ListeningTakes(3);
    for (int take = 1;; ++take) {
      const ServerUnderruns server(stream);
      const std::uint64_t ours = tonalift::audio::outputUnderruns();
      MonitorRecorder recorder(sink->name);
      RunEvents(100);
      start();
      RunEvents(ms);
      std::vector<float> heard = recorder.Stop();
      const int serverDropouts = server.count();
      const auto ownDropouts = tonalift::audio::outputUnderruns() - ours;
      const bool clean = serverDropouts == 0 && ownDropouts == 0;
      if (!clean)
        std::cout << "take " << take << ": " << serverDropouts << " underruns on the server, " << ownDropouts
                  << " of our output\n";
      if (clean || take == kTakes) {
        EXPECT_TRUE(clean) << "a dropout in each of " << kTakes << " takes";
        return heard;
      }
      AudioPlayer->Pause();
      RunEvents(300);  // until what was mixed before the pause has been heard
    }
  }
};

}  // namespace

TEST_P(CountInTest, ClicksABarAtTheShownTempoThenTheSongComesIn) {
  if (!NeedsServer()) return;
  ASSERT_NO_FATAL_FAILURE(LoadSong());
  const double bpm = AudioPlayer->ShownBpm();
  EXPECT_NEAR(bpm, double(AudioPlayer->FBPM) + GetParam().tempoStep, 0.01);
  const double beat = 60.0 / bpm * kSongRate;
  AudioPlayer->SetCountIn(1, false);
  const std::vector<float> heard = Take(
      [] {
        EXPECT_TRUE(AudioPlayer->SeekTo(2000));
        AudioPlayer->Play();
      },
      int(4 * 60000.0 / bpm) + 1000);

  // Four clicks, then the song: each a beat after the one before, within 1 ms. The
  // server may drop the very first frames of a device that has just opened, so the
  // times are taken from the second click on.
  const std::vector<std::size_t> onsets = Onsets(heard, std::size_t(0.1 * kSongRate));
  ASSERT_GE(onsets.size(), 5u);
  const std::size_t first = onsets[0], second = onsets[1];
  EXPECT_NEAR(double(second - first), beat, 0.002 * kSongRate);
  for (int k = 2; k <= 4; ++k)
    EXPECT_NEAR(double(onsets[std::size_t(k)] - second), (k - 1) * beat, 0.001 * kSongRate) << (k < 4 ? "click " : "song ") << k;
  // The first beat is accented: louder than the other three.
  const std::size_t click = std::size_t(0.03 * kSongRate);
  const float accent = PeakAfter(heard, first, click);
  for (int k = 1; k < 4; ++k) EXPECT_GT(accent, 1.4f * PeakAfter(heard, onsets[std::size_t(k)], click)) << "beat " << k + 1;
  // The clicks are heard whole (also with the voice reduction on: they are mixed after it).
  for (int k = 1; k < 4; ++k) EXPECT_GT(PeakAfter(heard, onsets[std::size_t(k)], click), 0.3f) << "beat " << k + 1;
  // And the song goes on from where it stood.
  EXPECT_GT(AudioPlayer->PositionMs(), 2500);
  EXPECT_TRUE(boxes.empty());
}

TEST_P(CountInTest, EveryPassClicksBetweenThePassesOfTheLoop) {
  if (!NeedsServer()) return;
  ASSERT_NO_FATAL_FAILURE(LoadSong());
  const double bpm = AudioPlayer->ShownBpm();
  const double bar = 4 * 60.0 / bpm * kSongRate;
  AudioPlayer->SetLoopStart(3000);
  AudioPlayer->SetLoopEnd(4500);
  ASSERT_TRUE(AudioPlayer->SetLoopOn(true));
  AudioPlayer->SetCountIn(1, true);
  const double pass = 1.5 * kSongRate * double(AudioPlayer->FBPM) / bpm;
  // Heard up to a little after the song comes in again after the second count-in.
  const std::vector<float> heard = Take(
      [] {
        EXPECT_TRUE(AudioPlayer->SeekTo(3000));
        AudioPlayer->Play();
      },
      int((2 * bar + pass) / kSongRate * 1000) + 700);

  // Clicks, pass, clicks, pass. The song runs straight into the clicks at B, so the
  // second count-in is heard from its second click: it comes a pass and a beat after
  // the song came in, and the song comes in again a pass and a bar after it did.
  const std::vector<std::size_t> onsets = Onsets(heard, std::size_t(0.1 * kSongRate));
  ASSERT_GE(onsets.size(), 9u);
  const double beat = bar / 4, tolerance = (GetParam().hq ? 0.002 : 0.015) * kSongRate;
  EXPECT_NEAR(double(onsets[4] - onsets[1]), bar - beat, 0.001 * kSongRate);
  EXPECT_NEAR(double(onsets[5] - onsets[4]), pass + beat, tolerance);
  EXPECT_NEAR(double(onsets[8] - onsets[4]), pass + bar, tolerance);
  EXPECT_NEAR(double(onsets[8] - onsets[5]), 3 * beat, 0.001 * kSongRate);
  EXPECT_GE(AudioPlayer->LoopPasses(), 1);
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, CountInTest,
                         ::testing::Values(CountInCase{"LqAsRecorded", false, 0}, CountInCase{"LqFaster", false, 12},
                                           CountInCase{"HqAsRecorded", true, 0}, CountInCase{"HqSlower", true, -10},
                                           CountInCase{"HqVoiceCut", true, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class CountInTempoStepTest : public CountInTest {};

}  // namespace

// A tempo step while the count-in clicks: it goes on from where it stood in its bars at
// the new tempo, so the song comes in sooner than the old tempo's two bars, a beat of the
// new tempo after the last click.
TEST_P(CountInTempoStepTest, ATempoStepWhileItClicksGoesOnAtTheNewTempo) {
  if (!NeedsServer()) return;
  ASSERT_NO_FATAL_FAILURE(LoadSong());
  const double oldBpm = AudioPlayer->ShownBpm();
  const int faster = GetParam().tempoStep + 20;
  const double bpm = AudioPlayer->FBPM;
  AudioPlayer->SetCountIn(2, false);
  const std::vector<float> heard = Take(
      [&] {
        EXPECT_TRUE(AudioPlayer->SeekTo(2000));
        AudioPlayer->Play();
        RunEvents(300);
        AudioPlayer->SetTempo(float(GetParam().hq ? bpm / (bpm + faster) : faster * 100.0 / bpm));
      },
      int(8 * 60000.0 / oldBpm) + 1000);
  const double beat = 60.0 / AudioPlayer->ShownBpm() * kSongRate;

  const std::vector<std::size_t> onsets = Onsets(heard, std::size_t(0.1 * kSongRate));
  ASSERT_GE(onsets.size(), 5u);
  const std::size_t song = onsets.back();  // the tone under the groove holds from there
  EXPECT_LT(double(song - onsets.front()), 8 * 60.0 / oldBpm * kSongRate - 0.25 * kSongRate);
  EXPECT_NEAR(double(song - onsets[onsets.size() - 2]), beat, 0.002 * kSongRate);
  for (const float sample : heard) ASSERT_LE(std::fabs(sample), 1.0f);
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, CountInTempoStepTest,
                         ::testing::Values(CountInCase{"LqAsRecorded", false, 0}, CountInCase{"HqSlower", true, -10}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// The count-in before every pass while the HQ loop rendered offline plays.
class RenderedCountInTest : public CountInTest {};

}  // namespace

TEST_P(RenderedCountInTest, EveryPassClicksBetweenTheRenderedPasses) {
  if (!NeedsServer()) return;
  ASSERT_NO_FATAL_FAILURE(LoadSong());
  const double bpm = AudioPlayer->ShownBpm();
  const double beat = 60.0 / bpm * kSongRate;
  const double pass = 1.5 * kSongRate * double(AudioPlayer->FBPM) / bpm;
  AudioPlayer->SetLoopStart(3000);
  AudioPlayer->SetLoopEnd(4500);
  ASSERT_TRUE(AudioPlayer->SetLoopOn(true));
  AudioPlayer->SetCountIn(1, true);
  AudioPlayer->SetLoopRendered(true);
  // The rendered loop takes over at a wrap, where a count-in begins: heard from there
  // up to the fourth click of the next count-in.
  const int afterSwitchMs = int((7 * beat + pass) / kSongRate * 1000) + 700;
  std::int64_t passesBefore = 0;
  const std::vector<float> heard = Take(
      [&] {
        EXPECT_TRUE(AudioPlayer->SeekTo(3000));
        AudioPlayer->Play();
        EXPECT_TRUE(RunEventsUntil([] { return !AudioPlayer->LoopRenderedPlaying(); }, 1000));
        EXPECT_TRUE(RunEventsUntil([] { return AudioPlayer->LoopRenderedPlaying(); }, 15000));
        passesBefore = AudioPlayer->LoopPasses();
      },
      afterSwitchMs);
  EXPECT_TRUE(AudioPlayer->LoopRenderedPlaying());
  EXPECT_GE(AudioPlayer->LoopPasses(), passesBefore + 1);

  // The song runs straight into the clicks at B, so each count-in is heard from its
  // second click: the song comes in, a pass and a beat later the second click, then a
  // beat each to the third, the fourth and the song again.
  const std::vector<std::size_t> onsets = Onsets(heard, std::size_t(0.1 * kSongRate));
  const std::size_t switched = heard.size() / 2 - std::size_t(afterSwitchMs / 1000.0 * kSongRate);
  std::size_t k = 1;
  while (k < onsets.size() &&
         (onsets[k - 1] < switched || std::fabs(double(onsets[k] - onsets[k - 1]) - (pass + beat)) > 0.01 * kSongRate))
    ++k;
  ASSERT_LT(k + 2, onsets.size()) << "no rendered pass followed by clicks in " << onsets.size() << " onsets";
  EXPECT_NEAR(double(onsets[k] - onsets[k - 1]), pass + beat, 0.002 * kSongRate);
  for (std::size_t i = k + 1; i <= k + 2; ++i)
    EXPECT_NEAR(double(onsets[i] - onsets[i - 1]), beat, 0.001 * kSongRate) << "click " << i - k + 2;
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Hq, RenderedCountInTest, ::testing::Values(CountInCase{"HqSlower", true, -10}),
                         [](const auto& info) { return std::string(info.param.name); });
