// Tempo steps and transposition through the arrow buttons and reset labels, on both
// engines: the step limits, the labels, and the times the controls refuse to act.
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/window_test_support.h"

namespace window_test {
namespace {

// Three seconds of tone: too short for a tempo, so detection ends at once with none.
QString ShortTone() {
  static const QString path = SineSong("tone3s.wav", 3.0, [](double) { return 440.0; });
  return path;
}

void Click(QWidget* widget, int times = 1) {
  for (int i = 0; i < times; ++i) QTest::mouseClick(widget, Qt::LeftButton);
}

// Holds `bpm` as the song's tempo the way a finished detection leaves it when the
// percent display is in use (no detection channel), and shows it.
void HoldTempo(float bpm) {
  AudioPlayer->FBPMChannel = 0;
  AudioPlayer->FBPM = bpm;
  AudioPlayer->ShowTempo();
}

struct LimitCase {
  bool hq;
  float bpm;
  int lowest;
  int highest;
  const char* lowestLabel;
  const char* highestLabel;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << (c.hq ? "HQ " : "LQ ") << c.bpm << " BPM"; }

class TempoLimits : public WindowTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TempoLimits, StepsStopAtTheEngineLimits) {
  const LimitCase& c = GetParam();
  ASSERT_TRUE(LoadSong(ShortTone(), c.hq));
  HoldTempo(c.bpm);

  // Every HQ step re-creates the time-stretch instances: start a few steps short of
  // each limit rather than walking all the way from 0.
  MainForm->FTempoStep = c.lowest + 3;
  Click(MainForm->Btn_TempoDown, 6);
  EXPECT_EQ(MainForm->FTempoStep, c.lowest);
  EXPECT_EQ(MainForm->L_Tempo->text(), c.lowestLabel);

  Click(MainForm->L_TempoChange);
  EXPECT_EQ(MainForm->FTempoStep, 0);

