// A read procedure over a signal in memory, as the engine's decode channels feed the
// time-stretch layer, plus helpers that pull output through DiracProcess.
#pragma once

#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

#include "platform/stretch/dirac.h"

namespace tonalift::test {

// Frames in one second of the instances' 44,100 Hz signals.
constexpr std::size_t kSecond = 44100;

struct PulledSource {
  explicit PulledSource(std::vector<float> samples = {}) : signal(std::move(samples)) {}

  std::vector<float> signal;   // silence follows its end
  std::size_t position = 0;    // frames handed out so far
  long largestRequest = 0;
  int callsOutsideProcess = 0;
  int callsOnOtherThreads = 0;
  bool insideProcess = false;
  std::thread::id processThread;

  static long read(float** channels, long frames, void* user);
};

// A preview instance (lambda 200, quality 300, 44,100 Hz) reading from source.
DiracInstance* createPreview(PulledSource& source);

// Pulls `frames` output frames in DiracProcess calls of `block` frames each and
// returns them; every call must deliver its full block.
std::vector<float> pull(DiracInstance* instance, PulledSource& source, std::size_t frames, long block = 1280);

}  // namespace tonalift::test
