// Output devices as the layer sees them: a list, and an open device that pulls
// stereo float frames through a callback.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tonalift::audio {

struct OutputDeviceInfo {
  std::string name;
  std::string driver;
  bool enabled = true;
};

// Called by the device to fill `frames` stereo float frames. Runs on the device's thread.
using PullProc = void (*)(void* context, float* out, int frames);

class OpenOutput {
 public:
  virtual ~OpenOutput() = default;  // closes the device; no pull runs after it returns
  // The device opens paused; this starts its pulls.
  virtual void start() = 0;
  // The device went away (its audio server ended, or it was unplugged): it takes no
  // more audio and cannot be started again. Cheap and lock-free; asked off the
  // device's own thread.
  virtual bool lost() const = 0;
  virtual bool playsFloat() const = 0;
};

class OutputBackend {
 public:
  virtual ~OutputBackend() = default;
  virtual std::vector<OutputDeviceInfo> devices() = 0;
  // Opens device `index` (0-based) at `rate` Hz stereo float, paused until start(),
  // taking `frames` a pull and holding as many at the audio server; null when it
  // cannot be opened.
  virtual std::unique_ptr<OpenOutput> open(int index, int rate, int frames, PullProc pull, void* context) = 0;
};

std::unique_ptr<OutputBackend> makeSdlBackend();
// Raises the calling thread's scheduling priority as the device's own audio thread has
// it raised, for the thread that feeds the device. Where the system refuses, the
// thread carries on at the priority it had.
void raiseFeedingThreadPriority();
// A device that consumes its output in real time and discards it: the "no sound"
// device, and the test devices.
std::unique_ptr<OpenOutput> openDiscardingOutput(int rate, bool playsFloat, PullProc pull, void* context);

}  // namespace tonalift::audio
