// The HQ engine heard through the audio server: key changes land in tune with and
// without formant preservation, a tempo step moves the song position at the new
// speed, a change costs nothing beyond its pause, and a pause is heard at once.
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <sndfile.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"
#include "platform/audio/output_backend.h"

namespace {

// A sweep up from 200 Hz by 100 Hz a second: the frequency heard tells the song time.
std::vector<float> Sweep(double seconds) {
  std::vector<float> stereo(std::size_t(seconds * 44100) * 2);
  double phase = 0;
  for (std::size_t i = 0; i < stereo.size() / 2; ++i) {
    phase += 2 * M_PI * (200.0 + 100.0 * double(i) / 44100) / 44100;
    stereo[2 * i] = stereo[2 * i + 1] = float(0.5 * std::sin(phase));
  }
  return stereo;
}

class HqTest : public EngineTest {
 protected:
  void LoadHqSong(const QString& name, const std::vector<float>& song, int subtype) {
    CreateEngine();
    const QString path = Path(name);
    ASSERT_TRUE(WriteWav(path, song, 44100, 2, subtype));
    MainForm->FUseDirac = true;
    ASSERT_TRUE(AudioPlayer->LoadSong(path, MainForm->SongSettings()));
  }
  void LoadTone(double seconds, bool harmonics = false) {
    LoadHqSong("tone.wav", harmonics ? Harmonics(440.0, seconds, 44100, 2) : Sine(440.0, seconds, 44100, 2),
               SF_FORMAT_PCM_16);
  }
  // The change as the main window makes it while the song plays.
  void Change(const std::function<void()>& apply) {
    AudioPlayer->Pause();
    apply();
    AudioPlayer->Play();
  }
};

struct PitchCase {
  int semitones;
  bool formant;
};

class HqPitchTest : public HqTest, public ::testing::WithParamInterface<PitchCase> {};

}  // namespace

TEST_P(HqPitchTest, TransposedToneIsInTune) {
  const PitchCase c = GetParam();
  // Six harmonics, so that a preserved formant envelope still leaves the tone loud.
  LoadTone(4.0, true);
  AudioPlayer->SetDiracFormant(c.formant);
  AudioPlayer->Play();
  RunEvents(300);
  Change([&] { AudioPlayer->SetPitch(float(c.semitones)); });
  EXPECT_EQ(AudioPlayer->FPitchFactor, std::pow(2.0, c.semitones / 12.0));
  EXPECT_EQ(AudioPlayer->FFormantFactor, std::pow(2.0, -c.semitones / 12.0));
  RunEvents(500);
  MonitorRecorder recorder(sink->name);
  RunEvents(1100);
  const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  ASSERT_GE(left.size(), 44100u);
  const double expected = 440.0 * std::pow(2.0, c.semitones / 12.0);
  const std::size_t lastSecond = left.size() - 44100;
  const double heard = PeakFrequency(left, lastSecond, 44100, expected * 0.85, expected * 1.15, kMonitorRate);
  EXPECT_NEAR(Cents(heard, expected), 0.0, 3.0);
  EXPECT_GT(Rms(left, lastSecond, 44100), 0.05);
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, HqPitchTest,
                         ::testing::Values(PitchCase{12, true}, PitchCase{12, false}, PitchCase{-12, true},
                                           PitchCase{-12, false}),
                         [](const auto& info) {
                           return std::string(info.param.semitones > 0 ? "Up" : "Down") +
                                  (info.param.formant ? "FormantOn" : "FormantOff");
                         });

TEST_F(HqTest, TempoStepAdvancesTheSongAtTheNewSpeed) {
  LoadTone(12.0);  // room for two more takes of the rate
  AudioPlayer->Play();
  RunEvents(300);
  Change([&] { AudioPlayer->SetTempo(120.0f / 121.0f); });
  RunEvents(400);
  const double slope = PositionRate(2500);
  EXPECT_NEAR(slope / (121.0 / 120.0), 1.0, 0.01) << slope << " underruns " << tonalift::audio::outputUnderruns();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HqTest, AKeyChangeCostsOnlyItsPause) {
  LoadTone(6.0);
  MonitorRecorder recorder(sink->name);
  AudioPlayer->Play();
  RunEvents(800);
  Change([&] { AudioPlayer->SetPitch(2.0f); });
  RunEvents(900);
  const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  const std::size_t frames = left.size();
  // Loud runs of the tone: the gap between them is the change.
  std::vector<bool> loud(frames);
  const std::size_t window = 441;  // 10 ms
  for (std::size_t i = 0; i + window < frames; i += window) {
    const bool on = Rms(left, i, window) > 0.05;
    std::fill(loud.begin() + std::ptrdiff_t(i), loud.begin() + std::ptrdiff_t(i + window), on);
  }
  const auto first = std::find(loud.begin(), loud.end(), true);
  ASSERT_NE(first, loud.end());
  std::size_t longestGap = 0, gap = 0;
  for (auto it = first; it != loud.end(); ++it) {
    gap = *it ? 0 : gap + 1;
    if (*it == false && std::find(it, loud.end(), true) != loud.end()) longestGap = std::max(longestGap, gap);
  }
  // The pause waits 100 ms; the restart adds the output's lead and the new
  // instances' latency.
  EXPECT_LT(longestGap / 44.1, 350.0) << longestGap / 44.1 << " ms";
  // After the change the tone is in tune and free of clicks: no sample steps far
  // beyond the steepest slope of the tone.
  const double expected = 440.0 * std::pow(2.0, 2.0 / 12.0);
  ASSERT_GT(frames, 44100u / 2);
  const double heard = PeakFrequency(left, frames - 22050, 22050, expected * 0.85, expected * 1.15, kMonitorRate);
  EXPECT_NEAR(Cents(heard, expected), 0.0, 3.0);
  const double steepest = 2 * M_PI * expected * 0.5 / 44100;
  // Every step but the one into the pause itself.
  double largestStep = 0;
  for (std::size_t i = std::size_t(first - loud.begin()) + 1; i < frames; ++i)
    if (left[i] != 0.0f) largestStep = std::max(largestStep, double(std::fabs(left[i] - left[i - 1])));
  EXPECT_LT(largestStep, 3 * steepest) << largestStep;
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HqTest, AKeyChangeGoesOnWhereTheSoundStopped) {
  LoadHqSong("sweep.wav", Sweep(6.0), SF_FORMAT_FLOAT);
  MonitorRecorder recorder(sink->name);
  AudioPlayer->Play();
  RunEvents(1500);
  Change([] { AudioPlayer->SetPitch(2.0f); });
  RunEvents(1000);
  const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  // The song time read from the sweep a second into the recording (before the change
  // is heard) and at its end (a whole tone up), and the sound heard between the two:
  // the song must have gone on by as much as was heard, nothing skipped.
  const std::size_t window = 2205, first = 44100, last = left.size() - 2 * window;
  ASSERT_GT(last, first + 44100);
  const auto songSeconds = [&](std::size_t at, double transposed) {
    return (PeakFrequency(left, at, window, 150, 3000, kMonitorRate) / transposed - 200.0) / 100.0;
  };
  std::size_t heard = 0;
  for (std::size_t i = first; i < last; i += 441) heard += Rms(left, i, 441) > 0.05 ? 441 : 0;
  const double went = songSeconds(last, std::pow(2.0, 2.0 / 12.0)) - songSeconds(first, 1.0);
  EXPECT_NEAR((went - double(heard) / 44100) * 1000, 0.0, 25.0)
      << "the song went on " << went * 1000 << " ms while " << heard / 44.1 << " ms were heard";
  EXPECT_TRUE(boxes.empty());
}

