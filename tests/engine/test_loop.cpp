// The practice loop on both engines, heard through the test audio server: the wrap
// from B to A leaves no gap and no step, every pass lasts the loop times the tempo's
// duration ratio, and a key change while looping keeps the loop.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <QElapsedTimer>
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

// What a loop test heard: runs of near silence longer than 2 ms, the marker's times,
// and the steepest steps at the wraps and elsewhere. A busy machine can starve the
// output and drop a block anywhere; the loop must never make one at its wraps, where
// it would come on every pass.
struct HeardLoop {
  struct Gap {
    double start, length;
  };
  std::vector<Gap> gaps;
  std::vector<double> markers;
  int wrapsWithGap = 0;
  float atWraps = 0.0f, own = 0.0f;

  double DroppedBetween(double from, double to) const {
    double dropped = 0;
    for (const Gap& g : gaps)
      if (g.start >= from && g.start < to) dropped += g.length;
    return dropped;
  }
  bool NearGap(double f, double margin) const {
    for (const Gap& g : gaps)
      if (f > g.start - margin && f < g.start + g.length + margin) return true;
    return false;
  }
};

// `pass` output frames a pass, the marker at `markerHz`, the wrap `wrapAfterMarker`
// frames after it.
HeardLoop Hear(const std::vector<float>& heard, double pass, double markerHz, double wrapAfterMarker) {
  HeardLoop loop;
  const std::size_t frames = heard.size() / 2;
  for (std::size_t f = 0, quiet = 0; f <= frames; ++f) {
    const bool silent = f < frames && std::fabs(heard[2 * f]) < 1e-3f;
    if (silent) {
      ++quiet;
      continue;
    }
    if (quiet > std::size_t(kRate / 500)) loop.gaps.push_back({double(f - quiet), double(quiet)});
    quiet = 0;
  }
  loop.markers = MarkerTimes(heard, markerHz, 0.5 * pass);
  const double margin = 0.03 * kRate;
  for (double m : loop.markers) loop.wrapsWithGap += loop.NearGap(m + wrapAfterMarker, margin) ? 1 : 0;
  for (std::size_t f = 1; f < frames; ++f) {
    if (loop.NearGap(double(f), 0.005 * kRate)) continue;  // a dropped block's hard edges
    const float step = std::fabs(heard[2 * f] - heard[2 * f - 2]);
    bool nearWrap = false, nearMarker = false;
    for (double m : loop.markers) {
      nearWrap = nearWrap || std::fabs(double(f) - (m + wrapAfterMarker)) < margin;
      nearMarker = nearMarker || std::fabs(double(f) - m) < margin;
    }
    if (nearWrap)
      loop.atWraps = std::max(loop.atWraps, step);
    else if (!nearMarker)
      loop.own = std::max(loop.own, step);
  }
  return loop;
}

// Every pass as long as `pass` within `tolerance` frames, and no drift beyond `drift`
// from the marker `fromMarker` on: each pass without a dropped block is measured
// alone, and all of them together less what was dropped (a dropped block's length is
// known only to a few milliseconds).
void ExpectPasses(const HeardLoop& loop, double pass, double tolerance, double drift, std::size_t fromMarker = 0) {
  const std::vector<double>& markers = loop.markers;
  for (std::size_t k = fromMarker + 1; k < markers.size(); ++k) {
    if (loop.DroppedBetween(markers[k - 1], markers[k]) > 0) continue;
    EXPECT_NEAR(markers[k] - markers[k - 1], pass, tolerance) << "pass " << k;
  }
  const double last = markers.back() - markers[fromMarker];
  const double dropped = loop.DroppedBetween(markers[fromMarker], markers.back());
  EXPECT_NEAR(last - dropped, double(markers.size() - 1 - fromMarker) * pass,
              drift + (dropped > 0 ? 0.005 * kRate : 0.0));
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
  // The marked song on the case's engine, looping from A to B, at A.
  void LoadLoopingSong() {
    CreateEngine();
    const QString path = Path("marked.wav");
    ASSERT_TRUE(WriteWav(path, MarkedSong(), kRate, 2, SF_FORMAT_FLOAT));
    ASSERT_TRUE(AudioPlayer->LoadSong(path, TSongSettings{GetParam().hq, false}));
    AudioPlayer->SetLoopStart(kLoopStartMs);
    AudioPlayer->SetLoopEnd(kLoopEndMs);
    ASSERT_TRUE(AudioPlayer->SetLoopOn(true));
    ASSERT_TRUE(AudioPlayer->SeekTo(kLoopStartMs));
  }
  // Output frames per pass: the loop times the duration ratio.
  double PassFrames(int tempoStep) const {
    return double(kLoopEndMs - kLoopStartMs) / 1000.0 * kRate * 100.0 / (100.0 + tempoStep);
  }
  // Output frames from the marker to the wrap.
  double WrapAfterMarker(int tempoStep) const {
    return (double(kLoopEndMs) / 1000.0 - kMarkerAt) * kRate * 100.0 / (100.0 + tempoStep);
  }
};

}  // namespace

