// A loop's passage rendered for looping: played round and round it is one continuous
// sound (no gap, no step at the wrap beyond the sound's own), each pass exactly the
// loop times the time factor, in the key asked for.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "engine/LoopRender.h"
#include "render_fixture.h"

using namespace render_test;

namespace loop_render_test {

constexpr int kLoopRate = 44100;
constexpr std::int64_t kLoopA = 66150, kLoopB = 92610;  // 1.5 s to 2.1 s
constexpr double kLowHz = 220.0, kHighHz = 330.0;       // the loop's two halves
constexpr double kSwitchSeconds = 1.8;

// Six harmonics of 220 Hz up to 1.8 s, of 330 Hz after (a 20 ms crossfade between
// them), so that what runs up to B is unrelated to what starts at A.
std::vector<float> TwoToneSong() {
  const std::vector<float> low = Harmonics(kLowHz, 3.0, kLoopRate, 2), high = Harmonics(kHighHz, 3.0, kLoopRate, 2);
  std::vector<float> song(low.size());
  const double fade = 0.02 * kLoopRate, at = kSwitchSeconds * kLoopRate;
  for (std::size_t f = 0; f < low.size() / 2; ++f) {
    const double g = std::clamp((double(f) - at) / fade + 0.5, 0.0, 1.0);
    for (int c = 0; c < 2; ++c) song[2 * f + c] = float((1 - g) * low[2 * f + c] + g * high[2 * f + c]);
  }
  return song;
}

struct LoopRenderCase {
  const char* name;
  int semitones;
  double timeFactor;
  bool formant;
};

void PrintTo(const LoopRenderCase& c, std::ostream* out) { *out << c.name; }

class LoopRender : public ::testing::TestWithParam<LoopRenderCase> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(WriteWav(dir.filePath("two-tone.wav"), TwoToneSong(), kLoopRate, 2));
  }
  static TStretchSettings Settings(const LoopRenderCase& c) {
    TStretchSettings settings;
    settings.Lambda = kDiracLambda3;
    settings.Quality = kDiracQualityGood;
    settings.TimeFactor = c.timeFactor;
    settings.Formant = c.formant;
    SetTransposition(settings, float(c.semitones));
    return settings;
  }
  static QTemporaryDir dir;
};

QTemporaryDir LoopRender::dir;

TEST_P(LoopRender, PassesJoinWithoutGapOrStepInTheKeyAndExactlyAsLong) {
  const LoopRenderCase& c = GetParam();
  const std::atomic<bool> cancel{false};
  TLoopBuffer loop;
  ASSERT_EQ(RenderLoopBuffer(dir.filePath("two-tone.wav"), kLoopA, kLoopB, Settings(c), 1, cancel, loop),
            TLoopRenderStatus::Done);
  const long pass = loop.PassFrames(), join = loop.JoinFrames();
  EXPECT_EQ(pass, std::llround(double(kLoopB - kLoopA) * c.timeFactor));
  ASSERT_EQ(join, kLoopJoinFrames);

  // Four passes as they are heard: the first begins on the head as rendered.
  std::vector<float> heard(loop.FirstHead);
  heard.insert(heard.end(), loop.Pass.begin() + 2 * join, loop.Pass.end());
  for (int k = 1; k < 4; ++k) heard.insert(heard.end(), loop.Pass.begin(), loop.Pass.end());
  for (int side = 0; side < 2; ++side) {
    const std::vector<float> mono = Channel(heard, 2, side);
    std::size_t quiet = 0, longestQuiet = 0;
    for (float v : mono) {
      quiet = std::fabs(v) < 1e-3f ? quiet + 1 : 0;
      longestQuiet = std::max(longestQuiet, quiet);
    }
    EXPECT_LE(longestQuiet, std::size_t(kLoopRate / 500)) << "side " << side;
    // The steepest step around each wrap against the steepest anywhere else.
    const std::size_t margin = 2 * std::size_t(join);
    float own = 0.0f, atWraps = 0.0f;
    std::size_t from = 1;
    for (int k = 1; k < 4; ++k) {
      const std::size_t wrap = std::size_t(k) * std::size_t(pass);
      own = std::max(own, LargestStep(mono, from, wrap - margin));
      atWraps = std::max(atWraps, LargestStep(mono, wrap - margin, wrap + margin));
      from = wrap + margin;
    }
    own = std::max(own, LargestStep(mono, from, mono.size()));
    EXPECT_LE(atWraps, 1.5f * own) << "side " << side << ": at the wraps " << atWraps << ", elsewhere " << own;
  }

  // Each half of the pass in the key, away from the crossfades and the tone's change.
  const std::vector<float> left = Channel(loop.Pass, 2, 0);
  const double shift = std::pow(2.0, c.semitones / 12.0);
  const auto at = [&](double songSeconds) {
    return std::size_t((songSeconds * kLoopRate - double(kLoopA)) * c.timeFactor);
  };
  const std::size_t window = at(1.75) - at(1.55);
  for (const auto& [seconds, hz] : {std::pair{1.55, kLowHz}, std::pair{1.85, kHighHz}}) {
    const double expected = hz * shift;
    const double measured = PeakFrequency(left, at(seconds), window, expected * 0.97, expected * 1.03, kLoopRate);
    EXPECT_NEAR(Cents(measured, expected), 0.0, 1.0) << hz << " Hz";
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, LoopRender,
                         ::testing::Values(LoopRenderCase{"AsRecorded", 0, 1.0, false},
                                           LoopRenderCase{"UpAndFaster", 3, 100.0 / 108.0, false},
                                           LoopRenderCase{"DownAndSlowerWithFormants", -2, 100.0 / 92.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoopRenderCancel, StopsWhenAsked) {
  QTemporaryDir dir;
  ASSERT_TRUE(WriteWav(dir.filePath("tone.wav"), Harmonics(kLowHz, 3.0, kLoopRate, 2), kLoopRate, 2));
  const std::atomic<bool> cancel{true};
  TLoopBuffer loop;
  EXPECT_EQ(RenderLoopBuffer(dir.filePath("tone.wav"), kLoopA, kLoopB, TStretchSettings{}, 1, cancel, loop),
            TLoopRenderStatus::Cancelled);
  EXPECT_TRUE(loop.Pass.empty());
}

}  // namespace loop_render_test
