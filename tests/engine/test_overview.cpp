// The waveform overview and the beats taken from the BPM detection's pass: every frame
// of the song added once, in order, at its time; the beats where the song's beats are.
#include <gtest/gtest.h>

#include <cmath>
#include <sndfile.h>

#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"

namespace {

// A groove at 120 BPM whose gain marks where the overview must show what: silent
// from 2 to 3 s (before the detection's span), from 10 to 11 s (inside it), at a
// fifth for the last half second (after it).
std::vector<float> MarkedGroove(int rate, int channels) {
  const double seconds = 20.0;
  std::vector<float> stereo = Groove(120.0, seconds, rate);
  std::vector<float> song;
  for (std::size_t f = 0; f < stereo.size() / 2; ++f) {
    const double t = double(f) / rate;
    const float gain = (t >= 2.0 && t < 3.0) || (t >= 10.0 && t < 11.0) ? 0.0f : t >= seconds - 0.5 ? 0.2f : 1.0f;
    for (int c = 0; c < channels; ++c) song.push_back(stereo[2 * f] * gain);
  }
  return song;
}

class OverviewTest : public EngineTest {};

TEST_F(OverviewTest, TheDetectionPassOutlinesTheWholeSongOnceAndPlacesItsBeats) {
  struct Case {
    bool hq;
    int rate, channels;
  };
  CreateEngine();
  for (const Case c : {Case{false, 44100, 2}, Case{true, 48000, 1}}) {
    SCOPED_TRACE(c.hq ? "HQ" : "LQ");
    const QString song = Path(QString("marked-%1.wav").arg(c.rate));
    const std::vector<float> samples = MarkedGroove(c.rate, c.channels);
    ASSERT_TRUE(WriteWav(song, samples, c.rate, c.channels, SF_FORMAT_PCM_16));
    ASSERT_TRUE(Load(song, c.hq));
    EXPECT_EQ(AudioPlayer->FPeaks.FramesAdded(), 0);
    // The beats come last, once the pass has ended.
    ASSERT_TRUE(RunEventsUntil([] { return !AudioPlayer->FBeatsMs.empty(); }, 30000));

    const TSongPeaks& peaks = AudioPlayer->FPeaks;
    EXPECT_EQ(peaks.FramesAdded(), std::int64_t(samples.size()) / c.channels);
    EXPECT_GT(peaks.PeakBetween(0, 1900), 0.5f);
    EXPECT_EQ(peaks.PeakBetween(2020, 2980), 0.0f);
    EXPECT_GT(peaks.PeakBetween(3020, 9980), 0.5f);
    EXPECT_EQ(peaks.PeakBetween(10020, 10980), 0.0f);
    EXPECT_GT(peaks.PeakBetween(11020, 19480), 0.5f);
    const float tail = peaks.PeakBetween(19520, 20000);
    EXPECT_GT(tail, 0.05f);
    EXPECT_LT(tail, 0.25f);

    // The beats lie on the groove's half seconds.
    const std::vector<std::int64_t>& beats = AudioPlayer->FBeatsMs;
    EXPECT_GE(beats.size(), 20u);
    EXPECT_TRUE(std::is_sorted(beats.begin(), beats.end()));
    for (std::int64_t beat : beats) {
      const std::int64_t off = (beat + 250) % 500 - 250;
      EXPECT_LE(std::abs(off), 15) << beat;
    }
  }
}

}  // namespace

namespace {

// The spans stay on the millisecond grid at rates whose 10 ms are not whole frames,
// whatever the blocks the pass hands over.
TEST(SongPeaks, ASampleShowsInTheSpanOfItsTimeAtEveryRate) {
  for (const int rate : {8000, 11025, 22050, 44100, 48000}) {
    SCOPED_TRACE(rate);
    const std::int64_t length = std::int64_t(rate) * 40;
    const std::int64_t loud = std::int64_t(37.1234 * rate);
    std::vector<float> song(std::size_t(length) * 2, 0.01f);
    song[std::size_t(loud) * 2 + 1] = -0.9f;
    TSongPeaks peaks;
    peaks.Start(rate, 2, length);
    for (std::int64_t at = 0; at < length; at += 1237)
      peaks.Add(song.data() + at * 2, long(std::min<std::int64_t>(1237, length - at)));
    EXPECT_TRUE(peaks.Complete());
    EXPECT_FLOAT_EQ(peaks.PeakBetween(37120, 37130), 0.9f);
    EXPECT_FLOAT_EQ(peaks.PeakBetween(37110, 37119), 0.01f);
    EXPECT_FLOAT_EQ(peaks.PeakBetween(37130, 40000), 0.01f);
    EXPECT_FLOAT_EQ(peaks.PeakBetween(0, 40000), 0.9f);
  }
}

}  // namespace
