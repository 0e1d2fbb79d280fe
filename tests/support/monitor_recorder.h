// What a sink of the test audio server played, recorded from its monitor (parec).
// tools/test starts the server with the float sink "test" (described "TestSink")
// kept awake, so its monitor delivers silence in real time and a dropout shows up as
// a gap.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace child_process {
class StreamingChild;
}

// Whether the test audio server is there (PULSE_SERVER set, as tools/test sets it).
bool HaveAudioServer();

// Recordings are interleaved stereo floats at this rate.
constexpr int kMonitorRate = 44100;

class MonitorRecorder {
 public:
  // Starts recording the monitor of `sink` and returns once its first frames arrive
  // (a recording starts when sound flows, not when the recorder was asked to connect).
  explicit MonitorRecorder(const QString& sink = QStringLiteral("test"));
  ~MonitorRecorder();
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

  // The frames so far, and their number; recording goes on.
  std::vector<float> Take() const;
  std::size_t Frames() const;
  // Waits out the monitor's latency, so that what was played before the call is in
  // the recording, then ends it and returns every frame.
  std::vector<float> Stop();

  // When the sink played frame `frame` of the recording, on the steady clock in ns
  // (also after Stop). The server hands the monitor over in fragments, each as its
  // last frame is played, so a frame reaches the recording up to a fragment late; the
  // earliest any fragment arrived, against its frames at the sink's real-time pace,
  // sets the recording's start as the sink played it.
  std::int64_t PlayedAtNs(std::size_t frame) const;
  // The steady clock now, in ns, as PlayedAtNs counts.
  static std::int64_t NowNs();

 private:
  std::unique_ptr<child_process::StreamingChild> parec_;
};
