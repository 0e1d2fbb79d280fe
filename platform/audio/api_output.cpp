// Output devices: listing, opening (BASS_Init) and closing (BASS_Free).
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/audio/audio_layer.h"
#include "platform/audio/layer_error.h"
#include "platform/audio/layer_state.h"
#include "platform/audio/output_backend.h"
#include "platform/audio/output_device.h"
#include "platform/audio/playback_engine.h"

namespace tonalift::audio {
namespace {

// Manages the one output of the process: lists devices, opens one in BASS_Init, passes on buffer
// settings and closes it in BASS_Free. The backend lists and opens devices, while the
// PlaybackEngine supplies the sound that the opened output pulls. Both are kept here under
// stateMutex, and other code gets the engine through currentEngine. A backend can be replaced, as
// with this one that serves a given list of devices, only while no engine exists.
class TestBackend final : public OutputBackend {
 public:
  explicit TestBackend(std::vector<TestOutputDevice> devices) : devices_(std::move(devices)) {}

  std::vector<OutputDeviceInfo> devices() override {
    std::vector<OutputDeviceInfo> list;
    for (const TestOutputDevice& device : devices_) list.push_back({device.name, "test", device.enabled});
    return list;
  }
  // Returns null for an index outside the list and for a device set to fail. The period is
  // ignored.
  std::unique_ptr<OpenOutput> open(int index, int rate, int, PullProc pull, void* context) override {
    if (index < 0 || index >= static_cast<int>(devices_.size()) || devices_[static_cast<size_t>(index)].initFails)
      return nullptr;
    return openDiscardingOutput(rate, devices_[static_cast<size_t>(index)].playsFloat, pull, context);
  }

 private:
  std::vector<TestOutputDevice> devices_;
};

std::mutex stateMutex;  // guards everything below
std::unique_ptr<OutputBackend> backend;
// Shared, so a caller that got it from currentEngine can finish its work while BASS_Free takes it
// away.
std::shared_ptr<PlaybackEngine> engine;
std::set<std::string> names;  // device names handed out; they stay valid for the process
// These three are atomic because BASS_SetConfig changes them without holding stateMutex.
std::atomic<DWORD> leadMs{58};      // BASS_CONFIG_BUFFER
std::atomic<DWORD> deviceMs{46};    // BASS_CONFIG_DEV_BUFFER
std::atomic<DWORD> runMs{0};        // BASS_CONFIG_UPDATEPERIOD

// Rounds down: 58 ms at 44100 Hz are 2557 frames.
std::size_t leadFrames(DWORD ms, int rate) { return static_cast<std::size_t>(ms) * static_cast<std::size_t>(rate) / 1000; }

// The device's period for `ms`: the nearest power of two frames, 256 to 8192.
int deviceFrames(DWORD ms, int rate) {
  // The period doubles while the wish lies beyond the midpoint to the next power of two. 46 ms at
  // 44100 Hz are about 2029 frames: more than 1536, so 1024 grows to 2048, but not more than 3072,
  // so it stops there.
  const double frames = static_cast<double>(ms) * rate / 1000.0;
  int period = 256;
  while (period < 8192 && frames > period * 1.5) period *= 2;
  return period;
}

// Makes the system backend at first use. The caller must hold stateMutex.
OutputBackend& currentBackend() {
  if (!backend) backend = makeSdlBackend();
  return *backend;
}

// Elements of a std::set do not move when others are inserted, so the returned pointer stays good.
// Equal names share one entry.
const char* intern(const std::string& text) { return names.insert(text).first->c_str(); }

}  // namespace

std::shared_ptr<PlaybackEngine> currentEngine() {
  std::lock_guard lock(stateMutex);
  return engine;
}

bool useTestOutputDevices(std::vector<TestOutputDevice> devices) {
  std::lock_guard lock(stateMutex);
  // Refused while an engine exists, because its opener keeps a reference to the backend.
  if (engine) return false;
  backend = std::make_unique<TestBackend>(std::move(devices));
  return true;
}

bool useSystemOutputDevices() {
  std::lock_guard lock(stateMutex);
  if (engine) return false;
  backend = makeSdlBackend();
  return true;
}

}  // namespace tonalift::audio

using namespace tonalift::audio;

bool BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO* info) {
  if (!info) return fail(BASS_ERROR_ILLPARAM, false);
  std::lock_guard lock(stateMutex);
  if (device == 0) {
    *info = {intern("No sound"), intern(""), BASS_DEVICE_ENABLED};
    return true;
  }
  std::vector<OutputDeviceInfo> list = currentBackend().devices();
  // Device 0 is the silent one, so device n is entry n - 1 of the list. A caller can count upwards
  // until this error to find the end.
  if (device > list.size()) return fail(BASS_ERROR_DEVICE, false);
  const OutputDeviceInfo& found = list[device - 1];
  *info = {intern(found.name), intern(found.driver), found.enabled ? BASS_DEVICE_ENABLED : 0u};
  return true;
}

