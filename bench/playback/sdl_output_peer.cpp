// The output's peer: SDL's own output device, opened as the program opens it (44100 Hz
// float stereo, 2048 frames), left paused, or running on silence (the floor a player
// on SDL pays while it plays): with its thread at the real-time priority the program
// gives it, or at SDL's own (running-unraised). Prints the process's CPU seconds over
// SECONDS.
// Usage: sdl_output_peer SECONDS [running|running-unraised]
#include <SDL2/SDL.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "process_cpu.h"

namespace {

std::atomic<bool> raisePending{false};  // set before the device starts

void Silence(void*, Uint8* stream, int bytes) {
  // A real-time scheduled thread costs more per wake-up: the program raises SDL's
  // thread one step above the lowest real-time priority on its first callback.
  if (raisePending.exchange(false)) {
    sched_param above{};
    above.sched_priority = sched_get_priority_min(SCHED_RR) + 1;
    pthread_setschedparam(pthread_self(), SCHED_RR, &above);
  }
  SDL_memset(stream, 0, std::size_t(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 1;
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 2048;
  want.callback = Silence;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) return 1;
  raisePending = argc > 2 && std::strcmp(argv[2], "running") == 0;
  if (argc > 2 && std::strncmp(argv[2], "running", 7) == 0) SDL_PauseAudioDevice(device, 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double start = ProcessCpu();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  std::printf("%.4f\n", ProcessCpu() - start);
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return 0;
}
