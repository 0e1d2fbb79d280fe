/*
 * Starts a silent player on a sink, then asks pactl for the sink's state about every 20 ms until
 * it is running or the time is up.
 */
#include "support/awake_sink.h"

#include <QElapsedTimer>
#include <QThread>
#include <fcntl.h>
#include <unistd.h>

#include "support/child_process.h"

namespace {

// `pactl list short sinks` lines: index, name, module, sample spec, state.
bool Running(const QString& sink) {
  const QStringList lines = child_process::Run("pactl", {"list", "short", "sinks"}).output.split('\n');
  for (const QString& line : lines) {
    const QStringList fields = line.split('\t');
    if (fields.size() >= 5 && fields[1] == sink) return fields[4].trimmed() == "RUNNING";
  }
  // A sink missing from the list counts as not running, so the caller keeps polling.
  return false;
}

}  // namespace

pid_t KeepSinkRunning(const QString& sink, int ms) {
  const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  const pid_t player = child_process::Spawn("pacat", {"--playback", "-d", sink, "--latency-msec=20"}, zero);
  // The player has its own copy as standard input, so this one is no longer needed.
  close(zero);
  QElapsedTimer waited;
  waited.start();
  while (!Running(sink) && waited.elapsed() < ms) QThread::msleep(20);
  return player;
}