TEST_P(LoopTest, WrapsWithoutGapOrStepAndPassesKeepTheirLength) {
  if (!NeedsServer()) return;
  const LoopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LoadLoopingSong());
  Apply(c.tempoStep, c.semitones);
  RunEvents(400);

  MonitorRecorder recorder(sink->name);
  RunEvents(6000);  // about ten passes
  const std::vector<float> heard = recorder.Stop();
  ASSERT_GT(heard.size() / 2, std::size_t(5 * kRate));

  const double pass = PassFrames(c.tempoStep);
  const HeardLoop loop = Hear(heard, pass, kMarkerHz * std::pow(2.0, c.semitones / 12.0), WrapAfterMarker(c.tempoStep));
  ASSERT_GE(loop.markers.size(), 8u);
  // The tempo stream places each marker within its overlap windows (up to 15 ms
  // either way); the stretcher within a fraction of its hop (1.2 ms seen at 8 % slower).
  const double tolerance = c.hq ? 0.0015 * kRate : 0.015 * kRate;
  ExpectPasses(loop, pass, 2 * tolerance, tolerance);
  // At the wraps no gap and no step beyond the tone's own steepest slope.
  EXPECT_LE(loop.wrapsWithGap, 1) << loop.gaps.size() << " gaps in all";
  EXPECT_LE(loop.atWraps, 1.5f * loop.own) << "steepest step at a wrap " << loop.atWraps << ", elsewhere " << loop.own;
  EXPECT_TRUE(boxes.empty());
}

TEST_P(LoopTest, KeyAndTempoChangesKeepTheLoop) {
  if (!NeedsServer()) return;
  const LoopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LoadLoopingSong());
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

namespace {

// The HQ loop rendered offline, switched to at a wrap while the real-time loop plays.
class RenderedLoopTest : public LoopTest {
 protected:
  void LoadRenderedLoop() {
    ASSERT_NO_FATAL_FAILURE(LoadLoopingSong());
    AudioPlayer->SetLoopRendered(true);
  }
  static bool Rendered() { return AudioPlayer->LoopRenderedPlaying(); }
  // The 220 Hz tone's pitch in every pass from the marker `from` on, between the
  // marker and the wrap, in cents from the key (passes where a block was dropped left out).
  void ExpectInKey(const std::vector<float>& heard, const HeardLoop& loop, std::size_t from, int tempoStep,
                   int semitones) const {
    const std::vector<float> left = Channel(heard, 2, 0);
    const double expected = 220.0 * std::pow(2.0, semitones / 12.0);
    const auto after = std::size_t(0.04 * kRate), span = std::size_t(WrapAfterMarker(tempoStep) - 0.07 * kRate);
    for (std::size_t k = from; k < loop.markers.size(); ++k) {
      const auto at = std::size_t(loop.markers[k]) + after;
      if (at + span > left.size()) break;
      if (loop.DroppedBetween(double(at) - 0.005 * kRate, double(at + span)) > 0) continue;  // a dropped block
      const double hz = PeakFrequency(left, at, span, expected * 0.97, expected * 1.03, kRate);
      EXPECT_NEAR(Cents(hz, expected), 0.0, 1.0) << "pass " << k;
    }
  }
  // The first marker heard at least `ms` into the recording.
  static std::size_t MarkerAfter(const HeardLoop& loop, qint64 ms) {
    std::size_t k = 0;
    while (k < loop.markers.size() && loop.markers[k] < double(ms) * kRate / 1000.0) ++k;
    return k;
  }
};

}  // namespace

TEST_P(RenderedLoopTest, SwitchesAtAWrapThenLoopsSampleExactlyInTheKey) {
  if (!NeedsServer()) return;
  const LoopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LoadRenderedLoop());
  const std::int64_t passesBefore = AudioPlayer->LoopPasses();
  Apply(c.tempoStep, c.semitones);
  EXPECT_FALSE(Rendered());  // the real-time loop plays until its first wrap at least

  MonitorRecorder recorder(sink->name);
  QElapsedTimer recording;
  recording.start();
  ASSERT_TRUE(RunEventsUntil(Rendered, 5000));
  const qint64 switchedMs = recording.elapsed();
  RunEvents(6000);  // about ten passes
  const std::vector<float> heard = recorder.Stop();
  EXPECT_GE(AudioPlayer->LoopPasses(), passesBefore + 9);

  const double pass = PassFrames(c.tempoStep);
  const HeardLoop loop = Hear(heard, pass, kMarkerHz * std::pow(2.0, c.semitones / 12.0), WrapAfterMarker(c.tempoStep));
  // The switch lies among the wraps: none of them has a gap or a step.
  EXPECT_LE(loop.wrapsWithGap, 1) << loop.gaps.size() << " gaps in all";
  EXPECT_LE(loop.atWraps, 1.5f * loop.own) << "steepest step at a wrap " << loop.atWraps << ", elsewhere " << loop.own;
  // Across the switch every pass as long as the real-time loop's; after it, exact.
  ExpectPasses(loop, pass, 0.003 * kRate, 0.0015 * kRate);
  const std::size_t rendered = MarkerAfter(loop, switchedMs + 1000);
  ASSERT_GE(loop.markers.size(), rendered + 8);
  ExpectPasses(loop, pass, 0.001 * kRate, 0.001 * kRate, rendered);
  ExpectInKey(heard, loop, rendered, c.tempoStep, c.semitones);
  EXPECT_TRUE(boxes.empty());
}

