// Shared set-up for the main window and Options dialog tests: one Qt application and
// the program's long-lived windows for the whole test program, songs generated at
// test time, recorded message boxes, and a sink of the test audio server of their own.
// Signals, files, measurements and the monitor recorder come from tests/support.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/output_backend.h"
#include "platform/widgets/message_box.h"
#include "support/events.h"
#include "support/measure.h"
#include "support/monitor_recorder.h"

namespace window_test {

// Creates the application and the windows on first use, in the program's order,
// with settings in a private folder.
void EnsureWindows();

// A WAV file (16-bit, `channels`, `rate`) of a sine whose frequency is
// `hz(seconds)`; written into the test folder under `name`, returns the path.
QString SineSong(const QString& name, double seconds, const std::function<double(double)>& hz, int channels = 2,
                 int rate = 44100);
// Ten one-second steps of 300, 400, ... 1200 Hz ("steps.wav"): what is heard tells
// where the song is.
QString StepSong();
// A sine as an MP3 (lame, 128 kbit/s, 44100 Hz stereo).
QString SineMp3(const QString& name, double seconds, double hz);
// A stereo song whose channels differ ("voice.wav", 3 s of tests/support's VoiceSong),
// so that the voice reduction is offered for it; the other songs here have alike channels.
QString VoiceSongFile();
// A click track: a short 1 kHz burst on every beat.
QString ClickSong(const QString& name, double seconds, double bpm);
// A folder inside the test folder (created).
QString TestFolder(const QString& relative);

// Message boxes are recorded and answered instead of shown (EnsureWindows sets this
// up; a test that lets a real box show calls it again after).
void RecordMessageBoxes();
// Message boxes shown since the last ClearMessages(). The handler also runs
// `OnMessage` (if set) when a box arrives.
std::vector<MessageRecord>& Messages();
QStringList MessageTexts();
void ClearMessages();
extern std::function<void(const MessageRecord&)> OnMessage;

// Loads through OpenSong on the HQ or LQ engine and waits until the tempo label shows
// the detection's result. True when the song loaded.
bool LoadSong(const QString& path, bool hq);

// The windows start on a test output device that discards what it plays in real
// time, so that the tests never disturb others playing through the audio server.
// Starts the engine afresh on `devices` (after closing the song), with `deviceName`
// as the stored choice, as the program does at start.
void RestartEngine(std::vector<tonalift::audio::TestOutputDevice> devices, const QString& deviceName,
                   bool diracToUse = false);

// Moves the engine onto a null sink of the test audio server that belongs to this
// test process alone (OwnServerSink() names it for a MonitorRecorder). False (and no
// change) without the server.
bool UseOwnServerSink();
QString OwnServerSink();
// The frequency heard on that sink over the last quarter second of `ms` milliseconds
// of recording, while events run, leaving out gaps of silence that a dropout leaves;
// 0 when it was silent.
double HeardFrequency(int ms);

// Each test starts with no song playing, messages cleared and the dialog hidden.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace window_test
