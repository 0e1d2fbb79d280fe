#include "window_test_support.h"

#include <lame/lame.h>
#include <sndfile.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "support/child_process.h"
#include "ui/options/TL_Options.h"
#include "ui/preview/TL_DiracPreview.h"

namespace window_test {

std::function<void(const MessageRecord&)> OnMessage;

namespace {

std::vector<MessageRecord> recorded;

struct Windows {
  QTemporaryDir settings;
  QTemporaryDir songs;
  std::unique_ptr<QApplication> app;
  // This process's own sink on the test audio server, once made.
  QString sinkName;
  QString sinkModule;
  pid_t keepAlive = -1;
};
Windows* windows = nullptr;

// Unique per process: the engine picks its device by this name.
QString OwnSinkDescription() { return QString("WindowTestSink%1").arg(QCoreApplication::applicationPid()); }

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
const auto* const environment = ::testing::AddGlobalTestEnvironment(new WindowsEnvironment);

std::vector<float> Synthesize(double seconds, const std::function<double(double)>& hz, int channels, int rate) {
  const auto frames = static_cast<std::size_t>(std::lrint(seconds * rate));
  std::vector<float> samples(frames * channels);
  double phase = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const float value = static_cast<float>(0.5 * std::sin(phase));
    phase = std::fmod(phase + 2.0 * M_PI * hz(double(i) / rate) / rate, 2.0 * M_PI);
    for (int c = 0; c < channels; ++c) samples[i * channels + c] = value;
  }
  return samples;
}

QString WriteWav(const QString& name, const std::vector<float>& samples, int channels, int rate) {
  const QString path = QDir(windows->songs.path()).filePath(name);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (!file) return QString();
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
  sf_close(file);
  return path;
}

}  // namespace

void EnsureWindows() {
  if (windows) return;
  windows = new Windows;
  const QString config = windows->settings.filePath("config");
  QDir().mkpath(config);
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  static int argc = 1;
  static char name[] = "window_tests";
  static char* argv[] = {name, nullptr};
  windows->app = std::make_unique<QApplication>(argc, argv);
  SetMessageBoxHandler([](const MessageRecord& record) {
    recorded.push_back(record);
    if (OnMessage) OnMessage(record);
    return record.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  });
  tonalift::audio::useTestOutputDevices({{"TestDevice", true, true, false}});
  MainForm = new TMainForm(QStringList());
  MainForm->FAudioDeviceName = "TestDevice";
  OptionsForm = new TOptionsForm(MainForm);
  AudioPlayer = new TAudioPlayer();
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
  return WriteWav(name, Synthesize(seconds, hz, channels, rate), channels, rate);
}

QString SineMp3(const QString& name, double seconds, double hz) {
  const std::vector<float> samples = Synthesize(seconds, [hz](double) { return hz; }, 2, 44100);
  const std::size_t frames = samples.size() / 2;
  std::vector<short> pcm(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) pcm[i] = static_cast<short>(std::lrint(samples[i] * 32767.0f));
  lame_t lame = lame_init();
  lame_set_in_samplerate(lame, 44100);
  lame_set_num_channels(lame, 2);
  lame_set_brate(lame, 128);
  lame_init_params(lame);
  std::vector<unsigned char> mp3(frames * 5 / 4 + 7200 + 8192);
  int bytes = lame_encode_buffer_interleaved(lame, pcm.data(), static_cast<int>(frames), mp3.data(),
                                             static_cast<int>(mp3.size()));
  bytes += lame_encode_flush(lame, mp3.data() + bytes, static_cast<int>(mp3.size()) - bytes);
  lame_close(lame);
  const QString path = QDir(windows->songs.path()).filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return QString();
  file.write(reinterpret_cast<const char*>(mp3.data()), bytes);
  return path;
}

