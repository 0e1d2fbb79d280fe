#include "hardening/support/stream_census.h"

namespace {

// A silent decode stream, freed at once: its handle is the newest one.
DWORD ProbeHandle() {
  const HSTREAM probe = BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE, nullptr, nullptr);
  BASS_StreamFree(probe);
  return probe;
}

}  // namespace

StreamCensus::StreamCensus() : first_(ProbeHandle()) {}

std::vector<DWORD> StreamCensus::alive() const {
  const DWORD last = ProbeHandle();
  std::vector<DWORD> live;
  for (DWORD handle = first_ + 1; handle < last; ++handle) {
    BASS_CHANNELINFO info{};
    if (BASS_ChannelGetInfo(handle, &info)) live.push_back(handle);
  }
  return live;
}
