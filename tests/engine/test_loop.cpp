// The practice loop on both engines, heard through the test audio server: the wrap
// from B to A leaves no gap and no step, every pass lasts the loop times the tempo's
// duration ratio, and a key change while looping keeps the loop.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"

namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kLoopStartMs = 1500, kLoopEndMs = 2100;  // 600 ms
constexpr double kMarkerAt = 1.8;   // seconds: a short 2 kHz burst inside the loop
constexpr double kMarkerHz = 2000.0;

// A tone of six harmonics on 220 Hz with the marker burst (Hann-shaped, 20 ms).
std::vector<float> MarkedSong() {
  std::vector<float> song = Harmonics(220.0, 4.0, kRate, 2);
  for (int i = 0; i < kRate / 50; ++i) {
    const double t = double(i) / kRate;
    const float burst = float(0.25 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (kRate / 50))) *
                              std::sin(2 * std::numbers::pi * kMarkerHz * t));
    const std::size_t at = std::size_t(kMarkerAt * kRate) + std::size_t(i);
    song[2 * at] += burst;
    song[2 * at + 1] += burst;
  }
  return song;
}

// Frames of the left channel where the marker's energy peaks, at least half a pass apart.
std::vector<double> MarkerTimes(const std::vector<float>& stereo, double markerHz, double minSpacing) {
  const std::size_t frames = stereo.size() / 2, window = 441, hop = 22;
  std::vector<double> energy;
  for (std::size_t start = 0; start + window < frames; start += hop) {
    double re = 0, im = 0;
    for (std::size_t n = 0; n < window; ++n) {
      const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(n) / window);
      const double phase = 2 * std::numbers::pi * markerHz * double(start + n) / kRate;
      re += w * stereo[2 * (start + n)] * std::cos(phase);
      im += w * stereo[2 * (start + n)] * std::sin(phase);
    }
    energy.push_back(re * re + im * im);
  }
  const double loudest = *std::max_element(energy.begin(), energy.end());
  std::vector<double> times;
  for (std::size_t i = 1; i + 1 < energy.size(); ++i) {
    if (energy[i] < 0.3 * loudest || energy[i] < energy[i - 1] || energy[i] < energy[i + 1]) continue;
    // The peak between hops, from a parabola through the three energies around it.
    const double curve = energy[i - 1] - 2 * energy[i] + energy[i + 1];
    const double offset = curve < 0 ? 0.5 * (energy[i - 1] - energy[i + 1]) / curve : 0.0;
    const double t = (double(i) + offset) * double(hop) + double(window) / 2;
    if (!times.empty() && t - times.back() < minSpacing) continue;
    times.push_back(t);
  }
  return times;
}

struct LoopCase {
  const char* name;
  bool hq;
  int tempoStep;   // steps of the song's tempo, taken as 100 BPM: one percent each
  int semitones;
};

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class LoopTest : public EngineTest, public ::testing::WithParamInterface<LoopCase> {
 protected:
  // The tempo and key as the main window hands them to the engine.
  void Apply(int tempoStep, int semitones) {
    const LoopCase& c = GetParam();
    AudioPlayer->Pause();
    AudioPlayer->SetTempo(c.hq ? 100.0f / (100.0f + float(tempoStep)) : float(tempoStep));
    AudioPlayer->SetPitch(float(semitones));
    AudioPlayer->Play();
  }
  // Output frames per pass: the loop times the duration ratio.
  double PassFrames(int tempoStep) const {
    return double(kLoopEndMs - kLoopStartMs) / 1000.0 * kRate * 100.0 / (100.0 + tempoStep);
  }
};

}  // namespace

