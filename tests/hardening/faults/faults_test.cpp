// Faults from outside while the program runs: the audio server going away and coming
// back, the settings file becoming unwritable, the temporary folder unwritable during
// a conversion, the song's file failing while it plays or is converted, the disk full
// while saving. The program reports what it must, keeps
// running, and works again once the fault is gone.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <sndfile.h>
#include <sys/stat.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/SongDecoder.h"
#include "engine/TL_AudioPlayer.h"
#include "engine/engine_fixture.h"
#include "hardening/support/file_access.h"
#include "hardening/support/private_audio_server.h"
#include "hardening/support/program_windows.h"
#include "hardening/support/small_disk.h"
#include "hardening/support/stream_census.h"
#include "platform/system/registry_accessor.h"
#include "support/read_faults.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/main/SaveSong.h"

namespace {

PrivateAudioServer& Server() {
  static PrivateAudioServer server(QStringLiteral("FaultSink"));
  return server;
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Server().start());
    ASSERT_TRUE(hardening::EnsureProgram(Server().sinkDescription()));
    MainForm->UnloadSong();
    hardening::ClearMessages();
    dir = std::make_unique<QTemporaryDir>(hardening::Folder() + "/XXXXXX");
  }
  QString Song(const QString& name, double seconds, int rate = 44100, int channels = 2) {
    const QString path = dir->filePath(name);
    return WriteWav(path, Sine(440.0, seconds, rate, channels), rate, channels, SF_FORMAT_PCM_16) ? path : QString();
  }
  // Plays the loaded song and records the server's sink; the RMS heard.
  double Heard(int ms) {
    MonitorRecorder recorder(Server().sinkName());
    MainForm->Btn_PlayClick();
    RunEvents(ms);
    const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
    return Rms(left, 0, left.size());
  }
  std::unique_ptr<QTemporaryDir> dir;
};

// Runs `action` and returns how long it took, in milliseconds.
qint64 Timed(const std::function<void()>& action) {
  QElapsedTimer timer;
  timer.start();
  action();
  return timer.elapsed();
}

// The sound comes back by itself: the lost device stops playback with one message,
// and once the server is back the song plays on from where it stopped, without a
// new load, a visit to the options or a restart.
TEST_F(Faults, TheSoundComesBackAfterTheAudioServerRestarts) {
  for (const bool hq : {false, true}) {
    SCOPED_TRACE(hq ? "HQ" : "LQ");
    MainForm->FDiracToUse = hq;
    MainForm->OpenSong(Song("before.wav", 10.0));
    ASSERT_TRUE(MainForm->FSongLoaded);
    EXPECT_GT(Heard(600), 0.1);

    Server().stop();
    RunEvents(1000);
    EXPECT_FALSE(AudioPlayer->FPlaying);
    EXPECT_EQ(MainForm->Btn_Play->captionColor(), QColor(Qt::white));
    ASSERT_EQ(hardening::Messages().size(), 1u);
    EXPECT_EQ(hardening::Messages()[0].text, TAudioPlayer::OutputLostText);
    const int stoppedAt = MainForm->TrackBar->position();
    EXPECT_GT(stoppedAt, 400);
    // While the server is away Play returns at once, plays nothing and says no more.
    EXPECT_LT(Timed([] { MainForm->Btn_PlayClick(); }), 1500);
    EXPECT_FALSE(AudioPlayer->FPlaying);
    RunEvents(500);
    EXPECT_EQ(MainForm->TrackBar->position(), stoppedAt);
    EXPECT_EQ(hardening::Messages().size(), 1u);

    ASSERT_TRUE(Server().start());
    RunEvents(600);  // the device is opened again on its own
    EXPECT_EQ(BASS_IsStarted(), DWORD{BASS_ACTIVE_PLAYING});
    EXPECT_GT(Heard(800), 0.1) << "heard on the new server";
    EXPECT_GE(MainForm->TrackBar->position(), stoppedAt);
    EXPECT_LT(MainForm->TrackBar->position(), stoppedAt + 2000) << "played on from where it stopped";

    // Lost while paused: nothing to say, and the next Play is heard once the server
    // is back; a song loaded then plays as well.
    MainForm->Btn_StopClick();
    Server().stop();
    RunEvents(500);
    ASSERT_TRUE(Server().start());
    EXPECT_GT(Heard(800), 0.1);
    MainForm->Btn_StopClick();
    MainForm->OpenSong(Song("after.wav", 2.0, 48000, 1));
    ASSERT_TRUE(MainForm->FSongLoaded);
    EXPECT_GT(Heard(600), 0.1);
    MainForm->Btn_StopClick();
    EXPECT_EQ(hardening::Messages().size(), 1u);
    hardening::ClearMessages();
  }
}

