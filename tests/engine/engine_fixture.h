// Shared pieces of the engine tests: the windows created as the program creates
// them and a null sink of their own on the test audio server, held by one test at a
// time (so tests running in parallel never hear one another). Signals, files and
// measurements come from tests/support.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/widgets/message_box.h"
#include "support/events.h"
#include "support/measure.h"
#include "support/monitor_recorder.h"
#include "support/server_underruns.h"
#include "support/signals.h"
#include "support/sound_files.h"

class QApplication;

// The engine and hardening tests' null sink on the test audio server ("<name>.monitor"
// records it), held by one test at a time and kept awake while it is held, so that it
// records silence in real time and starts new streams at once.
class PrivateSink {
 public:
  PrivateSink();
  ~PrivateSink();
  QString description;
  QString name;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  int lock_ = -1;
  pid_t keepAlive_ = -1;
};

// Creates the main window and the engine as the program does, with the message box
// handler installed and the engine on this test's private sink.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Creates the engine (after SetUp, so that a test can prepare the main window first).
  void CreateEngine();
  bool NeedsServer();  // true, or skips the test when no audio server is set

  std::unique_ptr<PrivateSink> sink;
  QString stream;  // the name of this process's output stream on the server
  std::unique_ptr<QTemporaryDir> dir;
  std::vector<MessageRecord> boxes;
  QString Path(const QString& name) const;
  // Loads `path` on the HQ or LQ engine as the main window's OpenSong does, from the
  // song's own key and tempo; true when it loaded.
  bool Load(const QString& path, bool hq);
  // The least-squares slope of the song position the window shows against wall time
  // over `ms`, measured again (up to three times) while the server ran out of our
  // stream: the device then takes nothing for a while, and the position, which
  // follows what it takes, stands still.
  double PositionRate(int ms);
};