TEST_P(LoopTest, WrapsWithoutGapOrStepAndPassesKeepTheirLength) {
  if (!NeedsServer()) return;
  const LoopCase& c = GetParam();
  CreateEngine();
  const QString path = Path("marked.wav");
  ASSERT_TRUE(WriteWav(path, MarkedSong(), kRate, 2, SF_FORMAT_FLOAT));
  ASSERT_TRUE(AudioPlayer->LoadSong(path, TSongSettings{c.hq, false}));
  AudioPlayer->SetLoopStart(kLoopStartMs);
  AudioPlayer->SetLoopEnd(kLoopEndMs);
  ASSERT_TRUE(AudioPlayer->SetLoopOn(true));
  ASSERT_TRUE(AudioPlayer->SeekTo(kLoopStartMs));
  Apply(c.tempoStep, c.semitones);
  RunEvents(400);

  MonitorRecorder recorder(sink->name);
  RunEvents(6000);  // about ten passes
  const std::vector<float> heard = recorder.Stop();
  const std::size_t frames = heard.size() / 2;
  ASSERT_GT(frames, std::size_t(5 * kRate));

  // No gap: never more than 2 ms of near silence.
  std::size_t quiet = 0, longestQuiet = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    quiet = std::fabs(heard[2 * f]) < 1e-3f ? quiet + 1 : 0;
    longestQuiet = std::max(longestQuiet, quiet);
  }
  EXPECT_LE(longestQuiet, std::size_t(kRate / 500)) << "a gap of " << longestQuiet << " frames";

  // Every pass as long as the loop over the tempo, without drift.
  const double pass = PassFrames(c.tempoStep);
  const double markerHz = kMarkerHz * std::pow(2.0, c.semitones / 12.0);
  const std::vector<double> markers = MarkerTimes(heard, markerHz, 0.5 * pass);
  ASSERT_GE(markers.size(), 8u);
  // The tempo stream places each marker within its overlap windows (up to 15 ms
  // either way); the stretcher within a fraction of its hop (1.2 ms seen at 8 % slower).
  const double tolerance = c.hq ? 0.0015 * kRate : 0.015 * kRate;
  for (std::size_t k = 1; k < markers.size(); ++k)
    EXPECT_NEAR(markers[k] - markers[0], double(k) * pass, tolerance) << "pass " << k;

  // No step at the wraps beyond the tone's own steepest slope.
  const double wrapAfterMarker = (double(kLoopEndMs) / 1000.0 - kMarkerAt) * kRate * 100.0 / (100.0 + c.tempoStep);
  float own = 0.0f, atWraps = 0.0f;
  for (std::size_t f = 1; f < frames; ++f) {
    const float step = std::fabs(heard[2 * f] - heard[2 * f - 2]);
    bool nearWrap = false;
    for (double m : markers) nearWrap = nearWrap || std::fabs(double(f) - (m + wrapAfterMarker)) < 0.03 * kRate;
    bool nearMarker = false;
    for (double m : markers) nearMarker = nearMarker || std::fabs(double(f) - m) < 0.03 * kRate;
    if (nearWrap)
      atWraps = std::max(atWraps, step);
    else if (!nearMarker)
      own = std::max(own, step);
  }
  EXPECT_LE(atWraps, 1.5f * own) << "steepest step at a wrap " << atWraps << ", elsewhere " << own;
  EXPECT_TRUE(boxes.empty());
}

TEST_P(LoopTest, KeyAndTempoChangesKeepTheLoop) {
  if (!NeedsServer()) return;
  const LoopCase& c = GetParam();
  CreateEngine();
  const QString path = Path("marked.wav");
  ASSERT_TRUE(WriteWav(path, MarkedSong(), kRate, 2, SF_FORMAT_FLOAT));
  ASSERT_TRUE(AudioPlayer->LoadSong(path, TSongSettings{c.hq, false}));
  AudioPlayer->SetLoopStart(kLoopStartMs);
  AudioPlayer->SetLoopEnd(kLoopEndMs);
  ASSERT_TRUE(AudioPlayer->SetLoopOn(true));
  ASSERT_TRUE(AudioPlayer->SeekTo(kLoopStartMs));
  AudioPlayer->Play();
  RunEvents(1500);
  Apply(c.tempoStep + 5, c.semitones + 2);  // a change made while looping
  RunEvents(300);
  MonitorRecorder recorder(sink->name);
  RunEvents(2500);
  const std::vector<float> heard = recorder.Stop();
  // Still inside the loop, and the marker still comes once a pass, in the new key.
  EXPECT_GE(AudioPlayer->PositionMs(), kLoopStartMs - 100);
  EXPECT_LT(AudioPlayer->PositionMs(), kLoopEndMs + 300);
  const double pass = PassFrames(c.tempoStep + 5);
  const std::vector<double> markers =
      MarkerTimes(heard, kMarkerHz * std::pow(2.0, (c.semitones + 2) / 12.0), 0.5 * pass);
  ASSERT_GE(markers.size(), 3u);
  for (std::size_t k = 1; k < markers.size(); ++k)
    EXPECT_NEAR(markers[k] - markers[k - 1], pass, 0.02 * kRate) << "pass " << k;
  // Off, the song plays on through B to its end.
  AudioPlayer->SetLoopOn(false);
  EXPECT_TRUE(RunEventsUntil([] { return AudioPlayer->PositionMs() > kLoopEndMs + 500; }, 4000));
}

INSTANTIATE_TEST_SUITE_P(Engines, LoopTest,
                         ::testing::Values(LoopCase{"LqAsRecorded", false, 0, 0}, LoopCase{"LqFasterUp", false, 10, 3},
                                           LoopCase{"HqAsRecorded", true, 0, 0}, LoopCase{"HqSlowerDown", true, -8, -2}),
                         [](const auto& info) { return std::string(info.param.name); });
