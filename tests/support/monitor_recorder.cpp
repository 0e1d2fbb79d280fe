/*
 * Turns the raw bytes that a parec child streams into stereo float frames and places them in time.
 * The bytes carry no header, so the format, rate and channel count on the command line must match
 * the frame size and kMonitorRate used here.
 */
#include "support/monitor_recorder.h"

#include <QByteArray>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "support/child_process.h"

namespace {

std::vector<float> Floats(const QByteArray& bytes) {
  // Whole frames only: 20 bytes hold two frames of 8, so 4 floats are copied and the last 4 bytes
  // left out.
  std::vector<float> samples(std::size_t(bytes.size()) / (2 * sizeof(float)) * 2);
  std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
  return samples;
}

}  // namespace

bool HaveAudioServer() { return !qEnvironmentVariableIsEmpty("PULSE_SERVER"); }

MonitorRecorder::MonitorRecorder(const QString& sink)
    : parec_(std::make_unique<child_process::StreamingChild>(
          "parec", QStringList{"-d", sink + ".monitor", "--format=float32le", "--rate=44100", "--channels=2",
                               "--latency-msec=20"})) {
  // Gives up after about 3 s, so the constructor can return without a frame.
  for (int i = 0; i < 300 && parec_->started() && parec_->size() == 0; ++i) QThread::msleep(10);
}

MonitorRecorder::~MonitorRecorder() = default;

std::vector<float> MonitorRecorder::Take() const { return Floats(parec_->output()); }

std::size_t MonitorRecorder::Frames() const { return std::size_t(parec_->size()) / (2 * sizeof(float)); }

std::int64_t MonitorRecorder::PlayedAtNs(std::size_t frame) const {
  constexpr std::int64_t kFrameBytes = 2 * sizeof(float);
  const auto nsOf = [](std::int64_t frames) { return frames * 1'000'000'000 / kMonitorRate; };
  // A read at 2.00 s with 44100 frames so far puts the start at 1.00 s; one at 3.05 s with 88200
  // puts it at 1.05 s, and the earlier stands.
  std::int64_t start = INT64_MAX;
  for (const auto& arrival : parec_->arrivals())
    start = std::min(start, arrival.ns - nsOf(arrival.bytes / kFrameBytes));
  return start + nsOf(std::int64_t(frame));
}

std::int64_t MonitorRecorder::NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::vector<float> MonitorRecorder::Stop() {
  QThread::msleep(100);
  return Floats(parec_->Stop());
}
