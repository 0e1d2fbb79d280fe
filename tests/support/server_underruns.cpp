/*
 * Counts the log lines that name one stream, starting at the log's size on construction so that
 * earlier underruns stay out. The process id in the stream name keeps test programs running side
 * by side apart.
 */
#include "support/server_underruns.h"

#include <QCoreApplication>
#include <QFile>

namespace {

QString LogPath() { return qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse.log"; }

}  // namespace

QString NameOutputStreams() {
  const QString name = QString("tonalift-test-%1").arg(QCoreApplication::applicationPid());
  qputenv("SDL_AUDIO_DEVICE_STREAM_NAME", name.toUtf8());
  return name;
}

ServerUnderruns::ServerUnderruns(const QString& stream)
    : line_("Implicit underrun of '" + stream + "'"), from_(QFile(LogPath()).size()) {}

int ServerUnderruns::count() const {
  QFile log(LogPath());
  if (!log.open(QIODevice::ReadOnly) || !log.seek(from_)) return 0;
  return int(QString::fromUtf8(log.readAll()).count(line_));
}
