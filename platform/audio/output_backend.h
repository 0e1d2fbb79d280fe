// Choice of the output devices behind the audio layer, and its output statistics.
// The program uses the system's devices (SDL2 over the audio server); tests of the
// device logic can put a list of test devices in their place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tonalift::audio {

struct TestOutputDevice {
  std::string name;
  bool enabled = true;
  bool playsFloat = true;   // the float probe succeeds on it
  bool initFails = false;   // BASS_Init on it fails (BASS_ERROR_DRIVER)
};

// From the next BASS_GetDeviceInfo or BASS_Init on, the layer sees `devices` instead
// of the system's. An opened test device consumes its output in real time and
// discards it. Refused (false) while the layer is initialised.
bool useTestOutputDevices(std::vector<TestOutputDevice> devices);
// Back to the system's devices. Refused (false) while the layer is initialised.
bool useSystemOutputDevices();

// Times the output device asked for audio that the playback thread had not yet
// produced, since the process started.
std::uint64_t outputUnderruns();

}  // namespace tonalift::audio
