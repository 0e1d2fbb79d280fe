// Tempo streams.
#include "platform/audio/audio_layer.h"
#include "platform/audio/layer_error.h"
#include "platform/audio/layer_state.h"
#include "platform/audio/playback_engine.h"
#include "platform/audio/tempo_stream.h"

using namespace tonalift::audio;

namespace {
// SoundTouch takes at most 192 kHz and 15 channels: it throws beyond the rate, and
// its anti-alias filter (used for pitch changes) asserts fewer than 16 channels.
constexpr DWORD kTempoMaxRate = 192000;
constexpr DWORD kTempoMaxChannels = 15;
}  // namespace

HSTREAM BASS_FX_TempoCreate(DWORD chan, DWORD flags) {
  auto source = findChannel(chan);
  if (!source) return 0;
  if (!source->isDecode()) return fail(BASS_ERROR_DECODE, HSTREAM{0});
  if (source->freq > kTempoMaxRate || source->chans > kTempoMaxChannels) return fail(BASS_ERROR_FORMAT, HSTREAM{0});
  if (!(flags & BASS_STREAM_DECODE) && (source->flags & BASS_SAMPLE_FLOAT)) {
    auto engine = currentEngine();
    if (!engine || !engine->playsFloat()) return fail(BASS_ERROR_FORMAT, HSTREAM{0});
  }
  HSTREAM handle = registerChannel(std::make_shared<TempoStream>(std::move(source), flags));
  if (handle) setError(BASS_OK);
  return handle;
}

// The playback speed relative to the source: 1 + tempo change / 100.
float BASS_FX_TempoGetRateRatio(DWORD chan) {
  auto channel = findChannel(chan);
  if (!channel) return 0.0f;
  auto* tempo = dynamic_cast<TempoStream*>(channel.get());
  if (!tempo) return fail(BASS_ERROR_HANDLE, 0.0f);
  setError(BASS_OK);
  return 1.0f + tempo->tempoPercent.load() / 100.0f;
}
