// Shared pieces of the engine tests: the windows created as the program creates
// them, a private null sink per test on the test audio server (so tests running in
// parallel never hear one another), a recorder of that sink's monitor, and fixtures
// made by code with known answers.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

#include "platform/widgets/message_box.h"
#include "support/sine.h"

class QApplication;
namespace child_process {
class StreamingChild;
}

// The engine tests' own null sink on the test audio server, held by one test at a
// time and kept awake while it is held, so that it records silence in real time and
// starts new streams at once.
class PrivateSink {
 public:
  explicit PrivateSink(const QString& description);
  ~PrivateSink();
  QString description;
  QString name;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  int lock_ = -1;
  pid_t keepAlive_ = -1;
};

// Records a sink's monitor, 44100 Hz float stereo, from start() to stop().
class MonitorRecorder {
 public:
  explicit MonitorRecorder(const QString& sinkName);
  ~MonitorRecorder();
  void start();  // returns once frames arrive
  std::vector<float> stop();  // interleaved stereo
  std::size_t framesSoFar();

 private:
  QString source_;
  std::unique_ptr<child_process::StreamingChild> parec_;
};

// A tone of six harmonics (amplitudes 0.3 / k), interleaved, the same on every channel.
std::vector<float> Harmonics(double hz, double seconds, int rate, int channels);
// Writes interleaved samples as WAV with the given libsndfile subtype (SF_FORMAT_PCM_16, ...).
bool WriteWav(const QString& path, const std::vector<float>& samples, int rate, int channels, int subtype);
// Encodes a WAV file to MP3 with the lame tool (gapless tag included).
bool EncodeMp3(const QString& wav, const QString& mp3);

// The frequency of the strongest partial near `guess` (±15 %), in Hz, from a Hann
// window over the left channel of interleaved stereo.
double ToneFrequency(const std::vector<float>& stereo, std::size_t firstFrame, std::size_t frames, double guess,
                     int rate = 44100);
double Cents(double measured, double expected);
// The RMS of the left channel over a range of frames.
double Rms(const std::vector<float>& stereo, std::size_t firstFrame, std::size_t frames);

// Runs window messages for `ms` milliseconds.
void RunEvents(int ms);
// Runs window messages until `done` holds or `ms` pass; returns `done()`.
bool RunEventsUntil(const std::function<bool()>& done, int ms);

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
  std::unique_ptr<QTemporaryDir> dir;
  std::vector<MessageRecord> boxes;
  QString Path(const QString& name) const;
};
