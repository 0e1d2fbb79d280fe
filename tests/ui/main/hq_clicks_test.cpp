// Quick key and tempo clicks on the HQ engine while the song plays, heard through the
// audio server. With changes made with a pause, the clicks that come while one is
// applied are folded into one more change: the song pauses at most twice and lands on
// the key and tempo the clicks add up to. With changes made without a pause, it never
// pauses and lands there too.
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <cmath>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/window_test_support.h"

namespace window_test {
namespace {

// A click as the window system delivers it: queued, so that clicks made while the
// window is busy wait for it.
void QueueClick(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(at);
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
}

// The pauses heard: runs of at least 30 ms of near silence between sound.
int PausesHeard(const std::vector<float>& left) {
  constexpr std::size_t kWindow = 441;
  int pauses = 0, quiet = 0;
  bool soundSeen = false;
  for (std::size_t at = 0; at + kWindow <= left.size(); at += kWindow) {
    if (Rms(left, at, kWindow) > 0.05) {
      if (soundSeen && quiet >= 3) ++pauses;
      soundSeen = true;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return pauses;
}

struct ClickCase {
  const char* name;
  bool withoutPause;
  int mostPauses;
};

class HqClicks : public WindowTest, public ::testing::WithParamInterface<ClickCase> {
 protected:
  void TearDown() override {
    WindowTest::TearDown();
    MainForm->FDiracLiveChanges = false;
  }
};

}  // namespace

TEST_P(HqClicks, QuickClicksLandOnTheirSum) {
  const ClickCase c = GetParam();
  if (!UseOwnServerSink()) GTEST_SKIP() << "needs the test audio server";
  MainForm->FDiracLiveChanges = c.withoutPause;
  ASSERT_TRUE(LoadSong(SineSong("hq-clicks.wav", 12.0, [](double) { return 440.0; }), true));
  ASSERT_EQ(AudioPlayer->FBPM, 100.0f);  // a sine has no tempo: percent steps
  MonitorRecorder recorder(OwnServerSink());
  QTest::mouseClick(MainForm->Btn_Play, Qt::LeftButton);
  RunEvents(500);

  // 23 clicks at once: 10 up and 3 down in key, 10 faster in tempo.
  for (int i = 0; i < 10; ++i) {
    QueueClick(MainForm->Btn_TransposeUp);
    QueueClick(MainForm->Btn_TempoUp);
  }
  for (int i = 0; i < 3; ++i) QueueClick(MainForm->Btn_TransposeDown);
  RunEvents(1500);

  EXPECT_TRUE(AudioPlayer->FPlaying);
  EXPECT_EQ(MainForm->FTranspose, 7);
  EXPECT_EQ(MainForm->L_Transpose->text(), "7");
  EXPECT_EQ(MainForm->FTempoStep, 10);
  EXPECT_EQ(AudioPlayer->FPitchFactor, std::pow(2.0, 7.0 / 12.0));
  EXPECT_EQ(AudioPlayer->FTimeFactor, double(float(100.0 / 110.0)));
  const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  ASSERT_GT(left.size(), std::size_t(kMonitorRate));
  EXPECT_LE(PausesHeard(left), c.mostPauses);
  const double expected = 440.0 * std::pow(2.0, 7.0 / 12.0);
  const double heard =
      PeakFrequency(left, left.size() - kMonitorRate / 2, kMonitorRate / 2, expected * 0.9, expected * 1.1, kMonitorRate);
  EXPECT_NEAR(Cents(heard, expected), 0.0, 3.0);
  EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, HqClicks,
                         ::testing::Values(ClickCase{"WithPause", false, 2}, ClickCase{"WithoutPause", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace window_test