// Builds the engine, opens its output and publishes it only when both have worked, so a failed
// call leaves no engine behind and can be repeated.
bool BASS_Init(int device, DWORD freq, DWORD, void*, const void*) {
  std::lock_guard lock(stateMutex);
  if (engine) return fail(BASS_ERROR_ALREADY, false);
  if (device == -1) device = 1;  // the default device: the first one
  if (device < 0) return fail(BASS_ERROR_DEVICE, false);
  const int rate = freq == 0 ? 44100 : static_cast<int>(freq);
  if (rate < 8000 || rate > 192000) return fail(BASS_ERROR_FORMAT, false);
  PlaybackEngine::OutputOpener open;
  if (device == 0) {
    open = [rate](PullProc pull, void* context) { return openDiscardingOutput(rate, true, pull, context); };
  } else {
    std::vector<OutputDeviceInfo> list = currentBackend().devices();
    if (static_cast<size_t>(device) > list.size() || !list[static_cast<size_t>(device) - 1].enabled)
      return fail(BASS_ERROR_DEVICE, false);
    // The engine opens the device again whenever it has been closed (idle, or lost
    // with its audio server): by its name, wherever the list has it by then. The
    // backend is not replaced while an engine exists.
    open = [&chosen = currentBackend(), name = list[static_cast<size_t>(device) - 1].name, rate](PullProc pull,
                                                                                                void* context) {
      // Listed anew at each opening, since the index may have changed. The buffer setting is read
      // here too, so a reopened device gets its current value.
      std::vector<OutputDeviceInfo> now = chosen.devices();
      for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i].name == name && now[i].enabled)
          return chosen.open(static_cast<int>(i), rate, deviceFrames(deviceMs, rate), pull, context);
      // A device that is gone or disabled yields no output.
      return std::unique_ptr<OpenOutput>();
    };
  }
  auto created = std::make_shared<PlaybackEngine>(rate, open);
  // The buffer settings are in place before the output starts to pull.
  created->setLead(leadFrames(leadMs, rate));
  created->setRun(leadFrames(runMs, rate));
  // Opened once here, so that a device that cannot be opened is refused at once.
  std::unique_ptr<OpenOutput> output = device == 0 ? openDiscardingOutput(rate, true, &PlaybackEngine::pull, created.get())
                                                    : currentBackend().open(device - 1, rate, deviceFrames(deviceMs, rate),
                                                                            &PlaybackEngine::pull, created.get());
  if (!output) return fail(BASS_ERROR_DRIVER, false);
  created->startOutput(std::move(output));
  engine = std::move(created);
  setError(BASS_OK);
  return true;
}

// Settings are stored even without an engine and used by the next BASS_Init; a running engine gets
// them at once.
bool BASS_SetConfig(DWORD option, DWORD value) {
  if (option == BASS_CONFIG_DEV_BUFFER) {
    if (value < 5 || value > 185) return fail(BASS_ERROR_ILLPARAM, false);
    // Stored before the restart, whose opener reads it. The device is restarted only if its period
    // changes: at 44100 Hz, 46 and 50 ms both give 2048 frames, while 80 ms gives 4096.
    const DWORD was = deviceMs.exchange(value);
    auto current = currentEngine();
    if (current && deviceFrames(was, current->rate()) != deviceFrames(value, current->rate())) current->restartOutput();
    setError(BASS_OK);
    return true;
  }
  if (option == BASS_CONFIG_UPDATEPERIOD) {
    if (value > 1000) return fail(BASS_ERROR_ILLPARAM, false);
    runMs = value;
    if (auto current = currentEngine()) current->setRun(leadFrames(value, current->rate()));
    setError(BASS_OK);
    return true;
  }
  if (option != BASS_CONFIG_BUFFER) return fail(BASS_ERROR_ILLTYPE, false);
  if (value < 10 || value > 1000) return fail(BASS_ERROR_ILLPARAM, false);
  leadMs = value;
  if (auto current = currentEngine()) current->setLead(leadFrames(value, current->rate()));
  setError(BASS_OK);
  return true;
}

DWORD BASS_IsStarted() {
  auto current = currentEngine();
  if (!current) return fail(BASS_ERROR_INIT, BASS_ACTIVE_STOPPED);
  setError(BASS_OK);
  // An engine whose output is lost still exists; it is reported as stalled, and BASS_Start tries
  // to open the output again.
  return current->outputLost() ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
}

bool BASS_Start() {
  auto current = currentEngine();
  if (!current) return fail(BASS_ERROR_INIT, false);
  if (!current->reopenOutput()) return fail(BASS_ERROR_DRIVER, false);
  setError(BASS_OK);
  return true;
}

bool BASS_Free() {
  // The engine is moved out under the mutex but stopped after its release: a DSP procedure still
  // running may make a call that reaches currentEngine, which needs the same mutex.
  std::shared_ptr<PlaybackEngine> closing;
  {
    std::lock_guard lock(stateMutex);
    if (!engine) return fail(BASS_ERROR_INIT, false);
    closing = std::move(engine);
  }
  closing->stopOutput();  // no DSP procedure runs after this
  // Comes after the output has stopped, so the playback thread is no longer working on the
  // channels.
  releaseAllChannels();
  setError(BASS_OK);
  return true;
}
