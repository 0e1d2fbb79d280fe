// The practice strip: folding and unfolding the window as one, the waveform's click,
// drag and handles with and without snapping to the beats, and the markers.
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/widgets/skin_palette.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/main/PlayerActions.h"
#include "ui/practice/PracticeActions.h"
#include "ui/practice/PracticeStrip.h"
#include "ui/practice/StripFolding.h"
#include "ui/practice/StripToggle.h"
#include "ui/practice/WaveformView.h"
#include "ui/window_test_support.h"

namespace window_test {
namespace {

using tonalift::practice::setStripUnfolded;
using tonalift::practice::stripUnfolded;
using tonalift::ui::positionMs;

constexpr double kBpm = 120.0;
constexpr std::int64_t kBeatMs = 500;

// A click on every beat at 120 BPM: the beats are the half seconds.
QString BeatSong() {
  static const QString path = ClickSong("strip-clicks.wav", 20.0, kBpm);
  return path;
}

class PracticeStripTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    if (MainForm->FSongFile != BeatSong() || !MainForm->FSongLoaded) {
      ASSERT_TRUE(LoadSong(BeatSong(), false));
    }
    ASSERT_TRUE(RunEventsUntil([] { return !AudioPlayer->FBeatsMs.empty(); }, 20000));
    tonalift::ui::pause(*MainForm);
    AudioPlayer->SetLoopOn(false);
    AudioPlayer->FMarkers.Clear();
    setStripUnfolded(*MainForm, true);
    MainForm->Strip->refresh();
  }
  void TearDown() override {
    setStripUnfolded(*MainForm, false);
    WindowTest::TearDown();
  }
  tonalift::practice::WaveformView& Waveform() { return *MainForm->Strip->Waveform; }
  QPoint At(std::int64_t ms) { return QPoint(Waveform().xOf(ms), Waveform().height() / 2); }
  void Drag(std::int64_t fromMs, std::int64_t toMs, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(&Waveform(), Qt::LeftButton, modifiers, At(fromMs));
    QTest::mouseMove(&Waveform(), (At(fromMs) + At(toMs)) / 2);
    QTest::mouseMove(&Waveform(), At(toMs));
    QTest::mouseRelease(&Waveform(), Qt::LeftButton, modifiers, At(toMs));
    RunEvents(20);
  }
  static bool OnABeat(std::int64_t ms) {
    const auto& beats = AudioPlayer->FBeatsMs;
    return std::find(beats.begin(), beats.end(), ms) != beats.end() && std::abs((ms + 250) % kBeatMs - 250) <= 15;
  }
};

TEST_F(PracticeStripTest, FoldedTheWindowIsItsOwnSizeUnfoldedItGrowsAsOneWindow) {
  setStripUnfolded(*MainForm, false);
  EXPECT_EQ(MainForm->size(), QSize(518, 150));
  EXPECT_TRUE(MainForm->Strip->isHidden());

  QTest::mouseClick(MainForm->Btn_Strip, Qt::LeftButton);
  EXPECT_TRUE(stripUnfolded(*MainForm));
  EXPECT_EQ(MainForm->size(), QSize(518, 150 + tonalift::practice::PracticeStrip::kHeight));
  EXPECT_EQ(MainForm->Strip->geometry(), QRect(0, 150, 518, tonalift::practice::PracticeStrip::kHeight));
  EXPECT_TRUE(MainForm->Strip->isWindow() == false);

  // Unfolded near the screen's bottom: the whole window snaps onto the edge.
  const QRect area = MainForm->screen()->availableGeometry();
  MainForm->move(area.left() + 100, area.bottom() + 1 - MainForm->frameGeometry().height() - 10);
  ASSERT_TRUE(RunEventsUntil([&] { return MainForm->frameGeometry().bottom() == area.bottom(); }, 2000))
      << MainForm->frameGeometry().bottom() << " " << area.bottom();

  QTest::mouseClick(MainForm->Btn_Strip, Qt::LeftButton);
  EXPECT_FALSE(stripUnfolded(*MainForm));
  EXPECT_EQ(MainForm->size(), QSize(518, 150));
}

TEST_F(PracticeStripTest, ShowsTheSongsNameLengthAndTimeLeft) {
  tonalift::ui::seekTo(*MainForm, 5250);
  MainForm->Strip->refresh();
  EXPECT_EQ(MainForm->Strip->L_Title->text(), "strip-clicks.wav");
  EXPECT_EQ(MainForm->Strip->L_Length->text(), "0:20.00");
  EXPECT_EQ(MainForm->Strip->L_TimeLeft->text(), "0:14.75");

  // The count-in set by its keys shows beside the artist; off, nothing shows.
  const std::pair<Qt::KeyboardModifiers, const char*> presses[] = {
      {Qt::NoModifier, "Count-in 1 bar"}, {Qt::ShiftModifier, "Count-in 1 bar, every pass"},
      {Qt::NoModifier, "Count-in 2 bars, every pass"}, {Qt::NoModifier, ""}};
  for (const auto& [modifiers, shown] : presses) {
    QTest::keyClick(MainForm, Qt::Key_C, modifiers);
    MainForm->Strip->refresh();
    EXPECT_EQ(MainForm->Strip->L_CountIn->text(), shown);
  }
  QTest::keyClick(MainForm, Qt::Key_C, Qt::ShiftModifier);
}

