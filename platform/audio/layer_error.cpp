/*
 * Holds the last error code in a thread-local variable; reading it does not reset it.
 */
#include "platform/audio/layer_error.h"

#include "platform/audio/audio_layer.h"

namespace tonalift::audio {
namespace {
thread_local int lastError = BASS_OK;
}

void setError(int code) { lastError = code; }

}  // namespace tonalift::audio

int BASS_ErrorGetCode() { return tonalift::audio::lastError; }
