// Reading ahead before the first output: the same output to the sample, and a first
// DiracProcess that reads no more input than a later one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/stretch/dirac.h"
#include "pulled_source.h"
#include "tone_analysis.h"

namespace tonalift::test {
namespace {

constexpr long kBlock = 512;  // the playback thread's block

struct PrepareCase {
  const char* name;
  double pitchFactor;
  double timeFactor;
  bool afterReset;  // prepared after a reset (a seek) instead of after creation
};

// Output of an instance with the case's factors, in kBlock calls, read ahead or not;
// `firstRead` gets the input frames the first DiracProcess read, `laterRead` the most
// any of the following ones read.
std::vector<float> render(const PrepareCase& c, bool prepared, std::size_t* firstRead, std::size_t* laterRead) {
  PulledSource source{Tones({220.0, 330.0, 1210.0}, 0.25, 4 * kSecond, kRate)};
  DiracInstance* dirac = createPreview(source);
  EXPECT_NE(dirac, nullptr);
  EXPECT_GE(DiracSetProperty(kDiracPropertyPitchFactor, c.pitchFactor, dirac), 0);
  EXPECT_GE(DiracSetProperty(kDiracPropertyTimeFactor, c.timeFactor, dirac), 0);
  if (c.afterReset) {
    pull(dirac, source, kSecond / 3, kBlock);
    source.position = kSecond / 2;
    DiracReset(true, dirac);
  }
  if (prepared) {
    EXPECT_EQ(DiracPrepare(dirac), 0);
  }
  std::size_t before = source.position;
  std::vector<float> out = pull(dirac, source, std::size_t(kBlock), kBlock);
  *firstRead = source.position - before;
  *laterRead = 0;
  for (int block = 0; block < 100; ++block) {
    before = source.position;
    const auto more = pull(dirac, source, std::size_t(kBlock), kBlock);
    *laterRead = std::max(*laterRead, source.position - before);
    out.insert(out.end(), more.begin(), more.end());
  }
  DiracDestroy(dirac);
  return out;
}

class Prepare : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(Prepare, SameOutputAndAFirstBlockNoDearerThanLaterOnes) {
  std::size_t plainFirst = 0, plainLater = 0, preparedFirst = 0, preparedLater = 0;
  const auto plain = render(GetParam(), false, &plainFirst, &plainLater);
  const auto prepared = render(GetParam(), true, &preparedFirst, &preparedLater);
  ASSERT_EQ(prepared.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(prepared[i], plain[i]) << "frame " << i;
  EXPECT_GT(PeakLevel(prepared, 0, prepared.size()), 0.1f);
  // Unprepared, the first call reads the whole start delay besides its own block.
  EXPECT_GT(plainFirst, 2 * plainLater);
  EXPECT_LE(preparedFirst, preparedLater);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Prepare,
    ::testing::Values(PrepareCase{"Unchanged", 1.0, 1.0, false},
                      PrepareCase{"TwoUpSlower", std::pow(2.0, 2.0 / 12.0), 1.0 / 1.05, false},
                      PrepareCase{"OctaveDown", 0.5, 1.0, false}, PrepareCase{"OctaveUp", 2.0, 1.0, false},
                      PrepareCase{"HalfSpeed", 1.0, 2.0, false},
                      PrepareCase{"ThreeDownFasterAfterReset", std::pow(2.0, -3.0 / 12.0), 1.0 / 1.1, true}),
    [](const ::testing::TestParamInfo<PrepareCase>& info) { return std::string(info.param.name); });

TEST(Prepare, OnlyBeforeTheFirstOutput) {
  EXPECT_LT(DiracPrepare(nullptr), 0);
  PulledSource source{Tones({440.0}, 0.5, kSecond, kRate)};
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  pull(dirac, source, std::size_t(kBlock), kBlock);
  const std::size_t position = source.position;
  EXPECT_EQ(DiracPrepare(dirac), 0);
  EXPECT_EQ(source.position, position);  // output has begun: nothing more is read
  DiracDestroy(dirac);
}

TEST(Prepare, AKeySetAfterItTakesEffectAndKeepsWhatWasRead) {
  PulledSource source{Tones({440.0}, 0.5, 4 * kSecond, kRate)};
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  ASSERT_EQ(DiracPrepare(dirac), 0);
  const std::size_t readAhead = source.position;
  const double factor = std::pow(2.0, 3.0 / 12.0);
  ASSERT_GE(DiracSetProperty(kDiracPropertyPitchFactor, factor, dirac), 0);
  auto out = pull(dirac, source, std::size_t(kBlock), kBlock);
  // The change did not start the instance over: the first block needs no new read-ahead.
  EXPECT_LT(source.position - readAhead, readAhead / 2) << "read ahead " << readAhead;
  const auto more = pull(dirac, source, kSecond);
  out.insert(out.end(), more.begin(), more.end());
  DiracDestroy(dirac);
  const double expected = 440.0 * factor;
  const double heard = PeakFrequency(out, kSecond / 5, kSecond * 4 / 5, expected * 0.95, expected * 1.05, kRate);
  EXPECT_NEAR(Cents(heard, expected), 0.0, 3.0);
}

}  // namespace
}  // namespace tonalift::test
