// The exit sequence with the whole program running and a song playing.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <optional>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/window_test_support.h"

namespace {

using namespace window_test;

class ExitWhilePlayingTest : public WindowTest {
 protected:
  void StartSong() {
    const QString song = SineSong("exit.wav", 6.0, [](double) { return 440.0; });
    ASSERT_TRUE(LoadSong(song, false));
    MainForm->Btn_PlayClick();
    ASSERT_TRUE(RunEventsUntil([] { return AudioPlayer->FPlaying && MainForm->TrackBar->position() > 0; }, 3000));
  }
};

TEST_F(ExitWhilePlayingTest, AnsweredNoPlaybackGoesOn) {
  StartSong();
  MainForm->Img_ExitClick();  // the test handler answers No
  ASSERT_EQ(MessageTexts(), QStringList{"Close Tonalift?"});
  EXPECT_TRUE(AudioPlayer->FPlaying);
  const int position = MainForm->TrackBar->position();
  EXPECT_TRUE(RunEventsUntil([&] { return MainForm->TrackBar->position() > position + 200; }, 2000));
}

TEST_F(ExitWhilePlayingTest, AnsweredYesPausesAndEndsTheLoop) {
  StartSong();
  SetMessageBoxHandler([](const MessageRecord& record) {
    Messages().push_back(record);
    return record.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  });
  QElapsedTimer clock;
  QTimer::singleShot(0, [&] {
    clock.start();
    MainForm->Img_ExitClick();
  });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(-1); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_GE(clock.elapsed(), 200);
  EXPECT_FALSE(AudioPlayer->FPlaying);
  SetMessageBoxHandler([](const MessageRecord& record) {
    Messages().push_back(record);
    return record.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  });
}

// At the end the song's memory is written, and a failed write shows a warning that
// waits for an answer: the song is paused by then, not heard on under it.
TEST_F(ExitWhilePlayingTest, TheSongIsPausedBeforeItsMemoryIsWrittenAtTheEnd) {
  StartSong();
  const QString store = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tonalift/registry.reg";
  ASSERT_TRUE(!QFile::exists(store) || QFile::rename(store, store + ".kept"));
  ASSERT_TRUE(QDir().mkpath(store));  // a folder in its place: every write fails
  std::optional<bool> playingAtWarning;
  OnMessage = [&](const MessageRecord&) {
    if (!playingAtWarning) playingAtWarning = AudioPlayer->FPlaying;
  };
  MainForm->RememberSongAtExit();
  OnMessage = nullptr;
  QDir().rmdir(store);
  QFile::rename(store + ".kept", store);
  ASSERT_TRUE(playingAtWarning.has_value()) << "no warning";
  EXPECT_FALSE(*playingAtWarning);
}

}  // namespace
