#include "engine_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "support/awake_sink.h"
#include "support/child_process.h"
#include "support/takes.h"

namespace {

QApplication* App() {
  static int argc = 1;
  static char name[] = "engine_tests";
  static char* argv[] = {name, nullptr};
  // One application per test program, whichever test makes it first.
  static QApplication* app = qApp ? qobject_cast<QApplication*>(qApp) : new QApplication(argc, argv);
  return app;
}

// The application, made here or by a test of its own, goes when the test program
// ends, unless a program that links these helpers still keeps windows of its own.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    if (qApp && QApplication::topLevelWidgets().isEmpty()) delete qApp;
  }
};
const auto* const applicationEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

PrivateSink::PrivateSink() : description(QStringLiteral("EngineTestSink")), name(QStringLiteral("engine_tests")) {
  // One lock serialises the tests that play on this sink, so they never hear one
  // another. tools/test's server has it from the start, kept awake (an idle sink holds
  // back every program start on the server that opens its devices); made here when
  // missing, it stays until the server stops, so device numbers hold.
  const QByteArray lockPath = QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR", "/tmp") +
                                                "/tonalift-engine-tests.lock");
  lock_ = open(lockPath.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) return;
  const QString sinks = child_process::Run("pactl", {"list", "short", "sinks"}).output;
  if (!sinks.contains(QRegularExpression("\\b" + name + "\\b"))) {
    child_process::Run("pactl", {"load-module", "module-null-sink", "sink_name=" + name, "format=float32le", "rate=44100",
                  "channels=2", "sink_properties=device.description=" + description});
  }
  ok_ = child_process::Run("pactl", {"list", "short", "sinks"}).output.contains(QRegularExpression("\\b" + name + "\\b"));
  // A sink loaded by an earlier test program of the run keeps the description it was
  // loaded with; the engine finds its device by that.
  const QRegularExpressionMatch loaded =
      QRegularExpression("Name: " + name + "\\n\\s*Description: ([^\\n]*)")
          .match(child_process::Run("pactl", {"list", "sinks"}).output);
  if (loaded.hasMatch()) description = loaded.captured(1);
  keepAlive_ = KeepSinkRunning(name);
}

PrivateSink::~PrivateSink() {
  child_process::Reap(keepAlive_);
  if (lock_ >= 0) close(lock_);  // releases the lock
}

bool EngineTest::NeedsServer() { return qEnvironmentVariableIsSet("PULSE_SERVER"); }

void EngineTest::SetUp() {
  if (!NeedsServer()) GTEST_SKIP() << "no test audio server (PULSE_SERVER unset)";
  App();
  SetMessageBoxHandler([this](const MessageRecord& record) {
    boxes.push_back(record);
    return MessageAnswer::Ok;
  });
  dir = std::make_unique<QTemporaryDir>();
  stream = NameOutputStreams();
  sink = std::make_unique<PrivateSink>();
  ASSERT_TRUE(sink->ok());
  MainForm = new TMainForm(QStringList{});
  MainForm->FAudioDeviceName = sink->description;
}

void EngineTest::CreateEngine() {
  AudioPlayer = new TAudioPlayer(MainForm, MainForm->FAudioDeviceName);
  ASSERT_TRUE(AudioPlayer->FBassReady);
  ASSERT_TRUE(MainForm->FPlayerCreated);
}

void EngineTest::TearDown() {
  delete AudioPlayer;
  AudioPlayer = nullptr;
  delete MainForm;
  MainForm = nullptr;
  sink.reset();
  SetMessageBoxHandler(nullptr);
}

QString EngineTest::Path(const QString& name) const { return dir->filePath(name); }

bool EngineTest::Load(const QString& path, bool hq) {
  MainForm->FUseDirac = hq;
  AudioPlayer->FTempoPercent = 0;
  AudioPlayer->FPitchSemitones = 0;
  const bool ok = AudioPlayer->LoadSong(path, MainForm->SongSettings());
  if (ok) MainForm->FSongFile = path;
  return ok;
}

double EngineTest::PositionRate(int ms) {
  double slope = 0.0;
  for (int take = 0, takes = ListeningTakes(3); take < takes; ++take) {
    const ServerUnderruns underruns(stream);
    QElapsedTimer clock;
    clock.start();
    double st = 0, sp = 0, stt = 0, stp = 0, n = 0;
    while (clock.elapsed() < ms) {
      const double p = double(AudioPlayer->PositionMs()) / 1000.0;
      const double t = double(clock.nsecsElapsed()) / 1e9;
      st += t, sp += p, stt += t * t, stp += t * p, n += 1;
      RunEvents(10);
    }
    slope = (n * stp - st * sp) / (n * stt - st * st);
    if (underruns.count() == 0) break;
  }
  return slope;
}
