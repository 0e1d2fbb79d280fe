// Underruns that the test audio server reports for one output stream: each time it
// found the stream's queue empty and played silence in its place. That silence
// delays everything the stream plays after it, and where it falls into silence of
// the stream's own it cannot be seen in a recording. tools/audio-server.sh has the
// server log them to $XDG_RUNTIME_DIR/pulse.log.
#pragma once

#include <QString>

// Gives the output streams this process opens from now on a name of its own (the
// output library's stream name, taken from the environment) and returns it, so that
// the server's lines about them can be told from those of other programs.
QString NameOutputStreams();

class ServerUnderruns {
 public:
  // Counts from now on the underruns of the stream named `stream`.
  explicit ServerUnderruns(const QString& stream);
  // How many the server has logged since; 0 when there is no server log.
  int count() const;

 private:
  QString line_;
  qint64 from_ = 0;
};
