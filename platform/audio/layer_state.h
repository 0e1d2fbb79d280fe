// The layer's process-wide state: the open output with its playback engine, and the
// handle table. Handles are never reused, so a stale handle is always refused.
#pragma once

#include <memory>

#include "platform/audio/audio_layer.h"
#include "platform/audio/channel.h"

namespace tonalift::audio {

class PlaybackEngine;

// The engine of the open output, or null while the layer is not initialised.
std::shared_ptr<PlaybackEngine> currentEngine();

// Registers `channel` under a new handle; returns it (0 and BASS_ERROR_INIT when the
// layer is not initialised).
DWORD registerChannel(std::shared_ptr<Channel> channel);
// The channel of `handle`, or null with BASS_ERROR_HANDLE set.
std::shared_ptr<Channel> findChannel(DWORD handle);
// Removes `handle` from the table and returns its channel (null if unknown).
std::shared_ptr<Channel> takeChannel(DWORD handle);
DWORD newDspHandle();

// Frees a channel taken from the table: out of the mix, marked freed, and with
// BASS_FX_FREESOURCE its source too.
void releaseChannel(const std::shared_ptr<Channel>& channel);
// Frees every channel, for BASS_Free once the output is closed.
void releaseAllChannels();

}  // namespace tonalift::audio