TEST_P(RenderedLoopTest, AKeyChangeGoesBackToTheRealTimeLoopThenToANewRender) {
  if (!NeedsServer()) return;
  const LoopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LoadRenderedLoop());
  Apply(c.tempoStep, c.semitones);
  ASSERT_TRUE(RunEventsUntil(Rendered, 5000));
  RunEvents(300);

  Apply(c.tempoStep, c.semitones + 2);
  EXPECT_FALSE(Rendered());
  MonitorRecorder recorder(sink->name);
  QElapsedTimer recording;
  recording.start();
  ASSERT_TRUE(RunEventsUntil(Rendered, 5000));
  const qint64 switchedMs = recording.elapsed();
  RunEvents(4000);
  std::vector<float> heard = recorder.Stop();
  // The change's own pause is heard first; the switch comes at a wrap of the
  // real-time loop after it.
  std::size_t settled = 0;
  for (const HeardLoop::Gap& g : Hear(heard, PassFrames(c.tempoStep), kMarkerHz, 0).gaps)
    if (g.start < 0.5 * kRate) settled = std::size_t(g.start + g.length) + std::size_t(kRate / 200);
  heard.erase(heard.begin(), heard.begin() + std::ptrdiff_t(2 * settled));

  EXPECT_GE(AudioPlayer->PositionMs(), kLoopStartMs);
  EXPECT_LT(AudioPlayer->PositionMs(), kLoopEndMs);
  const double pass = PassFrames(c.tempoStep);
  const HeardLoop loop =
      Hear(heard, pass, kMarkerHz * std::pow(2.0, (c.semitones + 2) / 12.0), WrapAfterMarker(c.tempoStep));
  EXPECT_LE(loop.wrapsWithGap, 1) << loop.gaps.size() << " gaps in all";
  EXPECT_LE(loop.atWraps, 1.5f * loop.own) << "steepest step at a wrap " << loop.atWraps << ", elsewhere " << loop.own;
  ExpectPasses(loop, pass, 0.003 * kRate, 0.0015 * kRate);
  ExpectInKey(heard, loop, MarkerAfter(loop, switchedMs + 1000 - qint64(settled) * 1000 / kRate), c.tempoStep,
              c.semitones + 2);
}

TEST_P(RenderedLoopTest, SeekStopLoopOffAndALoadGoBackToThePlainPath) {
  if (!NeedsServer()) return;
  const LoopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LoadRenderedLoop());
  Apply(c.tempoStep, c.semitones);
  ASSERT_TRUE(RunEventsUntil(Rendered, 5000));
  // A seek plays the real-time loop from there and the same render from its next wrap.
  ASSERT_TRUE(AudioPlayer->SeekTo(kLoopStartMs + 100));
  EXPECT_FALSE(Rendered());
  EXPECT_NEAR(double(AudioPlayer->PositionMs()), double(kLoopStartMs + 100), 150.0);
  ASSERT_TRUE(RunEventsUntil(Rendered, 2000));
  // Stop keeps the song where it stood; Play goes on in real time up to the next wrap.
  const std::int64_t stoppedAt = AudioPlayer->PositionMs();
  AudioPlayer->Stop();
  EXPECT_FALSE(Rendered());
  EXPECT_NEAR(double(AudioPlayer->PositionMs()), double(stoppedAt), 150.0);
  AudioPlayer->Play();
  ASSERT_TRUE(RunEventsUntil(Rendered, 2000));
  // Loop off: the song goes on from where the rendered loop stood, through B.
  RunEvents(200);
  const std::int64_t before = AudioPlayer->PositionMs();
  AudioPlayer->SetLoopOn(false);
  EXPECT_FALSE(Rendered());
  EXPECT_NEAR(double(AudioPlayer->PositionMs()), double(before), 150.0);
  EXPECT_TRUE(RunEventsUntil([] { return AudioPlayer->PositionMs() > kLoopEndMs + 300; }, 2000));
  // Looping again renders anew; a load on LQ ends it.
  ASSERT_TRUE(AudioPlayer->SeekTo(kLoopStartMs));
  ASSERT_TRUE(AudioPlayer->SetLoopOn(true));
  ASSERT_TRUE(RunEventsUntil(Rendered, 5000));
  ASSERT_TRUE(AudioPlayer->LoadSong(Path("marked.wav"), TSongSettings{false, false}));
  EXPECT_FALSE(Rendered());
  AudioPlayer->Play();
  EXPECT_TRUE(RunEventsUntil([] { return AudioPlayer->PositionMs() > 500; }, 2000));
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Hq, RenderedLoopTest,
                         ::testing::Values(LoopCase{"SlowerDown", true, -8, -2}, LoopCase{"FasterUp", true, 5, 3}),
                         [](const auto& info) { return std::string(info.param.name); });
