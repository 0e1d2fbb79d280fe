/*
 * Runs pulseaudio as a child process on a socket in a temporary folder, asks it through pactl
 * until it answers, then has pacat play silence into its sink. The socket path depends only on
 * that folder, so clients find a restarted server at the same address. Stopping ends the player
 * first and the server after it, and resets both pointers so that the next start launches new
 * processes.
 */
#include "hardening/support/private_audio_server.h"

#include <QDir>
#include <QProcess>
#include <QThread>

namespace {

// pactl finds the server through the PULSE_SERVER it inherits, so start() has to set that first. A
// pactl that cannot be launched, takes over 2 s or exits with an error counts as no answer.
bool Answers() {
  QProcess info;
  info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
  return info.waitForFinished(2000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
}

}  // namespace

PrivateAudioServer::PrivateAudioServer(const QString& sinkDescription)
    : description_(sinkDescription), runtime_(QDir::tempPath() + QStringLiteral("/tonalift-server-XXXXXX")) {}

// The body runs before the members are destroyed, so the server has ended by the time its folder
// is removed.
PrivateAudioServer::~PrivateAudioServer() { stop(); }

bool PrivateAudioServer::start() {
  if (server_) return true;
  const QString root = runtime_.path();
  QDir().mkpath(root + QStringLiteral("/pulse"));
  QDir().mkpath(root + QStringLiteral("/state"));
  const QString socket = root + QStringLiteral("/pulse/native");
  qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/pulse"));
  environment.insert(QStringLiteral("PULSE_STATE_PATH"), root + QStringLiteral("/state"));
  // Its configuration folder too: the server links its runtime folder and keeps its
  // cookie there, which later test programs of the run, on the run's own server,
  // would otherwise find.
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
  server_ = std::make_unique<QProcess>();
  server_->setProcessEnvironment(environment);
  server_->setStandardOutputFile(QProcess::nullDevice());
  server_->setStandardErrorFile(QProcess::nullDevice());
  // With -n just the two modules named here are loaded. Staying in the foreground keeps the server
  // the direct child, so terminate() and kill() reach it.
  server_->start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                  QStringLiteral("--disallow-exit"), QStringLiteral("--log-target=file:") + root + "/pulse.log",
                  QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                  QStringLiteral("--load=module-null-sink sink_name=%1 format=float32le rate=44100 channels=2 "
                                 "sink_properties=device.description=%2")
                      .arg(sinkName(), description_)});
  bool up = false;
  // At most 100 tries with 50 ms between them: about 5 s if pactl fails at once, longer if it
  // hangs.
  for (int i = 0; i < 100 && !up; ++i) {
    up = Answers();
    if (!up) QThread::msleep(50);
  }
  if (!up) return false;
  keepAlive_ = std::make_unique<QProcess>();
  // /dev/zero has no end, so the silent stream lasts until stop().
  keepAlive_->setStandardInputFile(QStringLiteral("/dev/zero"));
  keepAlive_->start(QStringLiteral("pacat"),
                    {QStringLiteral("--playback"), QStringLiteral("-d"), sinkName(), QStringLiteral("--latency-msec=20")});
  keepAlive_->waitForStarted(2000);
  // waitForStarted() covers the launch of pacat, not its connection to the server; the pause
  // leaves time for that.
  QThread::msleep(300);
  return true;
}

void PrivateAudioServer::stop() {
  if (keepAlive_) {
    keepAlive_->terminate();
    keepAlive_->waitForFinished(2000);
    keepAlive_.reset();
  }
  if (server_) {
    server_->terminate();
    if (!server_->waitForFinished(5000)) {
      server_->kill();
      server_->waitForFinished(2000);
    }
    server_.reset();
  }
}
