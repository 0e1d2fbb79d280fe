// The transport: Play, the two-stage Stop, the end of the song, the track bar, and
// what the audio server really played after each of them.
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/widgets/main_skin.h"
#include "platform/widgets/skin_widgets.h"
#include "platform/widgets/thread_timer.h"
#include "ui/options/TL_Options.h"
#include "ui/window_test_support.h"

// Drives playback through mouse events on the main window's buttons and track bar, then checks the
// player's flags, the position shown and, where the test audio server can be used, the sound
// itself. REQUIRE_OUTPUT guards tests that need only a ready device, while REQUIRE_SERVER guards
// those that judge a recording. Many tests run the same steps on LQ and then on HQ, because both
// must behave alike from the outside. The forms and the player are shared globals, so an order of
// clicks matters: what Stop or a seek does depends on whether the song is playing at that moment.
#define REQUIRE_OUTPUT() \
  if (!AudioPlayer->FBassReady) GTEST_SKIP() << "no output device"
// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a test body;
// inside a helper it would end only the helper.
#define REQUIRE_SERVER() \
  if (!UseOwnServerSink()) GTEST_SKIP() << "needs the test audio server"

namespace window_test {
namespace {

// The x coordinate at which a press puts the track bar's thumb on `milliseconds`.
int TrackBarX(int milliseconds) {
  const int thumb = MainForm->MMBitmapList->bitmap(SkinIndex::SliderThumb).width();
  const int span = MainForm->TrackBar->width() - thumb;
  // The middle of the thumb travels from half a thumb's width to the bar's width less that half.
  // With a bar of 500, a thumb of 20 and a maximum of 8000, 4500 ms gives 10 + 480 x 4500 / 8000 =
  // 280. The maximum must be above zero for the division to give a coordinate.
  return static_cast<int>(std::lrint(thumb / 2.0 + span * double(milliseconds) / MainForm->TrackBar->maximum()));
}

// A pixel stands for several milliseconds on a long song, so the position reached is only near the
// one asked for and callers compare with a tolerance or by the whole second.
void PressAndRelease(int milliseconds) {
  const QPoint at(TrackBarX(milliseconds), MainForm->TrackBar->height() / 2);
  QTest::mousePress(MainForm->TrackBar, Qt::LeftButton, {}, at);
  QTest::mouseMove(MainForm->TrackBar, at);
  QTest::mouseRelease(MainForm->TrackBar, Qt::LeftButton, {}, at);
}

class Transport : public WindowTest {};

TEST_F(Transport, StopPausesThenRewinds) {
  REQUIRE_OUTPUT();
  for (const bool hq : {false, true}) {
    ASSERT_TRUE(LoadSong(StepSong(), hq));
    QTest::mouseClick(MainForm->Btn_Play, Qt::LeftButton);
    EXPECT_TRUE(AudioPlayer->FPlaying);
    EXPECT_FALSE(OptionsForm->CB_AudioPort->isEnabled());
    // 600 ms of running against the 300 ms expected below leaves room for a slow start of the
    // output.
    RunEvents(600);
    QTest::mouseClick(MainForm->Btn_Stop, Qt::LeftButton);
    EXPECT_FALSE(AudioPlayer->FPlaying);
    EXPECT_TRUE(OptionsForm->CB_AudioPort->isEnabled());
    EXPECT_EQ(MainForm->Btn_Play->captionColor(), QColor(Qt::white));
    const int paused = MainForm->TrackBar->position();
    EXPECT_GT(paused, 300);
    EXPECT_NE(MainForm->L_SongPosition->text(), "0:00.00");
    // A position that holds for another 200 ms tells a real pause from a flag that changed while
    // the song ran on.
    RunEvents(200);
    EXPECT_EQ(MainForm->TrackBar->position(), paused);

    // The player is already paused here, so this click takes the second stage and rewinds.
    QTest::mouseClick(MainForm->Btn_Stop, Qt::LeftButton);
    EXPECT_EQ(MainForm->TrackBar->position(), 0);
    EXPECT_EQ(MainForm->L_SongPosition->text(), "0:00.00");
    QTest::mouseClick(MainForm->Btn_Stop, Qt::LeftButton);  // stopped at the start: nothing changes
    EXPECT_EQ(MainForm->L_SongPosition->text(), "0:00.00");
  }
}

TEST_F(Transport, TheEndOfTheSongReturnsToTheStart) {
  REQUIRE_OUTPUT();
  for (const bool hq : {false, true}) {
    ASSERT_TRUE(LoadSong(SineSong("short.wav", 1.0, [](double) { return 440.0; }), hq));
    QTest::mouseClick(MainForm->Btn_Play, Qt::LeftButton);
    // The bar must first leave zero; otherwise the zero checked at the end could mean that the
    // song never moved.
    ASSERT_TRUE(RunEventsUntil([] { return MainForm->TrackBar->position() > 0; }, 1500));
    ASSERT_TRUE(RunEventsUntil([] { return !AudioPlayer->FPlaying; }, 4000));
    EXPECT_EQ(MainForm->L_SongPosition->text(), "0:00.00");
    EXPECT_EQ(MainForm->TrackBar->toolTip(), "0 ms");
    EXPECT_EQ(MainForm->TrackBar->position(), 0);
    EXPECT_EQ(MainForm->Btn_Play->captionColor(), QColor(Qt::white));
    EXPECT_TRUE(OptionsForm->CB_AudioPort->isEnabled());
    EXPECT_FALSE(MainForm->MP3DisplayTimer->enabled());
    // A little more running would show a late event that starts the song again.
    RunEvents(300);
    EXPECT_FALSE(AudioPlayer->FPlaying);
  }
}

TEST_F(Transport, TheTrackBarStaysAtZeroWithoutASong) {
  MainForm->OpenSong(TestFolder("none") + "/missing.wav");
  ASSERT_FALSE(MainForm->FSongLoaded);
  // With no song there is no length to aim at, so the press goes to the middle of whatever range
  // the bar has.
  PressAndRelease(MainForm->TrackBar->maximum() / 2);
  EXPECT_EQ(MainForm->TrackBar->position(), 0);
}

TEST_F(Transport, SeekingWhilePausedStaysPaused) {
  REQUIRE_OUTPUT();
  for (const bool hq : {false, true}) {
    ASSERT_TRUE(LoadSong(StepSong(), hq));
    PressAndRelease(4500);
    EXPECT_FALSE(AudioPlayer->FPlaying);
    EXPECT_NEAR(MainForm->TrackBar->position(), 4500, 60);
    EXPECT_TRUE(MainForm->L_SongPosition->text().startsWith("0:04."));
  }
}

TEST_F(Transport, WhatIsHeardFollowsPlayStopAndSeek) {
  REQUIRE_SERVER();
  for (const bool hq : {false, true}) {
    SCOPED_TRACE(hq ? "HQ" : "LQ");
    ASSERT_TRUE(LoadSong(StepSong(), hq));
    QTest::mouseClick(MainForm->Btn_Play, Qt::LeftButton);
    EXPECT_NEAR(HeardFrequency(1200), 400.0, 2.0);  // the second step

    QTest::mouseClick(MainForm->Btn_Stop, Qt::LeftButton);
    // The second Stop is what rewinds. With one alone, Play would go on in the later step and 300
    // Hz would not be heard.
    QTest::mouseClick(MainForm->Btn_Stop, Qt::LeftButton);
    QTest::mouseClick(MainForm->Btn_Play, Qt::LeftButton);
    EXPECT_NEAR(HeardFrequency(500), 300.0, 2.0);  // from the beginning again

    PressAndRelease(6100);
    // A seek made during playback resumes by itself, unlike one made while paused.
    EXPECT_TRUE(AudioPlayer->FPlaying);
    EXPECT_TRUE(MainForm->MP3DisplayTimer->enabled());
    EXPECT_NEAR(HeardFrequency(350), 900.0, 3.0);  // on from the release point
    EXPECT_TRUE(MainForm->L_SongPosition->text().startsWith("0:06."));
    QTest::mouseClick(MainForm->Btn_Stop, Qt::LeftButton);
  }
}

// Play pressed while HQ plays: the carrier starts again and the song goes on from
// where its decode channels are, heard without a break.
TEST_F(Transport, PlayWhileHqPlaysGoesOnWithoutAGap) {
  REQUIRE_SERVER();
  ASSERT_TRUE(LoadSong(SineSong("restart.wav", 8.0, [](double) { return 440.0; }), true));
  // Recording starts before Play so that the onset is in it; the silence in front is skipped
  // below.
  MonitorRecorder recorder(OwnServerSink());
  QTest::mouseClick(MainForm->Btn_Play, Qt::LeftButton);
  RunEvents(500);
  // The run lasts about 500 + 3 x 400 = 1700 ms of an 8 s song, so a silence found cannot be the
  // song's end.
  for (int i = 0; i < 3; ++i) {
    QTest::mouseClick(MainForm->Btn_Play, Qt::LeftButton);
    RunEvents(400);
  }
  EXPECT_TRUE(AudioPlayer->FPlaying);
  // The recorder stops before the player does, which keeps the silence after Stop out of the
  // measurement.
  const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  QTest::mouseClick(MainForm->Btn_Stop, Qt::LeftButton);

  std::size_t at = 0;
  while (at < left.size() && std::abs(left[at]) < 0.05f) ++at;
  // At least a second must remain after the onset. This also keeps the unsigned subtractions below
  // from wrapping.
  ASSERT_LT(at + kMonitorRate, left.size()) << "too little was heard";
  // The limit is 2 % of the peak, so it does not depend on the output's volume.
  const float quiet = 0.02f * PeakLevel(left, at, left.size() - at);
  std::size_t longest = 0, run = 0;
  // A tenth of a second is left out at each end, where the sound is starting or the recording is
  // cut off. A single louder sample resets the run.
  for (at += kMonitorRate / 10; at < left.size() - kMonitorRate / 10; ++at) {
    run = std::abs(left[at]) < quiet ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // The sine itself is that quiet for well under a millisecond around each crossing.
  EXPECT_LT(double(longest) / kMonitorRate, 0.002) << "the longest near-silence, in seconds";
}

TEST_F(Transport, AnLqSeekWithTheTempoChangedLandsOnTheReleasePoint) {
  REQUIRE_SERVER();
  ASSERT_TRUE(LoadSong(StepSong(), false));
  ASSERT_EQ(MainForm->L_Tempo->text(), "100");  // no tempo in a sine: percent steps
  // Each click adds one percent, so twenty take 100 to 120.
  for (int i = 0; i < 20; ++i) QTest::mouseClick(MainForm->Btn_TempoUp, Qt::LeftButton);
  ASSERT_EQ(MainForm->L_Tempo->text(), "120");
  QTest::mouseClick(MainForm->Btn_Play, Qt::LeftButton);
  RunEvents(300);
  PressAndRelease(4100);
  EXPECT_TRUE(AudioPlayer->FPlaying);
  EXPECT_NEAR(HeardFrequency(300), 700.0, 3.0);  // 4.1 s on; 4.1 x 1.2 would be in the 900 Hz step
  EXPECT_TRUE(MainForm->L_SongPosition->text().startsWith("0:04.")) << MainForm->L_SongPosition->text().toStdString();
  QTest::mouseClick(MainForm->Btn_Stop, Qt::LeftButton);
}

TEST_F(Transport, AReleaseAfterTheSongEndedUnderThePressReturnsToTheStart) {
  REQUIRE_OUTPUT();
  for (const bool hq : {false, true}) {
    ASSERT_TRUE(LoadSong(SineSong("ends.wav", 1.2, [](double) { return 440.0; }), hq));
    QTest::mouseClick(MainForm->Btn_Play, Qt::LeftButton);
    // The press comes after the end of the song but before the display tick noticed it.
    MainForm->MP3DisplayTimer->setEnabled(false);
    // On HQ the end of the song shows in the decode channel, on LQ in the output stream itself.
    const DWORD reference = hq ? AudioPlayer->FDecodeLeft : AudioPlayer->FOutStream;
    ASSERT_TRUE(RunEventsUntil([&] { return BASS_ChannelIsActive(reference) == BASS_ACTIVE_STOPPED; }, 3000));
    // 300 ms lies well inside the song, yet the release must not seek there because playback has
    // already ended.
    PressAndRelease(300);
    EXPECT_FALSE(MainForm->FResumeAfterSeek);
    EXPECT_FALSE(AudioPlayer->FPlaying);
    EXPECT_EQ(MainForm->L_SongPosition->text(), "0:00.00");
    EXPECT_EQ(MainForm->TrackBar->position(), 0);
    EXPECT_EQ(MainForm->Btn_Play->captionColor(), QColor(Qt::white));
    RunEvents(200);
    EXPECT_FALSE(AudioPlayer->FPlaying);  // nothing resumes by itself
    QTest::mouseClick(MainForm->Btn_Play, Qt::LeftButton);
    EXPECT_TRUE(AudioPlayer->FPlaying);
    // The test switched the display timer off above, so a moving bar also shows that Play brings
    // the display back to life.
    EXPECT_TRUE(RunEventsUntil([] { return MainForm->TrackBar->position() > 0; }, 1000));
    QTest::mouseClick(MainForm->Btn_Stop, Qt::LeftButton);
  }
}

TEST_F(Transport, TransposingUpThreeTimesSoundsThreeSemitonesHigher) {
  REQUIRE_SERVER();
  ASSERT_TRUE(LoadSong(SineSong("a440.wav", 12.0, [](double) { return 440.0; }), true));
  QTest::mouseClick(MainForm->Btn_Play, Qt::LeftButton);
  for (int i = 0; i < 3; ++i) QTest::mouseClick(MainForm->Btn_TransposeUp, Qt::LeftButton);
  EXPECT_TRUE(AudioPlayer->FPlaying);
  EXPECT_EQ(MainForm->L_Transpose->text(), "3");
  // Sound from before the transposition gets time to run out before the recording starts.
  RunEvents(400);
  MonitorRecorder recorder(OwnServerSink());
  RunEvents(1200);
  const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  ASSERT_GT(left.size(), std::size_t(kMonitorRate));
  // Three semitones up is 440 x 2^(3/12), about 523.25 Hz.
  const double expected = 440.0 * std::pow(2.0, 3.0 / 12.0);
  // Only the last second is measured, and the length check above keeps its start from wrapping
  // below zero. The 3 cents allowed are about 0.9 Hz at this pitch.
  const double cents = Cents(SineFrequency(left, left.size() - kMonitorRate, kMonitorRate, kMonitorRate), expected);
  RecordProperty("cents_off", std::to_string(cents));
  EXPECT_NEAR(cents, 0.0, 3.0);
}

}  // namespace
}  // namespace window_test