// The loop's two times along the waveform's bottom: inside the loop, outside its lines
// when it is too narrow, and never cut off at the song's ends or over each other.
TEST(LoopTimeBoxes, StayInsideTheViewAndApart) {
  constexpr int kWidth = 500;
  const QRect text(0, 40, 40, 11);
  struct Case {
    int xa, xb;
    int aLeft, bLeft;
  };
  const Case cases[] = {
      {100, 300, 102, 259},  // wide: A's right of its line, B's left of its line
      {200, 220, 159, 222},  // narrow: outside the lines
      {5, 25, 0, 42},        // narrow at the start: A's at the edge, B's after it
      {480, 495, 418, 460},  // narrow at the end: B's at the edge, A's before it
  };
  for (const Case& c : cases) {
    const auto [a, b] = tonalift::practice::loopTimeBoxes(text, text, c.xa, c.xb, kWidth);
    EXPECT_EQ(a.left(), c.aLeft) << c.xa << "-" << c.xb;
    EXPECT_EQ(b.left(), c.bLeft) << c.xa << "-" << c.xb;
    EXPECT_EQ(a.top(), text.top());
    EXPECT_GE(a.left(), 0);
    EXPECT_LT(b.right(), kWidth);
    EXPECT_LT(a.right() + 2, b.left());
  }
}

// On HQ a mono song is converted first, and the strip refreshes while that runs.
TEST_F(PracticeStripTest, ShowsTheNewSongsNameAfterALoadThatConvertsIt) {
  const QString mono = SineSong("strip-mono.wav", 20.0, [](double) { return 440.0; }, /*channels=*/1);
  QTimer refresher;
  refresher.setInterval(0);
  QObject::connect(&refresher, &QTimer::timeout, MainForm->Strip, &tonalift::practice::PracticeStrip::refresh);
  refresher.start();
  ASSERT_TRUE(LoadSong(mono, /*hq=*/true));
  refresher.stop();
  MainForm->Strip->refresh();
  EXPECT_EQ(MainForm->Strip->L_Title->text(), "strip-mono.wav");
}

// VOICE CUT's caption shows the reduction on, as LOOP's shows the loop; a mono song
// (or a stereo one whose channels are alike, as the other songs here) has no centre
// to take out, and the button says so instead of acting.
TEST_F(PracticeStripTest, VoiceCutShowsItIsOnAndIsNotOfferedForAMonoSong) {
  ASSERT_TRUE(LoadSong(VoiceSongFile(), false));
  MainForm->Strip->refresh();
  SkinButton* voiceCut = MainForm->Strip->Btn_VoiceCut;
  ASSERT_TRUE(voiceCut->isEnabled());
  EXPECT_EQ(voiceCut->captionColor(), SkinColour::Caption);
  QTest::mouseClick(voiceCut, Qt::LeftButton);
  EXPECT_TRUE(AudioPlayer->VoiceReductionOn());
  EXPECT_EQ(voiceCut->captionColor(), SkinColour::PlayingCaption);
  QTest::mouseClick(voiceCut, Qt::LeftButton);
  EXPECT_FALSE(AudioPlayer->VoiceReductionOn());
  EXPECT_EQ(voiceCut->captionColor(), SkinColour::Caption);

  ASSERT_TRUE(LoadSong(SineSong("strip-mono-voice.wav", 3.0, [](double) { return 440.0; }, /*channels=*/1), false));
  MainForm->Strip->refresh();
  EXPECT_FALSE(voiceCut->isEnabled());
  EXPECT_TRUE(voiceCut->toolTip().contains("mono")) << voiceCut->toolTip().toStdString();
  EXPECT_EQ(voiceCut->captionColor(), SkinColour::DisabledText);
  tonalift::ui::toggleVoiceReduction(*MainForm);  // the key V
  EXPECT_FALSE(AudioPlayer->VoiceReductionOn());
}

TEST_F(PracticeStripTest, AClickSeeksADragMarksAAndBOnTheBeatsUnlessAltOrShiftIsHeld) {
  QTest::mouseClick(&Waveform(), Qt::LeftButton, {}, At(7300));
  EXPECT_EQ(positionMs(*MainForm), Waveform().msAt(At(7300).x()));
  EXPECT_NEAR(double(positionMs(*MainForm)), 7300.0, 50.0);

  Drag(6130, 9880);
  EXPECT_TRUE(OnABeat(AudioPlayer->LoopStartMs())) << AudioPlayer->LoopStartMs();
  EXPECT_TRUE(OnABeat(AudioPlayer->LoopEndMs())) << AudioPlayer->LoopEndMs();
  EXPECT_NEAR(double(AudioPlayer->LoopStartMs()), 6000.0, 20.0);
  EXPECT_NEAR(double(AudioPlayer->LoopEndMs()), 10000.0, 20.0);

  struct Held {
    Qt::KeyboardModifiers modifiers;
    const char* name;
    std::int64_t from, to;  // backwards: A is still the earlier mark
  };
  for (const Held held : {Held{Qt::AltModifier, "Alt", 16130, 12880}, Held{Qt::ShiftModifier, "Shift", 4130, 1380}}) {
    SCOPED_TRACE(held.name);
    Drag(held.from, held.to, held.modifiers);
    EXPECT_EQ(AudioPlayer->LoopStartMs(), Waveform().msAt(At(held.to).x()));
    EXPECT_EQ(AudioPlayer->LoopEndMs(), Waveform().msAt(At(held.from).x()));
    EXPECT_FALSE(OnABeat(AudioPlayer->LoopStartMs()));
    MainForm->Strip->refresh();
  }
}

