// HQ renders run the time-stretch library in its offline mode: a shifted sine stays a
// pure sine, every note of a chord lands in tune at every key, and the channels
// rendered side by side on two threads give what one thread gives.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "engine/SongRenderer.h"
#include "render_fixture.h"

using namespace render_test;

namespace {

constexpr int kRate = 44100;

// `song` rendered on HQ at `semitones` and `timeFactor`, both channels interleaved.
std::vector<float> RenderHq(const QString& song, int semitones, double timeFactor = 1.0, int threads = 1) {
  TRenderSettings settings;
  settings.Stretch.Lambda = 203;
  settings.Stretch.Quality = 301;
  settings.Stretch.TimeFactor = timeFactor;
  settings.Threads = threads;
  SetTransposition(settings.Stretch, float(semitones));
  MemorySink sink;
  const TRenderResult result = RenderSong(song, settings, sink, {});
  EXPECT_EQ(result.status, TRenderResult::Status::Done) << result.message.toStdString();
  return sink.samples;
}

// Its left channel at the song's tempo.
std::vector<float> RenderShifted(const QString& song, int semitones) {
  return Channel(RenderHq(song, semitones), 2, 0);
}

// How far below a sine of `hz` everything else in the frames lies, in dB: the sine
// is fitted by least squares (amplitude and phase) and the rest is its residual.
double PurityDb(const std::vector<float>& mono, std::size_t first, std::size_t count, double hz) {
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double phase = 2.0 * M_PI * hz * double(i) / kRate;
    const double c = std::cos(phase), s = std::sin(phase), x = mono[first + i];
    cc += c * c, ss += s * s, cs += c * s, xc += x * c, xs += x * s;
  }
  const double det = cc * ss - cs * cs;
  const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
  double tone = 0, rest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double phase = 2.0 * M_PI * hz * double(i) / kRate;
    const double fit = a * std::cos(phase) + b * std::sin(phase);
    tone += fit * fit;
    rest += (mono[first + i] - fit) * (mono[first + i] - fit);
  }
  return 10.0 * std::log10(tone / rest);
}

class OfflineRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(WriteWav(dir.filePath("sine.wav"), Sine(440.0, 3.0, kRate, 2), kRate, 2));
    const std::vector<float> triad = Tones({220.0, 261.6256, 329.6276}, 0.25, FramesOf(2.0, kRate), kRate);
    std::vector<float> stereo;
    for (float v : triad) stereo.insert(stereo.end(), {v, v});
    ASSERT_TRUE(WriteWav(dir.filePath("triad.wav"), stereo, kRate, 2));
    // A different sound on each side: a sine on the left, clicks on the right.
    std::vector<float> sides = Sine(440.0, 2.0, kRate, 2);
    for (std::size_t i = 1; i < sides.size(); i += 2) sides[i] = (i / 2) % 11025 < 64 ? 0.8f : 0.0f;
    ASSERT_TRUE(WriteWav(dir.filePath("sides.wav"), sides, kRate, 2));
  }
  static QTemporaryDir dir;
};

QTemporaryDir OfflineRender::dir;

TEST_F(OfflineRender, SineAnOctaveUpStaysPure) {
  const std::vector<float> out = RenderShifted(dir.filePath("sine.wav"), 12);
  const std::size_t steady = kRate / 2, window = kRate / 10;
  const double hz = PeakFrequency(out, steady, out.size() - 2 * steady, 870.0, 890.0, kRate);
  EXPECT_NEAR(Cents(hz, 880.0), 0.0, 0.5);
  for (std::size_t at = steady; at + window + steady <= out.size(); at += window)
    EXPECT_GE(PurityDb(out, at, window, hz), 60.0) << "100 ms window at " << double(at) / kRate << " s";
}

TEST_F(OfflineRender, ChannelsOnTwoThreadsGiveTheSameSamplesAsOnOne) {
  const QString song = dir.filePath("sides.wav");
  const std::vector<float> one = RenderHq(song, 3, 0.9, 1);
  const std::vector<float> two = RenderHq(song, 3, 0.9, 2);
  ASSERT_EQ(one.size(), std::size_t(2 * std::llrint(2.0 * kRate * 0.9)));
  EXPECT_TRUE(one == two);
}

class OfflineRenderKeys : public OfflineRender, public ::testing::WithParamInterface<int> {};

TEST_P(OfflineRenderKeys, EveryNoteOfATriadInTuneInEveryWindow) {
  const int n = GetParam();
  const std::vector<float> out = RenderShifted(dir.filePath("triad.wav"), n);
  const std::size_t steady = kRate / 2, window = kRate * 4 / 10;  // resolves notes 20 Hz apart
  const double shift = std::pow(2.0, n / 12.0);
  for (const double note : {220.0, 261.6256, 329.6276}) {
    const double expected = note * shift;
    for (std::size_t at = steady; at + window + steady <= out.size(); at += window / 2) {
      const double heard = PeakFrequency(out, at, window, expected * 0.97, expected * 1.03, kRate);
      EXPECT_NEAR(Cents(heard, expected), 0.0, 1.0) << note << " Hz, window at " << double(at) / kRate << " s";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Semitones, OfflineRenderKeys, ::testing::Range(-12, 13));

}  // namespace
