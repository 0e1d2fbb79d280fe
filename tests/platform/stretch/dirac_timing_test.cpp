// Time factor, block sizes, start alignment, reset and live factor changes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/stretch/dirac.h"
#include "pulled_source.h"
#include "tone_analysis.h"

namespace tonalift::test {
namespace {


// Output frames per input frame consumed, over a stretch after the start, so that
// what the stretcher holds buffered cancels out.
double measuredTimeFactor(double timeFactor, double pitchFactor = 1.0) {
  // Long enough that the input cannot run out: at a factor of 0.5 the 3.5 s pulled consume only
  // about 7 s.
  PulledSource source{Tones({330.0, 550.0}, 0.3, 60 * kSecond, kRate)};
  DiracInstance* dirac = createPreview(source);
  EXPECT_NE(dirac, nullptr);
  EXPECT_GE(DiracSetProperty(kDiracPropertyTimeFactor, timeFactor, dirac), 0);
  EXPECT_GE(DiracSetProperty(kDiracPropertyPitchFactor, pitchFactor, dirac), 0);
  pull(dirac, source, kSecond / 2);
  const std::size_t before = source.position;
  const std::size_t span = 3 * kSecond;
  pull(dirac, source, span);
  const std::size_t consumed = source.position - before;
  DiracDestroy(dirac);
  // For a factor of 2.0, three seconds of output use about 1.5 s of input: 3 / 1.5 = 2.
  return double(span) / double(consumed);
}

class TimeFactor : public ::testing::TestWithParam<double> {};

// Dividing by the factor makes the 1 % tolerance relative, equally strict at 0.5 and at 2.0.
TEST_P(TimeFactor, OutputPerInputMatches) {
  EXPECT_NEAR(measuredTimeFactor(GetParam()) / GetParam(), 1.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Factors, TimeFactor, ::testing::Values(120.0 / 121.0, 1.0 / 1.05, 0.5, 2.0));

// Multiplying by 1.05 divides by the time factor. Two semitones are a ratio of about 1.122, so a
// pitch change that leaked into the timing would miss by some 12 %.
TEST(TimeFactor, HoldsWhileTransposed) {
  EXPECT_NEAR(measuredTimeFactor(1.0 / 1.05, std::pow(2.0, 2.0 / 12.0)) * 1.05, 1.0, 0.01);
}

class BlockSize : public ::testing::TestWithParam<long> {};

// Compares every sample with a second instance fed the same signal in calls of 1280 frames.
// Equality is exact, so no state may depend on where a call ends.
TEST_P(BlockSize, EveryCallFillsExactlyItsFramesAndMatchesAnyOtherBlocking) {
  const long block = GetParam();
  // Two calls of the largest block, so that even that size crosses a call boundary.
  const std::size_t total = 2 * 50000;
  const auto signal = Tones({440.0}, 0.5, 4 * kSecond, kRate);

  PulledSource reference{signal};
  DiracInstance* a = createPreview(reference);
  ASSERT_NE(a, nullptr);
  const auto expected = pull(a, reference, total, 1280);
  DiracDestroy(a);

  PulledSource source{signal};
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  const float kUntouched = 12345.0f;
  // The 16 extra samples are a guard zone behind the block. It is refilled before each call, so a
  // write past the end shows in the call that made it.
  std::vector<float> buffer(std::size_t(block) + 16);
  std::vector<float> out;
  float* channels[1] = {buffer.data()};
  source.processThread = std::this_thread::get_id();
  while (out.size() < total) {
    std::fill(buffer.begin(), buffer.end(), kUntouched);
    // Raised only around the call, so that the source can tell a read made during DiracProcess
    // from one made at another time. The counters are checked after the loop.
    source.insideProcess = true;
    const long rc = DiracProcess(channels, block, dirac);
    source.insideProcess = false;
    ASSERT_GE(rc, 0);
    for (std::size_t i = std::size_t(block); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUntouched);
    out.insert(out.end(), buffer.begin(), buffer.begin() + block);
  }
  DiracDestroy(dirac);
  // The last call may run past the total: blocks of 17 end at 100011 frames, which are cut back to
  // 100000 for the comparison.
  out.resize(total);
  for (std::size_t i = 0; i < total; ++i) ASSERT_EQ(out[i], expected[i]) << "frame " << i;
  EXPECT_EQ(source.callsOutsideProcess, 0);
  EXPECT_EQ(source.callsOnOtherThreads, 0);
  EXPECT_LE(source.largestRequest, 100000);
}

INSTANTIATE_TEST_SUITE_P(Frames, BlockSize, ::testing::Values(1L, 17L, 1280L, 4096L, 50000L));

TEST(Process, ClearsTheBufferAndRefusesBadArguments) {
  PulledSource source;
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  // Filled with a value other than zero, so the zeros found afterwards must have been written by
  // the call.
  std::vector<float> buffer(64, 7.0f);
  float* channels[1] = {buffer.data()};
  EXPECT_EQ(DiracProcess(channels, 64, dirac), 64);
  for (float v : buffer) EXPECT_EQ(v, 0.0f);  // silence in, silence out
  // Zero frames is a valid request that returns 0, whereas the bad arguments below return a
  // negative value.
  EXPECT_EQ(DiracProcess(channels, 0, dirac), 0);
  EXPECT_LT(DiracProcess(channels, -1, dirac), 0);
  EXPECT_LT(DiracProcess(nullptr, 64, dirac), 0);
  // A valid channel array whose one entry is null, a separate case from the null array above.
  float* none[1] = {nullptr};
  EXPECT_LT(DiracProcess(none, 64, dirac), 0);
  EXPECT_LT(DiracProcess(channels, 64, nullptr), 0);
  DiracDestroy(dirac);
}

// Where the strongest sample of a single click lands.
std::size_t clickPosition(double pitchFactor, double timeFactor, std::size_t clickAt) {
  // clickAt indexes this buffer directly and so must stay below two seconds of frames.
  std::vector<float> signal(2 * kSecond, 0.0f);
  signal[clickAt] = 0.9f;
  PulledSource source{signal};
  DiracInstance* dirac = createPreview(source);
  EXPECT_NE(dirac, nullptr);
  EXPECT_GE(DiracSetProperty(kDiracPropertyPitchFactor, pitchFactor, dirac), 0);
  EXPECT_GE(DiracSetProperty(kDiracPropertyTimeFactor, timeFactor, dirac), 0);
  // Scaled by the time factor so that the output covers the whole signal, wherever the click
  // lands.
  const auto out = pull(dirac, source, std::size_t(2 * kSecond * timeFactor));
  DiracDestroy(dirac);
  std::size_t best = 0;
  // Compares magnitudes because the click may come out negative. The first of equal peaks wins,
  // and silent output gives 0.
  for (std::size_t i = 0; i < out.size(); ++i)
    if (std::abs(out[i]) > std::abs(out[best])) best = i;
  return best;
}

struct AlignmentCase {
  double pitchFactor;
  double timeFactor;
};

class StartAlignment : public ::testing::TestWithParam<AlignmentCase> {};

// Only the time factor moves the click: a quarter second in, it belongs at half a second for a
// factor of 2.0 and stays at a quarter when only the pitch changes.
TEST_P(StartAlignment, OutputIsNotDelayed) {
  const auto [pitch, time] = GetParam();
  const std::size_t clickAt = kSecond / 4;
  const double expected = double(clickAt) * time;
  // Within one processing hop of the stretcher: about 6 ms at an overall ratio of 2.
  const double tolerance = (pitch * time > 1.5 ? 0.010 : 0.005) * kSecond;
  EXPECT_NEAR(double(clickPosition(pitch, time, clickAt)), expected, tolerance);
}

// Pitch times time is 2 in the last two cases, which get the 10 ms tolerance. The others, at 1,
// about 1.07 and 0.5, are held to 5 ms.
INSTANTIATE_TEST_SUITE_P(Factors, StartAlignment,
                         ::testing::Values(AlignmentCase{1.0, 1.0}, AlignmentCase{std::pow(2.0, 2.0 / 12.0), 1.0 / 1.05},
                                           AlignmentCase{0.5, 1.0}, AlignmentCase{2.0, 1.0}, AlignmentCase{1.0, 2.0}));

TEST(Reset, DropsBufferedAudio) {
  PulledSource source{Tones({440.0}, 0.5, kSecond, kRate)};
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  ASSERT_GE(DiracSetProperty(kDiracPropertyPitchFactor, std::pow(2.0, 3.0 / 12.0), dirac), 0);
  const auto before = pull(dirac, source, kSecond / 2);
  // Makes sure the tone was really playing; otherwise the silence checked below would prove
  // nothing.
  ASSERT_GT(PeakLevel(before, kSecond / 4, kSecond / 4), 0.3f);
  source.signal.clear();  // only silence from here
  DiracReset(true, dirac);
  const auto after = pull(dirac, source, kSecond / 2);
  DiracDestroy(dirac);
  EXPECT_LT(PeakLevel(after, 0, after.size()), 1e-4f);
}

TEST(Reset, NextOutputComesFromInputReadAfterIt) {
  PulledSource source{Tones({440.0}, 0.5, kSecond, kRate)};
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  pull(dirac, source, kSecond / 2);
  // The signal is swapped and rewound before the reset, so whatever the instance reads from then
  // on is the 660 Hz tone. Any 440 Hz left in the output was buffered earlier.
  source.signal = Tones({660.0}, 0.5, kSecond, kRate);
  source.position = 0;
  DiracReset(true, dirac);
  const auto after = pull(dirac, source, kSecond / 2);
  DiracDestroy(dirac);
  // 4410 frames hold 44 whole cycles of 440 Hz and 66 of 660 Hz, so a steady tone at one hardly
  // registers at the other.
  EXPECT_GT(Magnitude(after, 0, 4410, 660.0, kRate), 100.0 * Magnitude(after, 0, 4410, 440.0, kRate));
  EXPECT_GT(PeakLevel(after, 0, 441), 0.05f);  // the new tone starts at once
}

TEST(LiveFactors, PitchChangeTakesEffectForTheFollowingOutput) {
  PulledSource source{Tones({440.0}, 0.5, 4 * kSecond, kRate)};
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  // Gets the instance running first, so the factor changes in mid-stream with no reset.
  pull(dirac, source, kSecond);
  const double factor = std::pow(2.0, 3.0 / 12.0);
  ASSERT_GE(DiracSetProperty(kDiracPropertyPitchFactor, factor, dirac), 0);
  const auto out = pull(dirac, source, kSecond);
  DiracDestroy(dirac);
  const double expected = 440.0 * factor;
  // The first fifth of a second after the change is not judged. The band, about 497 to 549 Hz,
  // leaves out the old 440 Hz.
  const double heard = PeakFrequency(out, kSecond / 5, kSecond * 4 / 5, expected * 0.95, expected * 1.05, kRate);
  EXPECT_NEAR(Cents(heard, expected), 0.0, 3.0);
}

}  // namespace
}  // namespace tonalift::test