  MainForm->FTempoStep = c.highest - 3;
  Click(MainForm->Btn_TempoUp, 6);
  EXPECT_EQ(MainForm->FTempoStep, c.highest);
  EXPECT_EQ(MainForm->L_Tempo->text(), c.highestLabel);
}

INSTANTIATE_TEST_SUITE_P(Table, TempoLimits,
                         ::testing::Values(LimitCase{true, 120.0f, -60, 120, "60", "240"},
                                           LimitCase{true, 100.0f, -50, 100, "50", "200"},
                                           LimitCase{true, 20.0f, -10, 20, "10", "40"},
                                           LimitCase{true, 121.0f, -61, 121, "60", "242"},
                                           LimitCase{false, 120.0f, -40, 90, "67", "175"},
                                           LimitCase{false, 100.0f, -33, 75, "67", "175"},
                                           LimitCase{false, 20.0f, -6, 15, "70", "175"}));

class TempoTranspose : public WindowTest {};

TEST_F(TempoTranspose, ResetShowsTheSongsOwnTempo) {
  for (const bool hq : {true, false}) {
    ASSERT_TRUE(LoadSong(ShortTone(), hq));
    EXPECT_EQ(MainForm->L_Tempo->text(), "100");
    Click(MainForm->Btn_TempoUp);
    EXPECT_EQ(MainForm->L_Tempo->text(), "101");
    Click(MainForm->Btn_TempoDown, 2);
    EXPECT_EQ(MainForm->L_Tempo->text(), "99");
    Click(MainForm->L_TempoChange);
    EXPECT_EQ(MainForm->FTempoStep, 0);
    EXPECT_EQ(MainForm->L_Tempo->text(), "100");
  }
}

TEST_F(TempoTranspose, TempoWaitsForTheDetectionButTheKeyDoesNot) {
  ASSERT_TRUE(LoadSong(ShortTone(), false));
  MainForm->OpenSong(ShortTone());  // no events run: detection has not started yet
  ASSERT_EQ(MainForm->L_Tempo->text(), "-");
  Click(MainForm->Btn_TempoUp);
  Click(MainForm->L_TempoChange);
  EXPECT_EQ(MainForm->FTempoStep, 0);
  EXPECT_EQ(MainForm->L_Tempo->text(), "-");
  Click(MainForm->Btn_TransposeUp);
  EXPECT_EQ(MainForm->FTranspose, 1);

  // While detection runs the label shows its progress, and FBPM is not this song's.
  MainForm->L_Tempo->setText("37%");
  AudioPlayer->FBPM = 0.0f;
  Click(MainForm->Btn_TempoUp);
  Click(MainForm->Btn_TempoDown);
  Click(MainForm->L_TempoChange);
  EXPECT_EQ(MainForm->FTempoStep, 0);
  EXPECT_EQ(AudioPlayer->FTempoPercent, 0.0f);
  EXPECT_EQ(MainForm->L_Tempo->text(), "37%");
  RunEventsUntil([] { return MainForm->L_Tempo->text() == "100"; }, 5000);
}

TEST_F(TempoTranspose, NoTempoIsEverComputedFromAZeroBpm) {
  ASSERT_TRUE(LoadSong(ShortTone(), false));
  AudioPlayer->FBPM = 0.0f;  // as before the first detection of the run has ended
  Click(MainForm->L_TempoChange);
  Click(MainForm->Btn_TempoUp);
  EXPECT_EQ(MainForm->FTempoStep, 0);
  EXPECT_EQ(AudioPlayer->FTempoPercent, 0.0f);
}

// A key change on the HQ engine while the count-in clicks, with the song paused around
// it: the count-in starts again, and the song still waits for it.
TEST_F(TempoTranspose, AKeyChangeWhileTheCountInClicksCountsInAgain) {
  ASSERT_TRUE(LoadSong(ClickSong("count-in-key.wav", 20.0, 120.0), /*hq=*/true));
  ASSERT_EQ(MainForm->L_Tempo->text(), "120");
  AudioPlayer->SetCountIn(1, false);  // two seconds of clicks
  MainForm->Btn_PlayClick();
  RunEvents(200);
  ASSERT_TRUE(AudioPlayer->CountInPending());
  const std::int64_t waiting = AudioPlayer->PositionMs();
  Click(MainForm->Btn_TransposeUp);
  EXPECT_EQ(MainForm->FTranspose, 1);
  EXPECT_TRUE(AudioPlayer->FPlaying);
  EXPECT_TRUE(AudioPlayer->CountInPending());
  RunEvents(1000);
  EXPECT_LT(AudioPlayer->PositionMs(), waiting + 100) << "the song came in before the count-in's bar";
  AudioPlayer->SetCountIn(0, false);
}

TEST_F(TempoTranspose, TranspositionRunsFromMinusTwelveToTwelve) {
  for (const bool hq : {false, true}) {
    ASSERT_TRUE(LoadSong(ShortTone(), hq));
    Click(MainForm->Btn_TransposeUp, 13);
    EXPECT_EQ(MainForm->FTranspose, 12);
    EXPECT_EQ(MainForm->L_Transpose->text(), "12");
    Click(MainForm->L_TransposeChange);
    EXPECT_EQ(MainForm->FTranspose, 0);
    EXPECT_EQ(MainForm->L_Transpose->text(), "0");
    Click(MainForm->Btn_TransposeDown, 3);
    EXPECT_EQ(MainForm->L_Transpose->text(), "-3");
    Click(MainForm->Btn_TransposeDown, 10);
    EXPECT_EQ(MainForm->FTranspose, -12);
    EXPECT_EQ(MainForm->L_Transpose->text(), "-12");
    if (hq) {
      EXPECT_DOUBLE_EQ(AudioPlayer->FPitchFactor, 0.5);
      EXPECT_DOUBLE_EQ(AudioPlayer->FFormantFactor, 2.0);
    } else {
      EXPECT_EQ(AudioPlayer->FPitchSemitones, -12.0f);
    }
  }
}

TEST_F(TempoTranspose, ControlsDoNothingWithoutASong) {
  MainForm->OpenSong(QDir::temp().filePath("no-such-song.wav"));
  ASSERT_FALSE(MainForm->FSongLoaded);
  MainForm->L_Tempo->setText("100");
  Click(MainForm->Btn_TransposeUp);
  Click(MainForm->Btn_TempoUp);
  Click(MainForm->L_TempoChange);
  EXPECT_EQ(MainForm->FTranspose, 0);
  EXPECT_EQ(MainForm->FTempoStep, 0);
  EXPECT_EQ(MainForm->L_Transpose->text(), "0");
}

TEST_F(TempoTranspose, DoubleClickDiscardsADetectedTempoOnlyWithoutAStep) {
  const QString song = ClickSong("clicks120.wav", 20.0, 120.0);
  ASSERT_TRUE(LoadSong(song, false));
  ASSERT_NE(AudioPlayer->FBPMChannel, 0u) << "no tempo detected on a 120 BPM click track";
  EXPECT_NEAR(AudioPlayer->FBPM, 120.0, 1.0);
  const QString detected = MainForm->L_Tempo->text();

  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(MainForm->L_Tempo, &enter);
  EXPECT_EQ(MainForm->L_Tempo->cursor().shape(), Qt::PointingHandCursor);

  Click(MainForm->Btn_TempoUp);
  QTest::mouseDClick(MainForm->L_Tempo, Qt::LeftButton);
  EXPECT_NE(AudioPlayer->FBPMChannel, 0u);
  QApplication::sendEvent(MainForm->L_Tempo, &enter);
  EXPECT_EQ(MainForm->L_Tempo->cursor().shape(), Qt::ArrowCursor);

  Click(MainForm->L_TempoChange);
  EXPECT_EQ(MainForm->L_Tempo->text(), detected);
  QTest::mouseDClick(MainForm->L_Tempo, Qt::LeftButton);
  EXPECT_EQ(AudioPlayer->FBPMChannel, 0u);
  EXPECT_EQ(AudioPlayer->FBPM, 100.0f);
  EXPECT_EQ(MainForm->L_Tempo->text(), "100");
  Click(MainForm->Btn_TempoUp);
  EXPECT_EQ(MainForm->L_Tempo->text(), "101");
}

// A tempo detected at twice or half the song's is corrected while the song plays at
// its own tempo: the label and the steps follow the corrected tempo on both engines.
// Each engine has a song of its own, and each a sound no other test plays: a song
// keeps its correction.
TEST_F(TempoTranspose, ATempoFoundAtTwiceOrHalfTheSongsIsCorrectedWithoutAStep) {
  for (const bool hq : {false, true}) {
    SCOPED_TRACE(hq ? "HQ" : "LQ");
    ASSERT_TRUE(LoadSong(ClickSong(hq ? "clicks120-hq.wav" : "clicks120-lq.wav", hq ? 17.0 : 16.0, 120.0), hq));
    ASSERT_EQ(MainForm->L_Tempo->text(), "120");
    const float detected = AudioPlayer->FBPM;
    const std::vector<std::int64_t> beats = AudioPlayer->FBeatsMs;
    ASSERT_GT(beats.size(), 10u);
    MainForm->ScaleSongTempo(0.5);
    EXPECT_EQ(MainForm->L_Tempo->text(), "60");
    EXPECT_FLOAT_EQ(AudioPlayer->FBPM, detected / 2.0f);
    EXPECT_EQ(AudioPlayer->FBeatsMs, beats) << "every beat found is still on a beat";
    Click(MainForm->Btn_TempoUp);
    EXPECT_EQ(MainForm->L_Tempo->text(), "61");
    if (hq)
      EXPECT_FLOAT_EQ(AudioPlayer->FTimeFactor, (detected / 2.0f) / (detected / 2.0f + 1.0f));
    else
      EXPECT_FLOAT_EQ(AudioPlayer->FTempoPercent, 100.0f / (detected / 2.0f));

    MainForm->ScaleSongTempo(2.0);  // refused: a step is applied
    EXPECT_EQ(MainForm->L_Tempo->text(), "61");
    Click(MainForm->L_TempoChange);
    MainForm->ScaleSongTempo(2.0);
    MainForm->ScaleSongTempo(2.0);
    EXPECT_EQ(MainForm->L_Tempo->text(), "240");
    EXPECT_FLOAT_EQ(*MainForm->FSongBpm, detected * 2.0f);
    // The beats between the ones found are put in.
    const std::vector<std::int64_t>& doubled = AudioPlayer->FBeatsMs;
    ASSERT_EQ(doubled.size(), 2 * beats.size() - 1);
    for (std::size_t i = 0; i + 1 < beats.size(); ++i) {
      EXPECT_EQ(doubled[2 * i], beats[i]);
      EXPECT_NEAR(double(doubled[2 * i + 1]), (beats[i] + beats[i + 1]) / 2.0, 1.0);
    }
  }
}

// The tempo label's context menu offers the same corrections, only while they apply.
TEST_F(TempoTranspose, TheTempoLabelsMenuHalvesOrDoublesTheDetectedTempo) {
  ASSERT_TRUE(LoadSong(ClickSong("clicks120-menu.wav", 15.0, 120.0), false));
  // Opens the menu, and takes the entry `index` when it is enabled; what it offered.
  const auto choose = [](int index) {
    bool enabled = false;
    QTimer::singleShot(100, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      QAction* action = menu->actions().at(index);
      enabled = action->isEnabled();
      if (enabled) action->trigger();
      menu->close();
    });
    emit MainForm->L_Tempo->customContextMenuRequested(QPoint(2, 2));
    return enabled;
  };
  EXPECT_TRUE(choose(1));
  EXPECT_EQ(MainForm->L_Tempo->text(), "60");
  EXPECT_TRUE(choose(0));
  EXPECT_EQ(MainForm->L_Tempo->text(), "120");
  Click(MainForm->Btn_TempoUp);
  EXPECT_FALSE(choose(1));
  EXPECT_EQ(MainForm->L_Tempo->text(), "121");
}

}  // namespace
}  // namespace window_test
