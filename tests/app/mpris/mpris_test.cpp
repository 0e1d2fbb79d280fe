// The desktop's media keys and panels: MPRIS 2 calls on a private session bus, sent by
// dbus-send as a panel sends them, and what the window and the audio server then do.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <cstdlib>

#include "app/MprisService.h"
#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "ui/main/PlayerActions.h"
#include "support/sound_files.h"
#include "ui/window_test_support.h"

namespace window_test {
namespace {

// Drives the player over a real bus and compares each reply with the state of MainForm and
// AudioPlayer. A global environment starts the bus daemon and publishes its address in this
// process's environment, from which the service and every dbus-send child find the same bus. The
// fixture then starts one service, and the tests reach it through Send and Property. The service
// answers from this process, so those helpers keep the event loop running while dbus-send waits.
const QString kDest = QStringLiteral("--dest=org.mpris.MediaPlayer2.tonalift");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A session bus of this test program's own, started before the application connects.
class PrivateSessionBus : public ::testing::Environment {
 public:
  void SetUp() override {
    // --nofork keeps the daemon a direct child, so TearDown can end it; descriptor 1 is the
    // standard output read below.
    daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted()) << "dbus-daemon is missing";
    // A started process has not yet printed its address, and readLine would return nothing without
    // this wait.
    ASSERT_TRUE(daemon_.waitForReadyRead(5000));
    const QByteArray address = daemon_.readLine().trimmed();
    // Must come before the first use of the session bus: Qt connects once and keeps that
    // connection, and dbus-send inherits the variable.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
  }
  void TearDown() override {
    daemon_.terminate();
    daemon_.waitForFinished();
  }

 private:
  QProcess daemon_;
};
// Registered during static initialisation, so the daemon is up before the first fixture;
// GoogleTest owns and deletes the object.
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

// What dbus-send printed for a call, while this process answers it.
QString Send(const QStringList& call) {
  QProcess send;
  send.start(QStringLiteral("dbus-send"), QStringList{"--session", "--print-reply", kDest, kPath} + call);
  // A blocking waitForFinished would stall here, since the reply can only be sent while this
  // process handles events.
  EXPECT_TRUE(RunEventsUntil([&] { return send.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
  return QString::fromUtf8(send.readAllStandardOutput());
}

// Returns the whole printed reply, not the bare value, so callers search it, with the quotes
// included for strings.
QString Property(const QString& name) {
  return Send({"org.freedesktop.DBus.Properties.Get", "string:" + kPlayer, "string:" + name});
}

class Mpris : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The static pointer carries the service from test to test, so the bus name is claimed once
    // per program.
    if (!service_) {
      service_ = new tonalift::desktop::MprisService(*MainForm);
      ASSERT_TRUE(service_->start());
    }
  }
  static tonalift::desktop::MprisService* service_;
};
tonalift::desktop::MprisService* Mpris::service_ = nullptr;

TEST_F(Mpris, MediaKeysPlayPauseAndSeekWhatIsHeard) {
  if (!UseOwnServerSink()) GTEST_SKIP() << "needs the test audio server";
  ASSERT_TRUE(LoadSong(StepSong(), /*hq=*/false));
  tonalift::ui::pause(*MainForm);
  tonalift::ui::seekTo(*MainForm, 0);
  // Not playing at position 0 reads as Stopped; the same state further into the song reads as
  // Paused below.
  EXPECT_TRUE(Property("PlaybackStatus").contains("\"Stopped\""));

  Send({kPlayer + ".PlayPause"});
  EXPECT_TRUE(AudioPlayer->FPlaying);
  EXPECT_NEAR(HeardFrequency(600), 300.0, 3.0);
  EXPECT_TRUE(Property("PlaybackStatus").contains("\"Playing\""));

  // Seeking while playing moves on from where the song is.
  const std::int64_t before = tonalift::ui::positionMs(*MainForm);
  // The offset is relative and in microseconds, so 2000000 adds 2000 ms. The wide tolerance covers
  // the song moving on while dbus-send runs.
  Send({kPlayer + ".Seek", "int64:2000000"});
  EXPECT_NEAR(double(tonalift::ui::positionMs(*MainForm)), double(before + 2000), 400.0);

  Send({kPlayer + ".Pause"});
  EXPECT_FALSE(AudioPlayer->FPlaying);
  EXPECT_TRUE(Property("PlaybackStatus").contains("\"Paused\""));
  const QString position = Property("Position");
  const QRegularExpressionMatch micros = QRegularExpression("int64 (\\d+)").match(position);
  ASSERT_TRUE(micros.hasMatch()) << position.toStdString();
  // Position is in microseconds, so 2345000 would be 2345 ms. Being paused makes the two readings
  // comparable to within rounding.
  EXPECT_NEAR(micros.captured(1).toDouble() / 1000, double(tonalift::ui::positionMs(*MainForm)), 1.0);

  // SetPosition names the song; another track id is ignored.
  const std::int64_t paused = tonalift::ui::positionMs(*MainForm);
  // Both calls ask for the same 200 ms, so the track id alone decides whether the position moves.
  Send({kPlayer + ".SetPosition", "objpath:/org/tonalift/other", "int64:200000"});
  EXPECT_EQ(tonalift::ui::positionMs(*MainForm), paused);
  Send({kPlayer + ".SetPosition", "objpath:/org/tonalift/song", "int64:200000"});
  EXPECT_EQ(tonalift::ui::positionMs(*MainForm), 200);
  Send({kPlayer + ".Seek", "int64:5000000"});  // paused at 5.2 s: the 800 Hz step
  EXPECT_EQ(tonalift::ui::positionMs(*MainForm), 5200);
  Send({kPlayer + ".Play"});
  EXPECT_NEAR(HeardFrequency(400), 800.0, 8.0);

  Send({kPlayer + ".Stop"});
  EXPECT_FALSE(AudioPlayer->FPlaying);
  // Unlike Pause, Stop also rewinds.
  EXPECT_EQ(tonalift::ui::positionMs(*MainForm), 0);
}

TEST_F(Mpris, MetadataNamesTheSongAndOpenUriLoadsAnother) {
  ASSERT_TRUE(LoadSong(StepSong(), /*hq=*/false));
  const QString untagged = Property("Metadata");
  EXPECT_TRUE(untagged.contains("\"steps.wav\"")) << untagged.toStdString();
  // The length is in microseconds: 10 s gives 10000000, accepted as signed or unsigned.
  EXPECT_TRUE(untagged.contains("uint64 10000000") || untagged.contains("int64 10000000")) << untagged.toStdString();

  const QString wav = SineSong("tagged.wav", 3.0, [](double) { return 440.0; });
  const QString mp3 = TestFolder("mpris") + "/tagged.mp3";
  ASSERT_TRUE(EncodeMp3(wav, mp3, {"--tt", "Practice Tune", "--ta", "The Band"}));
  Send({kPlayer + ".OpenUri", "string:" + QUrl::fromLocalFile(mp3).toString()});
  // The path is checked too, because the loaded flag alone may still stem from steps.wav.
  ASSERT_TRUE(RunEventsUntil([&] { return MainForm->FSongFile == mp3 && MainForm->FSongLoaded; }, 5000));
  const QString tagged = Property("Metadata");
  EXPECT_TRUE(tagged.contains("\"Practice Tune\"")) << tagged.toStdString();
  EXPECT_TRUE(tagged.contains("\"The Band\"")) << tagged.toStdString();
  tonalift::ui::pause(*MainForm);
}

}  // namespace
}  // namespace window_test
