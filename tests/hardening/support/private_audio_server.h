// An audio server of the test's own (PulseAudio with one float null sink, kept awake),
// which the test can stop and start again while the program plays through it. The
// process's PULSE_SERVER points at it from start() on.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

class QProcess;

class PrivateAudioServer {
 public:
  explicit PrivateAudioServer(const QString& sinkDescription);
  ~PrivateAudioServer();
  // Starts the server on the same socket each time; false when it does not answer.
  bool start();
  // Ends the server (and with it every client's connection).
  void stop();
  QString sinkName() const { return QStringLiteral("fault_sink"); }
  QString sinkDescription() const { return description_; }

 private:
  QString description_;
  QTemporaryDir runtime_;
  std::unique_ptr<QProcess> server_;
  std::unique_ptr<QProcess> keepAlive_;
};
