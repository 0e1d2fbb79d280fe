// Tempo and key detection on synthesised songs (drums, bass, chords, melody) of known
// tempo and key: the tempo label shows a whole number, so the tempo must land within
// 0.5 BPM; keys must be named exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "platform/audio/analysis/key_detector.h"
#include "platform/audio/analysis/tempo_detector.h"
#include "song_fixture.h"
#include "support/measure.h"

namespace {

struct SongCase {
  SongSpec song;
  double minBpm;
  double maxBpm;
};

void PrintTo(const SongCase& c, std::ostream* os) {
  *os << c.song.bpm << " BPM " << c.song.key << " " << c.song.sampleRate << " Hz";
}

double DetectTempo(const MonoAudio& audio, std::size_t block, double minBpm, double maxBpm) {
  TempoDetector detector(audio.sampleRate);
  for (std::size_t at = 0; at < audio.samples.size(); at += block)
    detector.process(audio.samples.data() + at, std::min(block, audio.samples.size() - at));
  return detector.finish(minBpm, maxBpm);
}

KeyEstimate DetectKey(const MonoAudio& audio) {
  KeyDetector detector(audio.sampleRate);
  detector.process(audio.samples.data(), audio.samples.size());
  return detector.finish();
}

class DetectorSongs : public testing::TestWithParam<SongCase> {};

TEST_P(DetectorSongs, FindsTempoWithinHalfABpmAndTheExactKey) {
  const SongCase& c = GetParam();
  const MonoAudio audio = SynthesiseSong(c.song);
  ASSERT_FALSE(audio.samples.empty()) << "song synthesis failed";
  EXPECT_NEAR(DetectTempo(audio, 4096, c.minBpm, c.maxBpm), c.song.bpm, 0.5);
  const KeyEstimate key = DetectKey(audio);
  EXPECT_EQ(KeyName(key.key), c.song.key);
  EXPECT_GT(key.confidence, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    KnownSongs, DetectorSongs,
    testing::Values(SongCase{{120.0, "A minor", 44100, 30.0, "rock"}, 60.0, 180.0},
                    SongCase{{97.5, "F# major", 44100, 30.0, "four"}, 60.0, 180.0},
                    SongCase{{133.0, "Eb minor", 48000, 30.0, "rock"}, 60.0, 180.0},
                    SongCase{{88.25, "Bb major", 48000, 30.0, "rock"}, 60.0, 180.0},
                    // Slow and fast songs: the range settles the octave.
                    SongCase{{151.5, "E major", 44100, 30.0, "four"}, 100.0, 200.0},
                    SongCase{{72.5, "C major", 44100, 30.0, "rock"}, 50.0, 100.0},
                    SongCase{{176.0, "G# minor", 44100, 24.0, "rock"}, 100.0, 200.0}));

TEST(TempoDetector, ResultDoesNotDependOnHowTheSongIsCutIntoBlocks) {
  const MonoAudio audio = SynthesiseSong({110.0, "D major", 44100, 20.0, "rock"});
  ASSERT_FALSE(audio.samples.empty());
  const double whole = DetectTempo(audio, audio.samples.size(), 60.0, 180.0);
  EXPECT_NEAR(whole, 110.0, 0.5);
  EXPECT_DOUBLE_EQ(DetectTempo(audio, 333, 60.0, 180.0), whole);
  EXPECT_DOUBLE_EQ(DetectTempo(audio, 4096, 60.0, 180.0), whole);
}

TEST(TempoDetector, SignalsWithoutABeatGiveNoTempo) {
  const int rate = 44100;
  MonoAudio silence{std::vector<float>(rate * 15, 0.0f), rate};
  EXPECT_LT(DetectTempo(silence, 4096, 60.0, 180.0), 0.0);

  MonoAudio noise{std::vector<float>(rate * 15), rate};
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
  for (float& s : noise.samples) s = uniform(random);
  EXPECT_LT(DetectTempo(noise, 4096, 60.0, 180.0), 0.0);

  // Two held sines (C and E): the onset function of pure tones is tiny and flat, and
  // its noise must not be taken for a beat.
  MonoAudio chord{std::vector<float>(rate * 20), rate};
  for (std::size_t i = 0; i < chord.samples.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    chord.samples[i] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 261.63 * t) + 0.4 * std::sin(2 * std::numbers::pi * 329.63 * t));
  }
  EXPECT_LT(DetectTempo(chord, 4096, 60.0, 200.0), 0.0);

  MonoAudio tooShort{std::vector<float>(rate / 2, 0.1f), rate};
  EXPECT_LT(DetectTempo(tooShort, 4096, 60.0, 180.0), 0.0);
}

// A song tuned to A = `hz` is reported that many cents from 440, its key unchanged;
// the cases span both halves of a semitone and both ends of the range.
TEST(KeyDetector, ReportsTheRecordingsTuningWithinTwoCents) {
  for (const double hz : {440.0, 446.0, 434.0, 451.0, 429.5}) {
    SCOPED_TRACE(hz);
    const MonoAudio audio = SynthesiseSong({104.0, "D major", 44100, 16.0, "rock", hz});
    ASSERT_FALSE(audio.samples.empty());
    const KeyEstimate estimate = DetectKey(audio);
    EXPECT_NEAR(estimate.tuningCents, Cents(hz, 440.0), 2.0);
    EXPECT_EQ(KeyName(estimate.key), "D major");
  }
}

// Held chords of pure tones, I IV V I in C major: at every rate a song comes in, the
// key is C major (at low rates the chroma's top octave lies above what the analysis
// keeps and must not fold back onto other pitch classes).
TEST(KeyDetector, NamesTheKeyOfSongsAtLowAndHighRates) {
  const double chords[][3] = {{261.63, 329.63, 392.00}, {349.23, 440.00, 523.25},
                              {392.00, 493.88, 587.33}, {261.63, 329.63, 392.00}};
  for (const int rate : {8000, 11025, 16000, 22050, 32000, 44100, 96000}) {
    SCOPED_TRACE(rate);
    MonoAudio audio{{}, rate};
    for (const auto& chord : chords)
      for (int i = 0; i < rate * 2; ++i) {
        const double t = static_cast<double>(i) / rate;
        double sample = 0.0;
        for (const double hz : chord) sample += 0.2 * std::sin(2 * std::numbers::pi * hz * t);
        audio.samples.push_back(static_cast<float>(sample));
      }
    const KeyEstimate estimate = DetectKey(audio);
    EXPECT_EQ(KeyName(estimate.key), "C major");
    EXPECT_NEAR(estimate.tuningCents, 0.0, 3.0);
  }
}

TEST(KeyDetector, SilenceHasNoKey) {
  MonoAudio silence{std::vector<float>(44100 * 10, 0.0f), 44100};
  const KeyEstimate none = DetectKey(silence);
  EXPECT_EQ(KeyName(none.key), "unknown");
  EXPECT_EQ(none.confidence, 0.0);
  KeyDetector nothingFed(44100);
  EXPECT_EQ(nothingFed.finish().key.tonic, -1);
}

}  // namespace
