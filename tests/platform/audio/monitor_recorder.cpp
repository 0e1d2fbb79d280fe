/*
 * Captures what the sink plays by running parec as a child process whose standard output feeds a
 * pipe. A reader thread collects bytes until the pipe ends and then turns them into samples, so
 * stop() ends the child first, joins the thread next and reads the samples last. The two free
 * functions measure such a recording in frames, a frame being one left and one right sample.
 */
#include "monitor_recorder.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace audio_test {

bool haveAudioServer() { return std::getenv("PULSE_SERVER") != nullptr; }

MonitorRecorder::MonitorRecorder() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const char* argv[] = {"parec", "-d", "test.monitor", "--format=float32le", "--rate=44100",
                        "--channels=2", "--latency-msec=20", nullptr};
  if (posix_spawnp(&pid_, "parec", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end: were it left open, read() would not see the end of the
  // pipe after parec exits, and stop() would hang in join().
  close(pipeFds[1]);
  fd_ = pipeFds[0];
  reader_ = std::thread([this] {
    char buffer[16384];
    std::vector<char> bytes;
    for (;;) {
      ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + got);
      flowing_ = true;
    }
    data_.resize(bytes.size() / sizeof(float));
    std::memcpy(data_.data(), bytes.data(), data_.size() * sizeof(float));
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!flowing_ && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

MonitorRecorder::~MonitorRecorder() { stop(); }

// A second call finds pid_ and fd_ at -1 and the thread joined, so it returns the same samples
// again; the destructor relies on this after an explicit stop.
std::vector<float> MonitorRecorder::stop() {
  if (pid_ > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the monitor's latency
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  data_.resize(data_.size() / 2 * 2);
  return data_;
}

std::pair<long, long> audibleSpan(const std::vector<float>& frames, float threshold) {
  long first = -1, last = -1;
  for (long f = 0; f < static_cast<long>(frames.size() / 2); ++f) {
    if (std::fabs(frames[2 * f]) > threshold || std::fabs(frames[2 * f + 1]) > threshold) {
      if (first < 0) first = f;
      last = f;
    }
  }
  return first < 0 ? std::pair<long, long>{0, 0} : std::pair<long, long>{first, last + 1};
}

long longestGap(const std::vector<float>& frames, long begin, long end, float threshold) {
  constexpr long kWindow = 220;  // 5 ms
  long longest = 0, run = 0;
  for (long f = begin; f < end; f += kWindow) {
    float peak = 0.0f;
    for (long i = f; i < std::min(end, f + kWindow); ++i) peak = std::max(peak, std::fabs(frames[2 * i]));
    // A quiet window counts as 220 frames, so results are multiples of 220: two quiet windows in a
    // row give 440, and a louder one sets the run back to 0.
    run = peak < threshold ? run + kWindow : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace audio_test
