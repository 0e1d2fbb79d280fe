// What the display frames say besides the position, the key and the tempo: that no
// song is loaded, which engine the loaded song plays through, and the tempo
// detection's progress while it measures.
#include <QLabel>
#include <QTimer>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/window_test_support.h"

namespace {

using namespace window_test;

class SongDisplay : public WindowTest {};

void ExpectNoSongShown() {
  EXPECT_TRUE(MainForm->L_NoSong->isVisible());
  EXPECT_EQ(MainForm->L_NoSong->text(), "Load a song");
  EXPECT_FALSE(MainForm->L_SongPosition->isVisible());
  EXPECT_EQ(MainForm->L_Tempo->text(), "-");
  EXPECT_EQ(MainForm->L_Engine->text(), "");
}

TEST_F(SongDisplay, SaysWhenNoSongIsLoadedAndNamesTheEngineOfTheLoadedSong) {
  MainForm->UnloadSong();
  ExpectNoSongShown();
  const QString song = SineSong("display.wav", 2, [](double) { return 440.0; });
  for (const bool hq : {false, true}) {
    ASSERT_TRUE(LoadSong(song, hq));
    EXPECT_FALSE(MainForm->L_NoSong->isVisible());
    EXPECT_TRUE(MainForm->L_SongPosition->isVisible());
    EXPECT_EQ(MainForm->L_Engine->text(), hq ? "HQ" : "LQ");
  }
  // A load that fails leaves no song.
  MainForm->OpenSong(TestFolder("display") + "/missing.wav");
  ASSERT_FALSE(MainForm->FSongLoaded);
  ClearMessages();
  ExpectNoSongShown();
}

TEST_F(SongDisplay, TempoDetectionShowsItsProgressUnderThePercentUntilTheTempoIsShown) {
  // The detection runs inside one timer event and lets events run as it reports, so
  // a timer of the test's own looks at the display meanwhile.
  QStringList seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (MainForm->TempoGauge->isVisible())
      seen << QStringLiteral("%1 %2").arg(MainForm->L_Tempo->text()).arg(MainForm->TempoGauge->progress());
  });
  watch.start(5);
  MainForm->OpenSong(ClickSong("display-clicks.wav", 40, 120));
  ASSERT_TRUE(MainForm->FSongLoaded);
  ASSERT_TRUE(RunEventsUntil([] { return MainForm->L_Tempo->text() != "-" && !MainForm->L_Tempo->text().endsWith('%'); },
                             20000));
  watch.stop();
  EXPECT_EQ(MainForm->L_Tempo->text(), "120");
  EXPECT_FALSE(MainForm->TempoGauge->isVisible());
  ASSERT_FALSE(seen.isEmpty());
  for (const QString& shown : seen) {
    const QStringList parts = shown.split(' ');  // "37% 37": the label and the gauge agree
    EXPECT_EQ(parts[0], parts[1] + '%') << shown.toStdString();
  }
}

}  // namespace
