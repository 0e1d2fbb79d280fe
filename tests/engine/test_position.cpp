// The engine's song position on both engines: reading it, seeking, rewinding, seeking
// while the output plays, and the end of the song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sndfile.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"

namespace {

class PositionTest : public EngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Hq() const { return GetParam(); }
  // The position right after a move to `ms`, on both engines exactly there (on HQ
  // the instances have read ahead through their start delay, which is not heard yet).
  void ExpectPositionAfterMove(std::int64_t ms) { EXPECT_EQ(AudioPlayer->PositionMs(), ms); }
  void LoadTone(double seconds) {
    CreateEngine();
    const QString path = Path("tone.wav");
    ASSERT_TRUE(WriteWav(path, Sine(440.0, seconds, 44100, 2), 44100, 2, SF_FORMAT_PCM_16));
    ASSERT_TRUE(AudioPlayer->LoadSong(path, TSongSettings{Hq(), false}));
  }
};

}  // namespace

TEST_P(PositionTest, SeekAndRewindMoveThePositionTheWindowReads) {
  LoadTone(6.0);
  EXPECT_EQ(AudioPlayer->SongLengthMs(), 6000);
  EXPECT_EQ(AudioPlayer->PositionMs(), 0);
  EXPECT_FALSE(AudioPlayer->SongEnded());
  ASSERT_TRUE(AudioPlayer->SeekTo(2500));
  ExpectPositionAfterMove(2500);
  if (Hq())  // both decode channels stand at the same point
    EXPECT_EQ(BASS_ChannelGetPosition(AudioPlayer->FDecodeRight, BASS_POS_BYTE),
              BASS_ChannelGetPosition(AudioPlayer->FDecodeLeft, BASS_POS_BYTE));

  AudioPlayer->Play();
  RunEvents(600);
  EXPECT_TRUE(AudioPlayer->SongPlaying());
  const std::int64_t played = AudioPlayer->PositionMs();
  EXPECT_GT(played, 2500);
  EXPECT_LT(played, 4500);

  AudioPlayer->Pause();
  AudioPlayer->Rewind();
  ExpectPositionAfterMove(0);
  EXPECT_TRUE(boxes.empty());
}

TEST_P(PositionTest, TheEndOfTheSongIsSeenOnThePositionChannel) {
  LoadTone(1.0);
  AudioPlayer->Play();
  ASSERT_TRUE(RunEventsUntil([] { return AudioPlayer->SongEnded(); }, 5000));
  EXPECT_FALSE(AudioPlayer->SongPlaying());
  // Back at the start the song runs again.
  AudioPlayer->Stop();
  AudioPlayer->Play();
  AudioPlayer->Pause();
  AudioPlayer->Rewind();
  EXPECT_FALSE(AudioPlayer->SongEnded());
  ExpectPositionAfterMove(0);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, PositionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hq" : "Lq"; });

TEST_F(EngineTest, AnHqSeekWhileTheOutputPlaysHoldsItAndResumes) {
  CreateEngine();
  const QString path = Path("tone.wav");
  ASSERT_TRUE(WriteWav(path, Sine(440.0, 8.0, 44100, 2), 44100, 2, SF_FORMAT_PCM_16));
  ASSERT_TRUE(AudioPlayer->LoadSong(path, TSongSettings{true, false}));
  AudioPlayer->Play();
  RunEvents(300);
  ASSERT_TRUE(AudioPlayer->SeekTo(5000));
  EXPECT_EQ(BASS_ChannelIsActive(AudioPlayer->FOutStream), BASS_ACTIVE_PLAYING);
  EXPECT_TRUE(AudioPlayer->FPlaying);
  const std::int64_t position = AudioPlayer->PositionMs();
  EXPECT_GE(position, 5000);
  EXPECT_LT(position, 6500);
  EXPECT_TRUE(boxes.empty());
}

// The HQ position is the one the device plays, however far ahead the output is
// mixed: read when the sink plays the song's change of tone, at its own tempo and
// slowed down, it stands at the change.
class HqHeardPositionTest : public EngineTest, public ::testing::WithParamInterface<double> {};

TEST_P(HqHeardPositionTest, ThePositionIsWhereTheSinkPlays) {
  constexpr double kChangeSeconds = 2.0;
  CreateEngine();
  std::vector<float> song = Sine(300.0, kChangeSeconds, 44100, 2);
  const std::vector<float> high = Sine(800.0, 2.0, 44100, 2);
  song.insert(song.end(), high.begin(), high.end());
  const QString path = Path("two-tones.wav");
  ASSERT_TRUE(WriteWav(path, song, 44100, 2, SF_FORMAT_PCM_16));
  ASSERT_TRUE(AudioPlayer->LoadSong(path, TSongSettings{true, false}));
  AudioPlayer->SetTempo(float(GetParam()));
  MonitorRecorder recorder(sink->name);
  std::vector<std::pair<std::int64_t, std::int64_t>> readings;  // steady ns, position ms
  AudioPlayer->Play();
  ASSERT_TRUE(RunEventsUntil(
      [&] {
        readings.emplace_back(MonitorRecorder::NowNs(), AudioPlayer->PositionMs());
        return readings.back().second > 3000;
      },
      8000));
  const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  // The first 10 ms window of the high tone: more than 11 zero crossings (300 Hz
  // makes 6, 800 Hz 16).
  constexpr std::size_t kWindow = 441;
  std::size_t change = 0;
  for (std::size_t w = 0; change == 0 && (w + 1) * kWindow < left.size(); ++w) {
    int crossings = 0;
    for (std::size_t i = w * kWindow + 1; i < (w + 1) * kWindow; ++i)
      crossings += (left[i - 1] < 0) != (left[i] < 0) && std::fabs(left[i]) + std::fabs(left[i - 1]) > 0.01f;
    if (crossings > 11) change = w * kWindow;
  }
  ASSERT_GT(change, 0u);
  const std::int64_t heardNs = recorder.PlayedAtNs(change);
  const auto at = std::find_if(readings.begin(), readings.end(), [&](const auto& r) { return r.first >= heardNs; });
  ASSERT_NE(at, readings.end());
  EXPECT_NEAR(double(at->second), kChangeSeconds * 1000.0, 40.0) << "time factor " << GetParam();
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Tempos, HqHeardPositionTest, ::testing::Values(1.0, 1.25),
                         [](const auto& info) { return info.param == 1.0 ? "OwnTempo" : "Slower"; });
