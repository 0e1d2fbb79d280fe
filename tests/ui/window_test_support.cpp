/*
 * Keeps one QApplication, the program's windows and two temporary folders alive for the whole test
 * program, and gives tests songs, recorded message boxes and a choice of audio output.
 * EnsureWindows builds this state behind the `windows` pointer; the song helpers and sink
 * functions read that pointer unchecked, so it must run first, as WindowTest::SetUp sees to.
 * RestartEngine and UseOwnServerSink replace AudioPlayer in the same order: unload the song,
 * delete the player, switch the output devices, set the device name, create the new player. Loaded
 * songs and the engine carry over from one test to the next.
 */
#include "window_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "support/awake_sink.h"
#include "support/child_process.h"
#include "support/signals.h"
#include "support/sound_files.h"
#include "ui/options/TL_Options.h"
#include "ui/preview/TL_DiracPreview.h"

namespace window_test {

// Cleared before and after each WindowTest, so that a hook capturing a test's locals does not
// outlive them.
std::function<void(const MessageRecord&)> OnMessage;

namespace {

std::vector<MessageRecord> recorded;

// The folders are deleted with this object, so it must outlive the application and the forms that
// use files in them.
struct Windows {
  QTemporaryDir settings;
  QTemporaryDir songs;
  std::unique_ptr<QApplication> app;
  // This process's own sink on the test audio server, once made.
  QString sinkName;
  // The module index that pactl prints on loading, needed to unload the sink again; empty means
  // there is nothing to unload.
  QString sinkModule;
  pid_t keepAlive = -1;
};
Windows* windows = nullptr;

// Unique per process: the engine picks its device by this name.
QString OwnSinkDescription() { return QString("WindowTestSink%1").arg(QCoreApplication::applicationPid()); }

// Needs `windows` still set. Clearing both fields keeps a second call from unloading the same
// index again.
void RemoveOwnSink() {
  child_process::Reap(windows->keepAlive);
  windows->keepAlive = -1;
  if (!windows->sinkModule.isEmpty()) child_process::Run("pactl", {"unload-module", windows->sinkModule});
  windows->sinkModule.clear();
}

// The windows live until the test program ends; the environment tears them down in
// the reverse order of creation, as the program does at exit.
class WindowsEnvironment : public ::testing::Environment {
 public:
  // Does nothing if no test created the windows. The message box handler stays until the forms are
  // gone, so that a box raised while they close is recorded instead of waiting for a click. The
  // QApplication goes after the widgets, which must not outlive it.
  void TearDown() override {
    if (!windows) return;
    DestroyForms();
    SetMessageBoxHandler(nullptr);
    RemoveOwnSink();
    windows->app.reset();
    delete windows;
    windows = nullptr;
  }
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest owns the environment and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new WindowsEnvironment);

QString SongPath(const QString& name) { return QDir(windows->songs.path()).filePath(name); }

}  // namespace

void RecordMessageBoxes() {
  // The record is stored before the hook runs, so OnMessage already finds it in Messages(). A
  // yes/no question is answered No, any other box Ok.
  SetMessageBoxHandler([](const MessageRecord& record) {
    recorded.push_back(record);
    if (OnMessage) OnMessage(record);
    return record.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  });
}

void EnsureWindows() {
  if (windows) return;
  windows = new Windows;
  const QString config = windows->settings.filePath("config");
  QDir().mkpath(config);
  // Must be set before the application and the forms are made, so that settings looked up through
  // it during their construction come from the private folder.
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  // QApplication keeps references to argc and argv for its whole life, hence the statics.
  static int argc = 1;
  static char name[] = "window_tests";
  static char* argv[] = {name, nullptr};
  windows->app = std::make_unique<QApplication>(argc, argv);
  // Installed before the forms and the player, so that boxes raised by their constructors are
  // recorded too.
  RecordMessageBoxes();
  tonalift::audio::useTestOutputDevices({{"TestDevice", true, true, false}});
  MainForm = new TMainForm(QStringList());
  MainForm->FAudioDeviceName = "TestDevice";
  OptionsForm = new TOptionsForm(MainForm);
  AudioPlayer = new TAudioPlayer(MainForm, MainForm->FAudioDeviceName);
  DiracPreviewForm = new TDiracPreviewForm(MainForm);
  MainForm->show();
}

QString TestFolder(const QString& relative) {
  const QString path = QDir(windows->songs.path()).filePath(relative);
  QDir().mkpath(path);
  return path;
}

QString SineSong(const QString& name, double seconds, const std::function<double(double)>& hz, int channels,
                 int rate) {
  const QString path = SongPath(name);
  // An empty path tells the caller that the file could not be written.
  return WriteWav(path, VaryingSine(hz, seconds, rate, channels), rate, channels) ? path : QString();
}

QString VoiceSongFile() {
  // Both statics are set on the first call only: later calls return the same file, and a failed
  // write is not tried again.
  static const QString path = SongPath("voice.wav");
  static const bool written = WriteWav(path, VoiceSong(3.0, 44100), 44100, 2);
  return written ? path : QString();
}

QString StepSong() {
  // The floor holds each frequency for a full second: at t = 3.7 it is 300 + 100 * 3 = 600 Hz.
  static const QString path = SineSong("steps.wav", 10.0, [](double t) { return 300.0 + 100.0 * std::floor(t); });
  return path;
}

QString SineMp3(const QString& name, double seconds, double hz) {
  const QString wav = SongPath(name + ".source.wav"), mp3 = SongPath(name);
  // The encoder runs only if the WAV was written; the intermediate file is removed whether or not
  // encoding worked.
  const bool made = WriteWav(wav, Sine(hz, seconds, 44100, 2), 44100, 2) && EncodeMp3(wav, mp3, {"-b", "128"});
  QFile::remove(wav);
  return made ? mp3 : QString();
}

QString ClickSong(const QString& name, double seconds, double bpm) {
  const QString path = SongPath(name);
  return WriteWav(path, ClickTrack(bpm, seconds), 44100, 2) ? path : QString();
}

std::vector<MessageRecord>& Messages() { return recorded; }
void ClearMessages() { recorded.clear(); }
QStringList MessageTexts() {
  QStringList texts;
  for (const MessageRecord& record : recorded) texts << record.text;
  return texts;
}

// The engine choice is set before OpenSong so that it applies to this load. A caption of "-" means
// no tempo yet and one ending in "%" is detection progress, so any other text ends the wait. The
// return value speaks for the loading alone, not for whether a tempo arrived within the limit.
bool LoadSong(const QString& path, bool hq) {
  MainForm->FDiracToUse = hq;
  MainForm->OpenSong(path);
  if (!MainForm->FSongLoaded) return false;
  RunEventsUntil([] {
    const QString caption = MainForm->L_Tempo->text();
    return caption != "-" && !caption.endsWith('%');
  }, 20000);
  return true;
}

void RestartEngine(std::vector<tonalift::audio::TestOutputDevice> devices, const QString& deviceName,
                   bool diracToUse) {
  MainForm->UnloadSong();
  delete AudioPlayer;
  AudioPlayer = nullptr;
  // A refused device list ends the function here with AudioPlayer still null. The assertion
  // returns from this function only, so a caller that must stop has to check HasFatalFailure().
  ASSERT_TRUE(tonalift::audio::useTestOutputDevices(std::move(devices)));
  MainForm->FAudioDeviceName = deviceName;
  MainForm->FDiracToUse = diracToUse;
  OptionsForm->CB_AudioPort->setEnabled(true);
  AudioPlayer = new TAudioPlayer(MainForm, MainForm->FAudioDeviceName);
  // Drops what the unloading and the new engine's start reported, so that the test sees only later
  // messages.
  ClearMessages();
}

bool UseOwnServerSink() {
  if (!HaveAudioServer()) return false;
  if (!windows->sinkName.isEmpty()) return AudioPlayer->FBassReady;
  windows->sinkName = QString("window_tests_%1").arg(QCoreApplication::applicationPid());
  const child_process::ToolRun load =
      child_process::Run("pactl", {"load-module", "module-null-sink", "sink_name=" + windows->sinkName,
                                   "format=float32le", "rate=44100", "channels=2",
                                   "sink_properties=device.description=" + OwnSinkDescription()},
                         5000);
  if (!load.ok || load.output.isEmpty()) return false;
  windows->sinkModule = load.output;
  windows->keepAlive = KeepSinkRunning(windows->sinkName);

  MainForm->UnloadSong();
  delete AudioPlayer;
  AudioPlayer = nullptr;
  tonalift::audio::useSystemOutputDevices();
  // The engine finds the sink by its description, while pactl and the recorder use sinkName.
  MainForm->FAudioDeviceName = OwnSinkDescription();
  AudioPlayer = new TAudioPlayer(MainForm, MainForm->FAudioDeviceName);
  ClearMessages();
  // Readiness alone could come from another device, so the sink must also be in the engine's
  // device list.
  const bool found = std::any_of(AudioPlayer->FDevices.begin(), AudioPlayer->FDevices.end(),
                                 [](const TDeviceList& device) { return device.Name == OwnSinkDescription(); });
  return found && AudioPlayer->FBassReady;
}

QString OwnServerSink() { return windows->sinkName; }

// Only the last quarter second of the left channel is measured, so the start of the sound has no
// influence. The size test comes first because the subtraction after it is unsigned and would wrap
// on a shorter recording; one of 200 ms therefore gives 0. An RMS level below 0.05 counts as
// silence.
double HeardFrequency(int ms) {
  MonitorRecorder recorder(OwnServerSink());
  RunEvents(ms);
  const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  const std::size_t window = kMonitorRate / 4;
  if (left.size() < window || Rms(left, left.size() - window, window) < 0.05) return 0.0;
  return SineFrequencyBetweenGaps(left, left.size() - window, window, kMonitorRate);
}

void WindowTest::SetUp() {
  EnsureWindows();
  // Stops only a song that is playing; a loaded one stays loaded for the next test.
  if (MainForm->FSongLoaded && AudioPlayer->FPlaying) MainForm->Btn_StopClick();
  OptionsForm->hide();
  OnMessage = nullptr;
  ClearMessages();
}

void WindowTest::TearDown() {
  if (MainForm->FSongLoaded && AudioPlayer->FPlaying) MainForm->Btn_StopClick();
  OnMessage = nullptr;
}

}  // namespace window_test
