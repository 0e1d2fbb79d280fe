// Mixer streams.
#include <mutex>
#include <optional>

#include "platform/audio/audio_layer.h"
#include "platform/audio/layer_error.h"
#include "platform/audio/layer_state.h"
#include "platform/audio/mixer_stream.h"
#include "platform/audio/playback_engine.h"

using namespace tonalift::audio;

// Creates mixers, attaches decode channels to them as sources and reports a source's position. A
// mixer is itself a registered channel, so it can play or, as a decode channel, be read by the
// caller. The inMixer flag of a source links the calls: adding sets it, and the position call
// requires it.
HSTREAM BASS_Mixer_StreamCreate(DWORD freq, DWORD chans, DWORD flags) {
  auto engine = currentEngine();
  if (!engine) return fail(BASS_ERROR_INIT, HSTREAM{0});
  if (freq < 1000 || freq > 384000) return fail(BASS_ERROR_FREQ, HSTREAM{0});
  if (chans == 0 || chans > 8) return fail(BASS_ERROR_FORMAT, HSTREAM{0});
  if (!(flags & BASS_STREAM_DECODE) && (flags & BASS_SAMPLE_FLOAT) && !engine->playsFloat())
    return fail(BASS_ERROR_FORMAT, HSTREAM{0});
  // Registration can return 0; the error code is then not overwritten with BASS_OK.
  HSTREAM handle = registerChannel(std::make_shared<MixerStream>(freq, chans, flags));
  if (handle) setError(BASS_OK);
  return handle;
}

// Every source is resampled to the mixer's rate and mapped onto its channels (mono
// spread, more channels downmixed), with or without BASS_MIXER_DOWNMIX.
bool BASS_Mixer_StreamAddChannel(HSTREAM handle, DWORD channel, DWORD) {
  auto mixerChannel = findChannel(handle);
  if (!mixerChannel) return false;
  auto* mixer = dynamic_cast<MixerStream*>(mixerChannel.get());
  if (!mixer) return fail(BASS_ERROR_HANDLE, false);
  auto source = findChannel(channel);
  if (!source) return false;
  if (source == mixerChannel) return fail(BASS_ERROR_ILLPARAM, false);
  if (!source->isDecode()) return fail(BASS_ERROR_DECODE, false);
  // The exchange claims the source in one step, so two callers cannot both add it. It comes after
  // the other checks, because a refusal later would leave the source marked.
  if (source->inMixer.exchange(true)) return fail(BASS_ERROR_ALREADY, false);
  std::shared_ptr<PlaybackEngine> engine;
  // Declared after the engine pointer, so the lock is released while the engine still exists.
  std::optional<std::lock_guard<std::recursive_mutex>> playback;
  if (!mixer->isDecode() && (engine = currentEngine())) playback.emplace(engine->lock());
  std::lock_guard lock(mixer->data);
  mixer->addSource(std::move(source));
  setError(BASS_OK);
  return true;
}

// The source's position in its own bytes.
QWORD BASS_Mixer_ChannelGetPosition(DWORD handle, DWORD mode) {
  auto source = findChannel(handle);
  if (!source) return static_cast<QWORD>(-1);
  if (!source->inMixer) return fail(BASS_ERROR_HANDLE, static_cast<QWORD>(-1));
  if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, static_cast<QWORD>(-1));
  std::lock_guard lock(source->data);
  setError(BASS_OK);
  return static_cast<QWORD>(source->positionFrames()) * source->bytesPerFrame();
}
