// A running instance made for live pitch changes (kDiracPropertyLivePitch) takes a new
// pitch factor between two DiracProcess calls without a step, also when the change
// crosses 1.0 or lands on it, and is heard at the new key from its next block on. An
// instance without it makes a loud step when a change crosses 1.0.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/stretch/dirac.h"
#include "pulled_source.h"
#include "tone_analysis.h"

namespace tonalift::test {
namespace {

constexpr double kLiveToneHz = 440.0;
constexpr long kChangeBlock = 512;
constexpr std::size_t kReadingWindow = 441;  // 10 ms
// The first frame of the block after the change: whole blocks, about a second in.
constexpr std::size_t kChangeAt = kSecond / kChangeBlock * kChangeBlock;

// About a second at `from` semitones, then a second and a half at `to`, changed
// between two blocks at kChangeAt.
std::vector<float> renderChange(double from, double to, bool livePitch) {
  PulledSource source{Sine(kLiveToneHz, 4.0, kRate, 1)};
  DiracInstance* dirac = createPreview(source);
  EXPECT_NE(dirac, nullptr);
  if (livePitch) EXPECT_EQ(DiracSetProperty(kDiracPropertyLivePitch, 1.0, dirac), 0);
  EXPECT_EQ(DiracSetProperty(kDiracPropertyPitchFactor, std::exp2(from / 12.0), dirac), 0);
  EXPECT_EQ(DiracPrepare(dirac), 0);
  std::vector<float> out = pull(dirac, source, kChangeAt, kChangeBlock);
  EXPECT_EQ(DiracSetProperty(kDiracPropertyPitchFactor, std::exp2(to / 12.0), dirac), 0);
  const std::vector<float> after = pull(dirac, source, kChangeAt * 3 / 2, kChangeBlock);
  out.insert(out.end(), after.begin(), after.end());
  DiracDestroy(dirac);
  return out;
}

struct Crossing {
  double from, to;
};

void PrintTo(const Crossing& c, std::ostream* out) { *out << c.from << " to " << c.to; }

class LivePitch : public ::testing::TestWithParam<Crossing> {};

}  // namespace

TEST_P(LivePitch, ChangesWithoutAStepAndAtOnce) {
  const Crossing c = GetParam();
  const std::vector<float> out = renderChange(c.from, c.to, true);
  const double before = kLiveToneHz * std::exp2(c.from / 12.0), after = kLiveToneHz * std::exp2(c.to / 12.0);
  const float ownSlope = std::max(LargestStep(out, kChangeAt / 2, kChangeAt - kChangeBlock),
                                  LargestStep(out, 2 * kChangeAt, out.size()));
  EXPECT_LE(LargestStep(out, kChangeAt - kChangeBlock, 2 * kChangeAt), 1.5f * ownSlope);
  EXPECT_GT(ownSlope, 0.5 * 2.0 * M_PI * std::min(before, after) * 0.5 / kRate);  // the tone is there
  // From the second window after the change on, every 10 ms is at the new key: no
  // glide, and no glitch later on when the instance has drained what it held.
  for (std::size_t at = kChangeAt + kReadingWindow; at + kReadingWindow <= out.size(); at += kReadingWindow)
    ASSERT_NEAR(Cents(SineFrequency(out, at, kReadingWindow, kRate), after), 0.0, 10.0)
        << (at - kChangeAt) * 1000 / kRate << " ms after the change";
}

INSTANTIATE_TEST_SUITE_P(Changes, LivePitch,
                         ::testing::Values(Crossing{1, 0}, Crossing{-5, 0}, Crossing{1, -1}, Crossing{-1, 1},
                                           Crossing{0, 1}, Crossing{12, -12}));

TEST(LivePitch, WithoutItACrossingOfOneSteps) {
  const std::vector<float> out = renderChange(1, -1, false);
  const float ownSlope = LargestStep(out, kChangeAt / 2, kChangeAt - kChangeBlock);
  EXPECT_GT(LargestStep(out, kChangeAt - kChangeBlock, 2 * kChangeAt), 3.0f * ownSlope);
}

TEST(LivePitch, IsRefusedOnceTheInstanceRuns) {
  PulledSource source{Sine(kLiveToneHz, 1.0, kRate, 1)};
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  pull(dirac, source, kChangeBlock, kChangeBlock);
  EXPECT_EQ(DiracSetProperty(kDiracPropertyLivePitch, 1.0, dirac), kDiracErrorFeatureNotSupported);
  EXPECT_EQ(DiracSetProperty(kDiracPropertyLivePitch, 0.0, dirac), 0);  // as it is
  DiracDestroy(dirac);
}

}  // namespace tonalift::test