namespace {

// The first run of 10 ms windows without sound (RMS at most 0.05) that lasts 100 ms
// or more from `from` on: [begin, end) in frames, end at the sound after it.
std::pair<std::size_t, std::size_t> FirstGap(const std::vector<float>& left, std::size_t from) {
  constexpr std::size_t kWindow = 441;
  std::size_t begin = 0, quiet = 0;
  for (std::size_t i = from; i + kWindow <= left.size(); i += kWindow) {
    if (Rms(left, i, kWindow) <= 0.05) {
      if (quiet++ == 0) begin = i;
    } else if (quiet >= 10) {
      return {begin, i};
    } else {
      quiet = 0;
    }
  }
  return {0, 0};
}

}  // namespace

// A press of Stop is heard at once, not behind the output's lead; the position shown
// then stands where the sound stopped, and Play goes on from there: nothing of the
// song skipped or heard twice.
TEST_F(HqTest, StopIsHeardAtOnceAndPlayGoesOnWhereItStopped) {
  LoadHqSong("sweep.wav", Sweep(5.0), SF_FORMAT_FLOAT);
  MonitorRecorder recorder(sink->name);
  AudioPlayer->Play();
  RunEvents(1500);
  const std::int64_t click = MonitorRecorder::NowNs();
  AudioPlayer->Pause();
  RunEvents(400);
  const std::int64_t shownMs = AudioPlayer->PositionMs();
  AudioPlayer->Play();
  RunEvents(800);
  const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  const auto clickFrame = std::size_t(double(click - recorder.PlayedAtNs(0)) * kMonitorRate / 1e9);
  const auto [stopped, resumed] = FirstGap(left, clickFrame);
  ASSERT_GT(stopped, clickFrame);
  EXPECT_LT(double(recorder.PlayedAtNs(stopped) - click) / 1e6, 150.0) << "ms from the press to silence";
  // The song time where the sound stopped and where it came back, read from the sweep
  // just before and after, at the song's own pace.
  const std::size_t window = 2205, guard = 882;
  ASSERT_GT(stopped, window + guard);
  ASSERT_LT(resumed + guard + window, left.size());
  const auto songSeconds = [&](std::size_t at) {
    return (PeakFrequency(left, at, window, 150, 3000, kMonitorRate) - 200.0) / 100.0;
  };
  const double stoppedAt = songSeconds(stopped - guard - window) + double(guard + window / 2) / 44100;
  const double resumedAt = songSeconds(resumed + guard) - double(guard + window / 2) / 44100;
  EXPECT_NEAR((resumedAt - stoppedAt) * 1000, 0.0, 15.0) << "ms of the song skipped";
  EXPECT_NEAR(double(shownMs), stoppedAt * 1000, 25.0) << "the position shown while paused";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HqTest, TeardownWhilePlayingReleasesEverythingSafely) {
  CreateEngine();
  const QString path = Path("mono.wav");
  ASSERT_TRUE(WriteWav(path, Sine(440.0, 3.0, 22050, 1), 22050, 1, SF_FORMAT_PCM_16));
  MainForm->FUseDirac = true;
  ASSERT_TRUE(AudioPlayer->LoadSong(path, MainForm->SongSettings()));
  const QString temp = AudioPlayer->FTempFile;
  ASSERT_TRUE(QFile::exists(temp));
  AudioPlayer->Play();
  RunEvents(300);
  ASSERT_TRUE(AudioPlayer->FPlaying);
  delete AudioPlayer;  // no pause first, as when the system closes the program
  AudioPlayer = nullptr;
  EXPECT_EQ(DiracLeft, nullptr);
  EXPECT_EQ(DiracRight, nullptr);
  EXPECT_EQ(DiracOutLeft, nullptr);
  EXPECT_FALSE(QFile::exists(temp));
}