TEST_F(Faults, TheSettingsFileBecomesUnwritable) {
  MainForm->WriteSetting(QStringLiteral("DiracLambda"), 2);
  ASSERT_TRUE(hardening::Messages().empty());
  const QString store = DefaultRegistryStoreFile();
  QFile file(store);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  const QByteArray folder = QFile::encodeName(QFileInfo(store).absolutePath());
  ASSERT_EQ(chmod(folder.constData(), 0500), 0);
  ASSERT_EQ(chmod(QFile::encodeName(store).constData(), 0400), 0);
  {
    FilePermissionsBind permissions;
    ASSERT_TRUE(permissions.ok());
    MainForm->WriteSetting(QStringLiteral("DiracLambda"), 3);
  }
  ASSERT_EQ(hardening::Messages().size(), 1u);
  EXPECT_EQ(hardening::Messages()[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(hardening::Messages()[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(hardening::Messages()[0].text.contains(QStringLiteral("Permission denied")))
      << hardening::Messages()[0].text.toStdString();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);  // the store is untouched, not half written
  file.close();

  // The program goes on, and writes again once the file is writable.
  MainForm->OpenSong(Song("song.wav", 1.0));
  EXPECT_TRUE(MainForm->FSongLoaded);
  ASSERT_EQ(chmod(folder.constData(), 0700), 0);
  ASSERT_EQ(chmod(QFile::encodeName(store).constData(), 0600), 0);
  hardening::ClearMessages();
  MainForm->WriteSetting(QStringLiteral("DiracLambda"), 4);
  EXPECT_TRUE(hardening::Messages().empty());
  RegistryAccessor reader(store);
  reader.SetRoot(RegistryRoot::CurrentUser);
  reader.OpenKey(QStringLiteral("SOFTWARE\\Corvane\\Tonalift"), false);
  EXPECT_EQ(reader.ReadInteger(QStringLiteral("DiracLambda")), 4);
}

TEST_F(Faults, TheTemporaryFolderIsUnwritableDuringAConversion) {
  MainForm->FDiracToUse = true;
  const QString song = Song("mono48k.wav", 1.0, 48000, 1);
  const QString temp = TAudioPlayer::GetTempDir();
  ASSERT_FALSE(temp.isEmpty());
  const QByteArray folder = QFile::encodeName(temp);
  ASSERT_EQ(chmod(folder.constData(), 0500), 0);
  StreamCensus census;
  {
    FilePermissionsBind permissions;
    ASSERT_TRUE(permissions.ok());
    MainForm->OpenSong(song);
  }
  ASSERT_EQ(chmod(folder.constData(), 0700), 0);
  EXPECT_FALSE(MainForm->FSongLoaded);
  ASSERT_EQ(hardening::Messages().size(), 1u);
  EXPECT_EQ(hardening::Messages()[0].text, QStringLiteral("Error converting sampling rate to 44100Hz!"));
  EXPECT_TRUE(AudioPlayer->FTempFile.isEmpty());
  EXPECT_FALSE(MainForm->SaveTrackBar->isVisible());
  EXPECT_TRUE(census.alive().empty());
  EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty());

  hardening::ClearMessages();
  MainForm->OpenSong(song);
  EXPECT_TRUE(MainForm->FSongLoaded);
  EXPECT_FALSE(AudioPlayer->FTempFile.isEmpty());
  EXPECT_TRUE(hardening::Messages().empty());
}

// The song's file fails while it plays: the song stops where it failed, the window
// returns to its start and says so once (not once per block), and plays again from
// the start when asked.
TEST_F(Faults, TheSongCannotBeReadOnWhileItPlays) {
  for (const bool hq : {false, true}) {
    SCOPED_TRACE(hq ? "HQ" : "LQ");
    hardening::ClearMessages();
    MainForm->FDiracToUse = hq;
    const QString song = Song(hq ? "failing-hq.wav" : "failing-lq.wav", 6.0);
    MainForm->OpenSong(song);
    ASSERT_TRUE(MainForm->FSongLoaded);
    MainForm->Btn_PlayClick();
    RunEvents(300);
    ASSERT_TRUE(AudioPlayer->FPlaying);
    EXPECT_GE(read_faults::BreakOpenFile(song.toStdString()), hq ? 2 : 1);
    EXPECT_TRUE(RunEventsUntil([] { return !hardening::Messages().empty(); }, 3000));
    RunEvents(500);
    ASSERT_EQ(hardening::Messages().size(), 1u);
    EXPECT_EQ(hardening::Messages()[0].text, SongReadErrorText());
    EXPECT_FALSE(AudioPlayer->FPlaying);
    EXPECT_EQ(MainForm->TrackBar->position(), 0);
    MainForm->OpenSong(song);  // the file itself is fine: a new load reads it
    EXPECT_TRUE(MainForm->FSongLoaded);
  }
}

// The song's file is cut short while it is converted for the HQ engine: the load fails
// as every failed conversion does, nothing is left, and the part that was converted is
// not played as the song.
TEST_F(Faults, TheSongIsCutShortDuringAConversion) {
  MainForm->FDiracToUse = true;
  const QString song = Song("mono48k-cut.wav", 8.0, 48000, 1);
  const QByteArray path = QFile::encodeName(song);
  const QString temp = TAudioPlayer::GetTempDir();
  StreamCensus census;
  QTimer::singleShot(0, [&] { ASSERT_EQ(::truncate(path.constData(), 44 + 2 * 48000), 0); });
  MainForm->OpenSong(song);
  EXPECT_FALSE(MainForm->FSongLoaded);
  ASSERT_EQ(hardening::Messages().size(), 1u);
  EXPECT_EQ(hardening::Messages()[0].text, QStringLiteral("Error converting sampling rate to 44100Hz!"));
  EXPECT_TRUE(AudioPlayer->FTempFile.isEmpty());
  EXPECT_TRUE(census.alive().empty());
  EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty());
}

TEST_F(Faults, TheDiskIsFullWhileSaving) {
  MainForm->FDiracToUse = false;
  MainForm->OpenSong(Song("long.wav", 3.0));  // about 530 kB as a WAV
  ASSERT_TRUE(MainForm->FSongLoaded);
  const QString full = dir->filePath("full");
  SmallDisk disk(full, 96);
  ASSERT_TRUE(disk.ok());
  const QString target = full + "/saved.wav";
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier save");
  }
  QString asked = target;
  SetSaveQuestions([&](QWidget*, const QString&, const QString&) { return asked; },
                   [](QWidget*, const TMp3Choice& current, bool) { return std::optional<TMp3Choice>(current); });
  MainForm->PMF_SaveClick();
  EXPECT_TRUE(RunEventsUntil([] { return !SaveRunning(); }, 30000));
  RunEvents(200);
  ASSERT_EQ(hardening::Messages().size(), 1u);
  const QString text = hardening::Messages()[0].text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("Error saving \"%1\"").arg(target))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(disk.fullError())))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("Nothing was written.")));
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("an earlier save"));
  EXPECT_EQ(QDir(full).entryList(QDir::Files | QDir::Hidden), QStringList{"saved.wav"});

  // With room on the disk the same save goes through.
  hardening::ClearMessages();
  asked = dir->filePath("roomy.wav");
  MainForm->PMF_SaveClick();
  EXPECT_TRUE(RunEventsUntil([] { return !SaveRunning(); }, 30000));
  RunEvents(200);
  EXPECT_TRUE(hardening::Messages().empty());
  EXPECT_GT(QFileInfo(asked).size(), 500000);
  SetSaveQuestions(nullptr, nullptr);
}

}  // namespace
