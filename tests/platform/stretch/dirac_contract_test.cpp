// What DiracCreate and DiracSetProperty accept and refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/stretch/dirac.h"
#include "pulled_source.h"
#include "tone_analysis.h"

namespace tonalift::test {
namespace {


// Checks which arguments create an instance, which property selectors and values are refused, and
// how far an extreme factor is pulled back. Creation cases only compare the returned pointer with
// null. The setter's return value does not show a clamp, so the clamp cases set a factor on a
// preview instance, pull audio through it and measure the result: pitch from the frequency heard,
// time from the input consumed per output frame. An instance reads from the test's local source,
// so it is destroyed before that source goes out of scope.
struct CreateCase {
  long lambda;
  long quality;
  long channels;
  float rate;
  bool accepted;
};

class Create : public ::testing::TestWithParam<CreateCase> {};

TEST_P(Create, AcceptsOnlyMonoAtSupportedRatesAndKnownValues) {
  const auto c = GetParam();
  PulledSource source;
  DiracInstance* dirac = DiracCreate(c.lambda, c.quality, c.channels, c.rate, &PulledSource::read, &source);
  EXPECT_EQ(dirac != nullptr, c.accepted);
  // Runs for refused cases too, where the pointer is null.
  DiracDestroy(dirac);
}

// Each refused case differs from the accepted {200, 300, 1, 44100} in one argument, so a failure
// names the check at fault. NaN has its own case because it compares false with any bound: a test
// for too low or too high would let it through.
INSTANTIATE_TEST_SUITE_P(
    Cases, Create,
    ::testing::Values(CreateCase{200, 300, 1, 44100.0f, true}, CreateCase{205, 303, 1, 48000.0f, true},
                      CreateCase{203, 301, 1, 46000.0f, true}, CreateCase{200, 300, 2, 44100.0f, false},
                      CreateCase{200, 300, 0, 44100.0f, false}, CreateCase{200, 300, 1, 32000.0f, false},
                      CreateCase{200, 300, 1, 96000.0f, false}, CreateCase{200, 300, 1, 44099.0f, false},
                      CreateCase{199, 300, 1, 44100.0f, false}, CreateCase{206, 300, 1, 44100.0f, false},
                      CreateCase{200, 299, 1, 44100.0f, false}, CreateCase{200, 304, 1, 44100.0f, false},
                      CreateCase{200, 300, 1, std::numeric_limits<float>::quiet_NaN(), false}));

TEST(Create, EveryLambdaAndQualityIsAccepted) {
  PulledSource source;
  for (long lambda = kDiracLambdaPreview; lambda <= kDiracLambda5; ++lambda) {
    for (long quality = kDiracQualityPreview; quality <= kDiracQualityBest; ++quality) {
      DiracInstance* dirac = DiracCreate(lambda, quality, 1, 44100.0f, &PulledSource::read, &source);
      EXPECT_NE(dirac, nullptr) << lambda << "/" << quality;
      DiracDestroy(dirac);
    }
  }
}

TEST(Create, RefusesAMissingReadProcedure) {
  EXPECT_EQ(DiracCreate(200, 300, 1, 44100.0f, nullptr, nullptr), nullptr);
}

TEST(SetProperty, RefusesUnknownSelectorsAndNonNumbers) {
  PulledSource source;
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  EXPECT_EQ(DiracSetProperty(99, 1.0, dirac), kDiracErrorParamErr);
  // The first value after the live pitch selector. A new selector given that value makes this line
  // fail, so move it along with the list.
  EXPECT_EQ(DiracSetProperty(kDiracPropertyLivePitch + 1, 1.0, dirac), kDiracErrorParamErr);
  // NaN is an error, unlike a finite factor out of range, which the clamp tests below expect to be
  // accepted.
  EXPECT_LT(DiracSetProperty(kDiracPropertyPitchFactor, std::nan(""), dirac), 0);
  EXPECT_LT(DiracSetProperty(kDiracPropertyPitchFactor, 1.0, nullptr), 0);
  EXPECT_GE(DiracSetProperty(kDiracPropertyPitchFactor, 1.5, dirac), 0);
  EXPECT_GE(DiracSetProperty(kDiracPropertyTimeFactor, 0.8, dirac), 0);
  EXPECT_GE(DiracSetProperty(kDiracPropertyFormantFactor, 1.0 / 1.5, dirac), 0);
  DiracDestroy(dirac);
}

struct PitchClampCase {
  double inputHz;
  double factor;
  double expectedHz;
};

class PitchClamp : public ::testing::TestWithParam<PitchClampCase> {};

TEST_P(PitchClamp, FactorIsKeptWithinTenfold) {
  const auto c = GetParam();
  PulledSource source{Tones({c.inputHz}, 0.5, 3 * kSecond, kRate)};
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  ASSERT_GE(DiracSetProperty(kDiracPropertyPitchFactor, c.factor, dirac), 0);
  const auto out = pull(dirac, source, 2 * kSecond);
  DiracDestroy(dirac);
  const double heard = PeakFrequency(out, kSecond / 2, kSecond, c.expectedHz * 0.9, c.expectedHz * 1.1, kRate);
  EXPECT_NEAR(Cents(heard, c.expectedHz), 0.0, 5.0);
}

// 80 Hz times 40 would be 3200 Hz; held to 10 it is 800. 4000 Hz times 0.01 is held to 0.1 and
// gives 400, and a negative factor ends at the same lower limit.
INSTANTIATE_TEST_SUITE_P(Cases, PitchClamp,
                         ::testing::Values(PitchClampCase{80.0, 40.0, 800.0}, PitchClampCase{4000.0, 0.01, 400.0},
                                           PitchClampCase{4000.0, -3.0, 400.0}));

struct TimeClampCase {
  double factor;
  double expected;
};

class TimeClamp : public ::testing::TestWithParam<TimeClampCase> {};

TEST_P(TimeClamp, FactorIsKeptWithinTenfold) {
  const auto c = GetParam();
  // At the lower limit of 0.1 the five seconds pulled below consume about 50 s of input, so the
  // tone must be far longer than the output.
  PulledSource source{Tones({440.0}, 0.5, 200 * kSecond, kRate)};
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  ASSERT_GE(DiracSetProperty(kDiracPropertyTimeFactor, c.factor, dirac), 0);
  // Output thrown away, so that the input read ahead at the start is not counted in the
  // measurement.
  pull(dirac, source, kSecond);
  const std::size_t before = source.position;
  pull(dirac, source, 4 * kSecond);
  // At the upper limit, four seconds of output consume about 0.4 s of input: 4 / 0.4 = 10.
  const double measured = double(4 * kSecond) / double(source.position - before);
  DiracDestroy(dirac);
  EXPECT_NEAR(measured / c.expected, 1.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeClamp,
                         ::testing::Values(TimeClampCase{50.0, 10.0}, TimeClampCase{0.001, 0.1}));

}  // namespace
}  // namespace tonalift::test
