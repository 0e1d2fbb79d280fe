// Starting an instance inside a song: with its lead-in read from the song, the first
// output is as clean as continuous playback (no burst of high frequencies from a
// hard edge) and still starts at the frame asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/stretch/dirac.h"
#include "pulled_source.h"
#include "tone_analysis.h"

namespace tonalift::test {
namespace {

constexpr long kPlaybackBlock = 512;
// Mid-waveform, where a resume lands after a key change.
constexpr std::size_t kResumeAt = kSecond + 12345;
const std::vector<double> kTriad = {220.0, 261.63, 329.63};  // A minor

// Output of an instance started at kResumeAt with `semitones`, its lead-in silent
// (false) or read from the song before kResumeAt (true).
std::vector<float> resume(const std::vector<float>& song, int semitones, double timeFactor, bool leadInFromSong) {
  PulledSource source{song};
  DiracInstance* dirac = createPreview(source);
  EXPECT_NE(dirac, nullptr);
  EXPECT_GE(DiracSetProperty(kDiracPropertyPitchFactor, std::exp2(semitones / 12.0), dirac), 0);
  EXPECT_GE(DiracSetProperty(kDiracPropertyTimeFactor, timeFactor, dirac), 0);
  if (leadInFromSong) {
    const long leadIn = DiracLeadInFrames(dirac);
    EXPECT_GT(leadIn, 0);
    source.position = kResumeAt - std::size_t(leadIn);
    EXPECT_EQ(DiracPrepareWithLeadIn(dirac, leadIn), 0);
  } else {
    source.position = kResumeAt;
    EXPECT_EQ(DiracPrepare(dirac), 0);
  }
  std::vector<float> out = pull(dirac, source, kSecond / 2, kPlaybackBlock);
  DiracDestroy(dirac);
  return out;
}

}  // namespace

TEST(DiracLeadIn, ResumeInsideASongHasNoBurstAtAnyKey) {
  const std::vector<float> song = Tones(kTriad, 0.2, 3 * kSecond, kRate);
  for (int semitones : {-12, -7, -3, 1, 5, 11, 12}) {
    SCOPED_TRACE(semitones);
    const std::vector<float> hard = resume(song, semitones, 1.0, false);
    const std::vector<float> clean = resume(song, semitones, 1.0, true);
    // The first 46 ms: where a fresh instance on a hard edge bursts.
    EXPECT_LE(HighShareDb(clean, 0, 2048, 2500.0, kRate), -80.0);
    EXPECT_LT(HighShareDb(clean, 0, 2048, 2500.0, kRate), HighShareDb(hard, 0, 2048, 2500.0, kRate));
  }
}

TEST(DiracLeadIn, OutputStillStartsAtTheResumeFrame) {
  // A click 100 ms after the resume frame must come out 100 ms (times the time
  // factor) into the output, with the lead-in read or not.
  std::vector<float> song = Tones(kTriad, 0.05, 3 * kSecond, kRate);
  const std::size_t clickAt = kResumeAt + kSecond / 10;
  for (std::size_t i = 0; i < 64; ++i)
    song[clickAt + i] += 0.8f * float(std::sin(std::numbers::pi * double(i) / 64.0));
  for (double timeFactor : {1.0, 1.25}) {
    SCOPED_TRACE(timeFactor);
    const auto loudest = [](const std::vector<float>& out) {
      return std::size_t(std::max_element(out.begin(), out.end()) - out.begin());
    };
    const double plain = double(loudest(resume(song, 0, timeFactor, false)));
    const double withLeadIn = double(loudest(resume(song, 0, timeFactor, true)));
    EXPECT_NEAR(withLeadIn, double(kSecond) / 10 * timeFactor, 0.002 * kSecond);
    EXPECT_NEAR(withLeadIn, plain, 0.001 * kSecond);
  }
}

}  // namespace tonalift::test
