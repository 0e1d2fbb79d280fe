#include "platform/audio/channel.h"

#include <algorithm>

#include "platform/audio/format_adapter.h"

namespace tonalift::audio {

Channel::Channel(DWORD freq, DWORD chans, DWORD flags, DWORD origres)
    : freq(freq), chans(chans), flags(flags), origres(origres) {
  dsps.reserve(8);
}

Channel::~Channel() = default;

// Runs on the audio thread for playing streams.
long Channel::produce(float* out, long frames) {
  long got = render(out, frames);
  if (got < frames) endReached = true;
  runDsps(out, got);
  return got;
}

// Runs on the audio thread for playing streams.
void Channel::runDsps(float* buffer, long frames) {
  if (frames <= 0) return;
  const DWORD bytes = static_cast<DWORD>(frames) * chans * static_cast<DWORD>(sizeof(float));
  // By index: a procedure may remove itself.
  for (size_t i = 0; i < dsps.size(); ++i) dsps[i].proc(dsps[i].handle, handle, buffer, bytes, dsps[i].user);
}

void Channel::addDsp(const DspEntry& entry) {
  // After every procedure of the same or a higher priority.
  auto at = std::find_if(dsps.begin(), dsps.end(), [&](const DspEntry& d) { return d.priority < entry.priority; });
  dsps.insert(at, entry);
}

bool Channel::removeDsp(HDSP dsp) {
  auto at = std::find_if(dsps.begin(), dsps.end(), [&](const DspEntry& d) { return d.handle == dsp; });
  if (at == dsps.end()) return false;
  dsps.erase(at);
  return true;
}

}  // namespace tonalift::audio
