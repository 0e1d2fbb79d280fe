#include "engine_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <complex>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"

extern char** environ;

namespace {

pid_t Spawn(const std::vector<std::string>& argv, int stdinFd, int stdoutFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Not the test's own output: a helper outliving a crashed test would hold it open
  // and keep the test runner waiting for its end.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Reap(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

struct ToolRun {
  bool ok = false;  // ran to its end within the time and exited with status 0
  QString output;   // what it wrote to its standard output, trimmed
};

// Runs a tool to its end (killed after `timeoutMs`). Through posix_spawn rather than
// QProcess: Qt starts a process with a clone that shares the address space until the
// exec, and ThreadSanitizer's handling of that clone rewrites the calling thread's
// own state from the child (gcc's runtime then skips that thread's lock and thread
// calls, so every later lock handover looks like a race; clang's aborts).
ToolRun Run(const QString& program, const QStringList& arguments, int timeoutMs = 10000) {
  std::vector<std::string> argv{program.toStdString()};
  for (const QString& a : arguments) argv.push_back(a.toStdString());
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  const pid_t pid = Spawn(argv, -1, pipeFds[1]);
  close(pipeFds[1]);
  QByteArray output;
  QElapsedTimer timer;
  timer.start();
  bool ended = false;
  while (pid > 0 && !ended) {
    const qint64 left = timeoutMs - timer.elapsed();
    if (left <= 0) break;
    pollfd readable{pipeFds[0], POLLIN, 0};
    if (poll(&readable, 1, int(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got > 0) output.append(buffer, got);
    else ended = got == 0;
  }
  close(pipeFds[0]);
  int status = -1;
  if (pid > 0) {
    if (!ended) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return {ended && WIFEXITED(status) && WEXITSTATUS(status) == 0, QString::fromUtf8(output).trimmed()};
}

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
  const QString sinks = Run("pactl", {"list", "short", "sinks"}).output;
  if (!sinks.contains(QRegularExpression("\\b" + name + "\\b"))) {
    Run("pactl", {"load-module", "module-null-sink", "sink_name=" + name, "format=float32le", "rate=44100",
                  "channels=2", "sink_properties=device.description=" + desc});
  }
  ok_ = Run("pactl", {"list", "short", "sinks"}).output.contains(QRegularExpression("\\b" + name + "\\b"));
  const int zero = open("/dev/zero", O_RDONLY);
  keepAlive_ = Spawn({"pacat", "--playback", "-d", name.toStdString(), "--latency-msec=20"}, zero, -1);
  close(zero);
  for (int i = 0; i < 100; ++i) {
    if (Run("sh", {"-c", "pactl list short sinks | grep -w " + name + " | grep -q RUNNING && echo yes"}).output == "yes")
      break;
    QThread::msleep(20);
  }
}

PrivateSink::~PrivateSink() {
  Reap(keepAlive_);
  if (lock_ >= 0) close(lock_);  // releases the lock
}

MonitorRecorder::MonitorRecorder(const QString& sinkName) : source_(sinkName + ".monitor") {}

MonitorRecorder::~MonitorRecorder() {
  if (pid_ > 0) stop();
}

void MonitorRecorder::start() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  pid_ = Spawn({"parec", "-d", source_.toStdString(), "--format=float32le", "--rate=44100", "--channels=2",
                "--latency-msec=20"},
               -1, pipeFds[1]);
  close(pipeFds[1]);
  fd_ = pipeFds[0];
  reader_ = std::thread([this] {
    std::vector<char> pending;
    char buffer[8192];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      pending.insert(pending.end(), buffer, buffer + got);
      const std::size_t whole = pending.size() / sizeof(float);
      std::lock_guard<std::mutex> lock(mutex_);
      const std::size_t old = samples_.size();
      samples_.resize(old + whole);
      std::memcpy(samples_.data() + old, pending.data(), whole * sizeof(float));
      pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(whole * sizeof(float)));
    }
  });
  // The recording starts when the first frames arrive (the monitor delivers silence
  // in real time), not when the recorder was asked to connect.
  for (int i = 0; i < 300 && framesSoFar() == 0; ++i) QThread::msleep(10);
}

std::vector<float> MonitorRecorder::stop() {
  Reap(pid_);
  pid_ = -1;
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  return std::move(samples_);
}

std::size_t MonitorRecorder::framesSoFar() {
  std::lock_guard<std::mutex> lock(mutex_);
  return samples_.size() / 2;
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
  return Run("lame", {"--quiet", "-b", "192", wav, mp3}, 30000).ok;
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
