// The engine's song position on both engines: reading it, seeking, rewinding, seeking
// while the output plays, and the end of the song.
#include <gtest/gtest.h>

#include <sndfile.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"

namespace {

class PositionTest : public EngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Hq() const { return GetParam(); }
  // The position right after a move to `ms`: exact on LQ; on HQ the instances have
  // read ahead through their start delay, so the input position is a little further.
  void ExpectPositionAfterMove(std::int64_t ms) {
    const std::int64_t position = AudioPlayer->PositionMs();
    if (Hq()) {
      EXPECT_GE(position, ms);
      EXPECT_LT(position, ms + 250);
    } else {
      EXPECT_EQ(position, ms);
    }
  }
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