TEST_F(PracticeStripTest, HandlesMoveOneMarkOnTheBeatAndTheLoopKeepsPlaying) {
  tonalift::practice::markLoop(*MainForm, 8000, 12000);
  ASSERT_TRUE(AudioPlayer->SetLoopOn(true));
  MainForm->Strip->refresh();
  Drag(8000, 6620);
  EXPECT_NEAR(double(AudioPlayer->LoopStartMs()), 6500.0, 20.0);
  EXPECT_EQ(AudioPlayer->LoopEndMs(), 12000);
  MainForm->Strip->refresh();
  Drag(12000, 14240);
  EXPECT_NEAR(double(AudioPlayer->LoopEndMs()), 14000.0, 20.0);
  EXPECT_NEAR(double(AudioPlayer->LoopStartMs()), 6500.0, 20.0);
  EXPECT_TRUE(AudioPlayer->LoopOn());
}

TEST_F(PracticeStripTest, MarkersNamedWalkedAndLoopedBetween) {
  // M asks for a name in the strip, "Marker N" offered; Enter adds it where the key was pressed.
  tonalift::ui::seekTo(*MainForm, 3000);
  MainForm->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
  QTest::keyClick(MainForm, Qt::Key_M);
  ASSERT_TRUE(MainForm->Strip->E_MarkerName->isVisible());
  EXPECT_EQ(MainForm->Strip->E_MarkerName->text(), "Marker 1");
  QTest::keyClicks(MainForm->Strip->E_MarkerName, "Verse");
  QTest::keyClick(MainForm->Strip->E_MarkerName, Qt::Key_Return);
  EXPECT_FALSE(MainForm->Strip->E_MarkerName->isVisible());
  // Esc leaves the input without a marker.
  QTest::keyClick(MainForm, Qt::Key_M);
  ASSERT_TRUE(MainForm->Strip->E_MarkerName->isVisible());
  EXPECT_EQ(MainForm->Strip->E_MarkerName->text(), "Marker 2");
  QTest::keyClick(MainForm->Strip->E_MarkerName, Qt::Key_Escape);
  EXPECT_FALSE(MainForm->Strip->E_MarkerName->isVisible());
  EXPECT_EQ(AudioPlayer->FMarkers.List().size(), 1u);
  tonalift::practice::addMarker(*MainForm, "", 12000);
  tonalift::practice::addMarker(*MainForm, "Bridge", 8000);
  const std::vector<TMarker> expected{{"Verse", 3000}, {"Bridge", 8000}, {"Marker 2", 12000}};
  EXPECT_EQ(AudioPlayer->FMarkers.List(), expected);

  struct Step {
    Qt::Key key;
    std::int64_t at;
  };
  tonalift::ui::seekTo(*MainForm, 0);
  for (const Step step : {Step{Qt::Key_Period, 3000}, Step{Qt::Key_Period, 8000}, Step{Qt::Key_Period, 12000},
                          Step{Qt::Key_Period, 12000}, Step{Qt::Key_Comma, 8000}, Step{Qt::Key_Comma, 3000}}) {
    QTest::keyClick(MainForm, step.key);
    EXPECT_EQ(positionMs(*MainForm), step.at);
  }

  // K: the loop between the markers around the position.
  tonalift::ui::seekTo(*MainForm, 9000);
  QTest::keyClick(MainForm, Qt::Key_K);
  EXPECT_TRUE(AudioPlayer->LoopOn());
  EXPECT_EQ(AudioPlayer->LoopStartMs(), 8000);
  EXPECT_EQ(AudioPlayer->LoopEndMs(), 12000);
  // A double-click on the waveform: the loop between the markers around it.
  MainForm->Strip->refresh();
  QTest::mouseDClick(&Waveform(), Qt::LeftButton, {}, At(5000));
  EXPECT_EQ(AudioPlayer->LoopStartMs(), 3000);
  EXPECT_EQ(AudioPlayer->LoopEndMs(), 8000);
  EXPECT_TRUE(AudioPlayer->LoopOn());
  EXPECT_GE(positionMs(*MainForm), 3000);
  EXPECT_LT(positionMs(*MainForm), 8000);
}

}  // namespace
}  // namespace window_test
