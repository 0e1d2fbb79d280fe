// Records what the test audio server's sink "test" plays, from its monitor (parec).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>
#include <vector>

namespace audio_test {

// Whether the private test audio server is there (PULSE_SERVER set).
bool haveAudioServer();

class MonitorRecorder {
 public:
  MonitorRecorder();   // starts recording; returns once data flows
  ~MonitorRecorder();  // stops if still running
  // Stops and returns the interleaved stereo float frames at 44100 Hz.
  std::vector<float> stop();

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::vector<float> data_;
  std::atomic<bool> flowing_{false};
  std::thread reader_;
};

// Index of the first and one past the last frame whose left or right sample exceeds
// `threshold` in magnitude; {0, 0} when none.
std::pair<long, long> audibleSpan(const std::vector<float>& frames, float threshold = 0.02f);
// The longest run of frames inside [begin, end) whose 5 ms neighbourhood stays
// below `threshold`: a gap in what was heard.
long longestGap(const std::vector<float>& frames, long begin, long end, float threshold = 0.05f);

}  // namespace audio_test