QString ClickSong(const QString& name, double seconds, double bpm) {
  const int rate = 44100;
  const auto frames = static_cast<std::size_t>(std::lrint(seconds * rate));
  std::vector<float> samples(frames * 2, 0.0f);
  const double beat = 60.0 / bpm * rate;
  for (double start = 0.0; start < frames; start += beat) {
    const auto first = static_cast<std::size_t>(std::lrint(start));
    for (std::size_t i = 0; i < 441 && first + i < frames; ++i) {
      const float value = static_cast<float>(0.8 * std::sin(2.0 * M_PI * 1000.0 * i / rate) * (1.0 - i / 441.0));
      samples[(first + i) * 2] = samples[(first + i) * 2 + 1] = value;
    }
  }
  return WriteWav(name, samples, 2, rate);
}

std::vector<MessageRecord>& Messages() { return recorded; }
void ClearMessages() { recorded.clear(); }
QStringList MessageTexts() {
  QStringList texts;
  for (const MessageRecord& record : recorded) texts << record.text;
  return texts;
}

void Pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return done();
}

bool LoadSong(const QString& path, bool hq) {
  MainForm->FDiracToUse = hq;
  MainForm->OpenSong(path);
  if (!MainForm->FSongLoaded) return false;
  WaitUntil([] {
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
  ASSERT_TRUE(tonalift::audio::useTestOutputDevices(std::move(devices)));
  MainForm->FAudioDeviceName = deviceName;
  MainForm->FDiracToUse = diracToUse;
  OptionsForm->CB_AudioPort->setEnabled(true);
  AudioPlayer = new TAudioPlayer();
  ClearMessages();
}

bool HaveAudioServer() { return !qgetenv("PULSE_SERVER").isEmpty(); }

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
  // A null sink waking from idle holds a new stream back for up to 2 s; a stream
  // kept on it from the start keeps it awake.
  const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  windows->keepAlive = child_process::Spawn("pacat", {"--playback", "-d", windows->sinkName, "--latency-msec=20"}, zero);
  close(zero);
  Pump(2200);

  MainForm->UnloadSong();
  delete AudioPlayer;
  AudioPlayer = nullptr;
  tonalift::audio::useSystemOutputDevices();
  MainForm->FAudioDeviceName = OwnSinkDescription();
  AudioPlayer = new TAudioPlayer();
  ClearMessages();
  const bool found = std::any_of(AudioPlayer->FDevices.begin(), AudioPlayer->FDevices.end(),
                                 [](const TDeviceList& device) { return device.Name == OwnSinkDescription(); });
  return found && AudioPlayer->FBassReady;
}

struct MonitorRecorder::Impl {
  child_process::StreamingChild parec{"parec", {"-d", windows->sinkName + ".monitor", "--format=float32le",
                                                "--rate=44100", "--channels=2", "--latency-msec=20"}};

  static std::vector<float> Floats(const QByteArray& bytes) {
    std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
  }
};

MonitorRecorder::MonitorRecorder() : impl_(std::make_unique<Impl>()) {}

MonitorRecorder::~MonitorRecorder() = default;

std::vector<float> MonitorRecorder::Take() { return Impl::Floats(impl_->parec.output()); }

std::vector<float> MonitorRecorder::Stop() { return Impl::Floats(impl_->parec.Stop()); }

double SineFrequency(const std::vector<float>& stereo, std::size_t first, std::size_t last) {
  last = std::min(last, stereo.size() / 2);
  double firstCrossing = -1.0;
  double lastCrossing = -1.0;
  int crossings = 0;
  for (std::size_t i = first + 1; i < last; ++i) {
    const float a = stereo[(i - 1) * 2];
    const float b = stereo[i * 2];
    if (a < 0.0f && b >= 0.0f) {
      const double at = double(i - 1) + a / (a - b);
      if (firstCrossing < 0.0) firstCrossing = at;
      lastCrossing = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * 44100.0 / (lastCrossing - firstCrossing);
}

double Rms(const std::vector<float>& stereo, std::size_t first, std::size_t last) {
  last = std::min(last, stereo.size() / 2);
  if (last <= first) return 0.0;
  double sum = 0.0;
  for (std::size_t i = first; i < last; ++i) sum += double(stereo[i * 2]) * stereo[i * 2];
  return std::sqrt(sum / double(last - first));
}

double Cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

void WindowTest::SetUp() {
  EnsureWindows();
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
