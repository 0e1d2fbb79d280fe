// HQ renders run the time-stretch library in its offline mode: a shifted sine stays a
// pure sine, and every note of a chord lands in tune at every key.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "engine/SongRenderer.h"
#include "render_fixture.h"

using namespace render_test;

namespace {

constexpr int kRate = 44100;

class MemorySink : public TAudioSink {
 public:
  bool Write(const float* interleaved, long frames) override {
    samples.insert(samples.end(), interleaved, interleaved + 2 * frames);
    return true;
  }
  std::vector<float> samples;
};

// The left channel of `song` rendered on HQ at `semitones`, at the song's tempo.
std::vector<float> RenderShifted(const QString& song, int semitones) {
  TRenderSettings settings;
  settings.Stretch.Lambda = 203;
  settings.Stretch.Quality = 301;
  SetTransposition(settings.Stretch, float(semitones));
  MemorySink sink;
  const TRenderResult result = RenderSong(song, settings, sink, {});
  EXPECT_EQ(result.status, TRenderResult::Status::Done) << result.message.toStdString();
  return Channel(sink.samples, 2, 0);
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
