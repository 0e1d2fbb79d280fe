#include "engine_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <complex>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sndfile.h>
#include <unistd.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "support/child_process.h"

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

PrivateSink::PrivateSink(const QString& desc) : description(desc), name(QStringLiteral("engine_tests")) {
  // One lock serialises the engine's audio tests, so they never hear one another; the
  // sink, loaded once, stays until the test server stops, so device numbers hold.
  const QByteArray lockPath = QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR", "/tmp") +
                                                "/tonalift-engine-tests.lock");
  lock_ = open(lockPath.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) return;
  const QString sinks = child_process::Run("pactl", {"list", "short", "sinks"}).output;
  if (!sinks.contains(QRegularExpression("\\b" + name + "\\b"))) {
    child_process::Run("pactl", {"load-module", "module-null-sink", "sink_name=" + name, "format=float32le", "rate=44100",
                  "channels=2", "sink_properties=device.description=" + desc});
  }
  ok_ = child_process::Run("pactl", {"list", "short", "sinks"}).output.contains(QRegularExpression("\\b" + name + "\\b"));
  const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  keepAlive_ = child_process::Spawn("pacat", {"--playback", "-d", name, "--latency-msec=20"}, zero);
  close(zero);
  for (int i = 0; i < 100; ++i) {
    if (child_process::Run("sh", {"-c", "pactl list short sinks | grep -w " + name + " | grep -q RUNNING && echo yes"}).output == "yes")
      break;
    QThread::msleep(20);
  }
}

PrivateSink::~PrivateSink() {
  child_process::Reap(keepAlive_);
  if (lock_ >= 0) close(lock_);  // releases the lock
}

MonitorRecorder::MonitorRecorder(const QString& sinkName) : source_(sinkName + ".monitor") {}

MonitorRecorder::~MonitorRecorder() = default;

void MonitorRecorder::start() {
  parec_ = std::make_unique<child_process::StreamingChild>(
      "parec", QStringList{"-d", source_, "--format=float32le", "--rate=44100", "--channels=2", "--latency-msec=20"});
  // The recording starts when the first frames arrive (the monitor delivers silence
  // in real time), not when the recorder was asked to connect.
  for (int i = 0; i < 300 && parec_->started() && framesSoFar() == 0; ++i) QThread::msleep(10);
}

std::vector<float> MonitorRecorder::stop() {
  if (!parec_) return {};
  const QByteArray bytes = parec_->Stop();
  parec_.reset();
  std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
  std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
  return samples;
}

std::size_t MonitorRecorder::framesSoFar() {
  return parec_ ? std::size_t(parec_->size()) / (2 * sizeof(float)) : 0;
}

std::vector<float> Harmonics(double hz, double seconds, int rate, int channels) {
  const std::size_t frames = std::size_t(std::lrint(seconds * rate));
  std::vector<float> out(frames * std::size_t(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    double v = 0;
    for (int k = 1; k <= 6; ++k) v += 0.3 / k * std::sin(2.0 * M_PI * k * hz * double(i) / rate);
    for (int c = 0; c < channels; ++c) out[i * std::size_t(channels) + std::size_t(c)] = float(v);
  }
  return out;
}

bool WriteWav(const QString& path, const std::vector<float>& samples, int rate, int channels, int subtype) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
  if (!file) return false;
  const sf_count_t frames = sf_count_t(samples.size()) / channels;
  const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
  sf_close(file);
  return ok;
}

bool EncodeMp3(const QString& wav, const QString& mp3) {
  return child_process::Run("lame", {"--quiet", "-b", "192", wav, mp3}, 30000).ok;
}

double ToneFrequency(const std::vector<float>& stereo, std::size_t firstFrame, std::size_t frames, double guess,
                     int rate) {
  std::vector<double> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(frames - 1));
    x[i] = w * stereo[2 * (firstFrame + i)];
  }
  const auto power = [&](double hz) {
    // The DFT at one frequency, by rotating a unit phasor (exact enough in double).
    const std::complex<double> turn = std::polar(1.0, -2.0 * M_PI * hz / rate);
    std::complex<double> phasor = 1.0, sum = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
      sum += x[i] * phasor;
      phasor *= turn;
    }
    return std::norm(sum);
  };
  // Coarse grid at a quarter bin, then golden-section refinement around the peak.
  const double bin = double(rate) / double(frames);
  double best = guess, bestPower = -1;
  for (double hz = guess * 0.85; hz <= guess * 1.15; hz += bin / 4) {
    const double p = power(hz);
    if (p > bestPower) bestPower = p, best = hz;
  }
  double lo = best - bin / 4, hi = best + bin / 4;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 40; ++i) {
    const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    if (power(a) > power(b)) hi = b;
    else lo = a;
  }
  return (lo + hi) / 2;
}

double Cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

double Rms(const std::vector<float>& stereo, std::size_t firstFrame, std::size_t frames) {
  double sum = 0;
  for (std::size_t i = 0; i < frames; ++i) sum += double(stereo[2 * (firstFrame + i)]) * stereo[2 * (firstFrame + i)];
  return frames ? std::sqrt(sum / double(frames)) : 0.0;
}

void RunEvents(int ms) {
  RunEventsUntil([] { return false; }, ms);
}

bool RunEventsUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() >= ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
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
  sink = std::make_unique<PrivateSink>(QStringLiteral("EngineTestSink"));
  ASSERT_TRUE(sink->ok());
  MainForm = new TMainForm(QStringList{});
  MainForm->FAudioDeviceName = sink->description;
}

void EngineTest::CreateEngine() {
  AudioPlayer = new TAudioPlayer();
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
