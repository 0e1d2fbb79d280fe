// Creating and freeing streams.
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/audio_layer.h"
#include "platform/audio/byte_source.h"
#include "platform/audio/decoder.h"
#include "platform/audio/file_stream.h"
#include "platform/audio/layer_error.h"
#include "platform/audio/layer_state.h"
#include "platform/audio/playback_engine.h"

using namespace tonalift::audio;

namespace {

// A stream that plays in float needs an output that takes float.
bool floatAllowed(DWORD flags, const PlaybackEngine& engine) {
  // Decode streams pass whatever the output takes, as their samples go to the caller and not to
  // the device.
  return (flags & BASS_STREAM_DECODE) || !(flags & BASS_SAMPLE_FLOAT) || engine.playsFloat();
}

}  // namespace

HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, void* proc, void*) {
  auto engine = currentEngine();
  if (!engine) return fail(BASS_ERROR_INIT, HSTREAM{0});
  if (proc) return fail(BASS_ERROR_NOTAVAIL, HSTREAM{0});  // only streams without a sample procedure
  if (freq == 0 || freq > 384000) return fail(BASS_ERROR_FREQ, HSTREAM{0});
  if (chans == 0 || chans > 32) return fail(BASS_ERROR_FORMAT, HSTREAM{0});
  if (!floatAllowed(flags, *engine)) return fail(BASS_ERROR_FORMAT, HSTREAM{0});
  HSTREAM handle = registerChannel(std::make_shared<SilentStream>(freq, chans, flags));
  if (handle) setError(BASS_OK);
  return handle;
}

HSTREAM BASS_StreamCreateFile(bool mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
  auto engine = currentEngine();
  if (!engine) return fail(BASS_ERROR_INIT, HSTREAM{0});
  // The same null pointer is a bad argument for memory but a file that cannot be opened for a
  // path.
  if (!file) return fail(mem ? BASS_ERROR_ILLPARAM : BASS_ERROR_FILEOPEN, HSTREAM{0});
  std::unique_ptr<ByteSource> bytes;
  if (mem) {
    // Memory needs an explicit length. For a file, 0 is passed on to openFileBytes.
    if (length == 0) return fail(BASS_ERROR_ILLPARAM, HSTREAM{0});
    // The offset is applied to the pointer here, whereas for a file it is left to the opener.
    bytes = memoryBytes(static_cast<const unsigned char*>(file) + offset, static_cast<std::int64_t>(length));
  } else {
    bytes = openFileBytes(static_cast<const char*>(file), static_cast<std::int64_t>(offset),
                          static_cast<std::int64_t>(length));
    if (!bytes) return fail(BASS_ERROR_FILEOPEN, HSTREAM{0});
  }
  if (!floatAllowed(flags, *engine)) return fail(BASS_ERROR_FORMAT, HSTREAM{0});
  int error = BASS_OK;
  // The decoder takes over the bytes; when it cannot be opened, error holds the code that is
  // passed to the caller.
  auto decoder = openDecoder(std::move(bytes), (flags & BASS_STREAM_PRESCAN) != 0, error);
  if (!decoder) return fail(error, HSTREAM{0});
  HSTREAM handle = registerChannel(std::make_shared<FileStream>(std::move(decoder), flags));
  if (handle) setError(BASS_OK);
  return handle;
}

// Takes the handle out of use first and then fades and releases the channel. The local pointer
// keeps the channel alive until the playback thread is done with it.
bool BASS_StreamFree(HSTREAM handle) {
  std::shared_ptr<Channel> channel = takeChannel(handle);
  if (!channel) return fail(BASS_ERROR_HANDLE, false);
  // A stream that is heard fades out before it goes (its handle is already gone, so
  // nothing can play it meanwhile).
  if (auto engine = currentEngine(); engine && !channel->isDecode()) {
    // A unique_lock, since the fade-out has to release it while the playback thread mixes. It ends
    // with this block, before the channel is released.
    std::unique_lock lock(engine->lock());
    if (channel->state == PlayState::Playing) engine->removePlayingFaded(channel.get(), PlayState::Stopped, lock);
  }
  releaseChannel(channel);
  setError(BASS_OK);
  return true;
}
