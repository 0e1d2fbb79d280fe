// Pitch and formant factors, measured on generated tones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/stretch/dirac.h"
#include "pulled_source.h"
#include "tone_analysis.h"

namespace tonalift::test {
namespace {

// Measures generated tones after processing, to check that the pitch factor moves the notes and
// that the formant factor moves the spectral envelope separately. Each test sets its factors on a
// fresh preview instance, pulls a few seconds, destroys the instance and analyses the collected
// samples. The first half second is left out of the measurements. One long window holds the
// average pitch to 3 cents, and the tone tests add short sliding windows, held to 10 cents, for
// wobble that the average would hide.
constexpr std::size_t kWindow = kSecond / 10;  // 100 ms

// semitones(12) is 2.0 and semitones(-n) is the reciprocal of semitones(n), which the formant test
// relies on.
double semitones(int n) { return std::pow(2.0, n / 12.0); }

class PitchFactor : public ::testing::TestWithParam<int> {};

TEST_P(PitchFactor, SineLandsInTuneInEveryWindow) {
  const int n = GetParam();
  PulledSource source{Tones({440.0}, 0.5, 5 * kSecond, kRate)};
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  ASSERT_GE(DiracSetProperty(kDiracPropertyPitchFactor, semitones(n), dirac), 0);
  const auto out = pull(dirac, source, 4 * kSecond);
  DiracDestroy(dirac);

  const double expected = 440.0 * semitones(n);
  const std::size_t steady = kSecond / 2;
  const double heard = PeakFrequency(out, steady, out.size() - steady, expected * 0.99, expected * 1.01, kRate);
  EXPECT_NEAR(Cents(heard, expected), 0.0, 3.0);
  // Windows overlap by half, so a disturbance at the edge of one lies near the middle of the next.
  // The search band of 10 % is far wider than the 10 cents allowed, leaving room for a wrong pitch
  // to show.
  for (std::size_t at = steady; at + kWindow <= out.size(); at += kWindow / 2) {
    const double c = Cents(PeakFrequency(out, at, kWindow, expected * 0.9, expected * 1.1, kRate), expected);
    ASSERT_NEAR(c, 0.0, 10.0) << "100 ms window at " << double(at) / kSecond << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Semitones, PitchFactor, ::testing::Values(-12, -3, 2, 3, 12));

TEST(PitchFactorChord, MinorTriadOctaveDownStaysInTune) {
  const std::vector<double> triad{220.0, 261.6256, 329.6276};  // A3 C4 E4
  PulledSource source{Tones(triad, 0.25, 5 * kSecond, kRate)};
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  ASSERT_GE(DiracSetProperty(kDiracPropertyPitchFactor, 0.5, dirac), 0);
  const auto out = pull(dirac, source, 4 * kSecond);
  DiracDestroy(dirac);

  const std::size_t steady = kSecond / 2;
  const std::size_t window = 4 * kWindow;  // resolves notes 20 Hz apart
  for (double note : triad) {
    const double expected = note / 2.0;
    const double heard = PeakFrequency(out, steady, out.size() - steady, expected * 0.99, expected * 1.01, kRate);
    EXPECT_NEAR(Cents(heard, expected), 0.0, 3.0) << note;
    for (std::size_t at = steady; at + window <= out.size(); at += window / 2) {
      // The band must leave out the other notes: around 130.8 Hz it runs from about 126.9 to
      // 134.7, clear of 110 and 164.8.
      EXPECT_NEAR(Cents(PeakFrequency(out, at, window, expected * 0.97, expected * 1.03, kRate), expected), 0.0, 10.0)
          << note << " Hz, window at " << double(at) / kSecond << " s";
    }
  }
}

struct FormantCase {
  int semitones;
  bool keepFormant;
};

class FormantFactor : public ::testing::TestWithParam<FormantCase> {};

TEST_P(FormantFactor, EnvelopePeakFollowsTheFactor) {
  const auto [n, keep] = GetParam();
  const double f0 = 110.0, formant = 1000.0;
  PulledSource source{makeVowel(f0, formant, 4 * kSecond)};
  DiracInstance* dirac = createPreview(source);
  ASSERT_NE(dirac, nullptr);
  // The pitch factor alone carries the envelope along with the notes, so keeping it in place takes
  // the reciprocal: 1.335 up and 0.749 back for five semitones.
  if (keep) {
    ASSERT_GE(DiracSetProperty(kDiracPropertyFormantFactor, semitones(-n), dirac), 0);
  }
  ASSERT_GE(DiracSetProperty(kDiracPropertyPitchFactor, semitones(n), dirac), 0);
  const auto out = pull(dirac, source, 3 * kSecond);
  DiracDestroy(dirac);

  const double shiftedF0 = f0 * semitones(n);
  const std::size_t steady = kSecond / 2;
  const double heard = PeakFrequency(out, steady, 2 * kSecond, shiftedF0 * 0.98, shiftedF0 * 1.02, kRate);
  EXPECT_NEAR(Cents(heard, shiftedF0), 0.0, 3.0);
  const double peak = envelopePeak(out, steady, 2 * kSecond, shiftedF0, 4000.0);
  const double expected = keep ? formant : formant * semitones(n);
  // Five semitones up, the peak belongs near 1335 Hz when it moves and 1000 Hz when kept. An 8 %
  // tolerance still keeps those two apart.
  EXPECT_NEAR(peak / expected, 1.0, 0.08) << "envelope peak " << peak << " Hz, expected " << expected;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormantFactor,
                         ::testing::Values(FormantCase{5, false}, FormantCase{5, true}, FormantCase{-5, false},
                                           FormantCase{-5, true}, FormantCase{12, true}));

}  // namespace
}  // namespace tonalift::test
