// The system's output devices through SDL2's audio subsystem. Devices are listed in
// SDL's order under SDL's names (the audio server's sink descriptions).
#include <SDL2/SDL.h>
#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <mutex>

#include "platform/audio/output_device.h"

namespace tonalift::audio {
namespace {

bool initAudioSubsystem() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    // SDL would otherwise turn SIGINT and SIGTERM into quit events that nobody reads,
    // so the program could not be ended by a signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // Closes the audio server connection at exit, so that nothing of it is left over.
    if (ready) std::atexit([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); });
  });
  return ready;
}

// SDL's device thread hands the audio on to the server once every period; a busy
// machine that holds it back past a period leaves a gap at the server, whatever the
// ring holds. So it runs one step above the playback thread, at a real-time priority
// where the system grants it (SDL itself leaves it at a raised nice value). One system
// call, on the first callback.
void raiseDeviceThreadPriority() {
  sched_param above{};
  above.sched_priority = sched_get_priority_min(SCHED_RR) + 1;
  pthread_setschedparam(pthread_self(), SCHED_RR, &above);
}

class SdlOutput final : public OpenOutput {
 public:
  SdlOutput(PullProc pull, void* context) : pull_(pull), context_(context) {}
  ~SdlOutput() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a running callback
  }

  // `frames` per callback, which is also what SDL asks the audio server to hold for
  // the stream.
  bool open(const char* name, int rate, int frames) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(frames);
    want.callback = &SdlOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(name, 0, &want, &have, 0);  // SDL converts to what the device takes
    return device_ != 0;
  }
  void start() override { SDL_PauseAudioDevice(device_, 0); }
  // SDL marks a device it lost as stopped: its thread then goes on calling the
  // callback at the device's pace, with nowhere for the audio to go.
  bool lost() const override { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }
  // SDL hands the device 32-bit float stereo, converting where the hardware needs it.
  bool playsFloat() const override { return true; }

 private:
  // Runs on SDL's audio thread. A lost device's calls take nothing from the ring, so
  // what was mixed for it is not used up in silence.
  static void callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlOutput*>(user);
    if (!self->raised_) {
      self->raised_ = true;
      raiseDeviceThreadPriority();
    }
    if (self->lost()) {
      SDL_memset(stream, 0, static_cast<size_t>(bytes));
      return;
    }
    self->pull_(self->context_, reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
  }

  PullProc pull_;
  void* context_;
  SDL_AudioDeviceID device_ = 0;
  bool raised_ = false;  // SDL's thread for this device has been given its priority
};

class SdlBackend final : public OutputBackend {
 public:
  std::vector<OutputDeviceInfo> devices() override {
    std::vector<OutputDeviceInfo> list;
    if (!initAudioSubsystem()) return list;
    const char* driver = SDL_GetCurrentAudioDriver();
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, 0);
      list.push_back({name ? name : "", driver ? driver : "", true});
    }
    return list;
  }

  std::unique_ptr<OpenOutput> open(int index, int rate, int frames, PullProc pull, void* context) override {
    if (!initAudioSubsystem()) return nullptr;
    int count = SDL_GetNumAudioDevices(0);
    if (index < 0 || index >= count) return nullptr;
    const char* name = SDL_GetAudioDeviceName(index, 0);
    auto output = std::make_unique<SdlOutput>(pull, context);
    if (!output->open(name, rate, frames)) return nullptr;
    return output;
  }
};

}  // namespace

std::unique_ptr<OutputBackend> makeSdlBackend() { return std::make_unique<SdlBackend>(); }

// The lowest real-time priority where the system grants it: the thread then runs
// before every ordinary program, below the audio server's own real-time threads and
// within the kernel's real-time throttling. Elsewhere SDL lowers the thread's nice
// value (setpriority, or RealtimeKit over D-Bus for a user without the right), as for
// SDL's own device thread; a refusal of that too leaves the thread as it was.
void raiseFeedingThreadPriority() {
  sched_param lowest{};
  lowest.sched_priority = sched_get_priority_min(SCHED_RR);
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &lowest) == 0) return;
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
}

}  // namespace tonalift::audio
