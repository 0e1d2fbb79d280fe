// Operations on any channel: format, length and position, data, play state,
// attributes, DSP procedures.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "platform/audio/audio_layer.h"
#include "platform/audio/channel.h"
#include "platform/audio/count_in.h"
#include "platform/audio/file_stream.h"
#include "platform/audio/format_adapter.h"
#include "platform/audio/layer_error.h"
#include "platform/audio/layer_state.h"
#include "platform/audio/playback_engine.h"
#include "platform/audio/tempo_stream.h"

using namespace tonalift::audio;

namespace {

// Implements the calls that act on an existing channel handle. A call looks the handle up with
// findChannel, which yields a shared pointer that keeps the channel alive for the call, then
// checks its arguments and reports through setError or fail. Decode channels are read by the
// caller through BASS_ChannelGetData, while other channels are played by the shared
// PlaybackEngine. Where both locks are needed, the playback lock comes first and the channel's
// data lock second. The count-in calls work on click fields of the channel that are changed and
// read under the playback lock.
constexpr DWORD kDataError = static_cast<DWORD>(-1);
// All bits set, because 0 is a valid length and a valid position.
constexpr QWORD kQwordError = static_cast<QWORD>(-1);

// The playback lock, held when the channel may be playing, so that the playback
// thread is between blocks while the caller changes the channel.
class PlaybackGuard {
 public:
  // For a decode channel, or with no engine, nothing is locked and engine() returns null. held()
  // may be used only when engine() is not null, since it dereferences the empty optional
  // otherwise.
  explicit PlaybackGuard(const Channel& channel) {
    if (!channel.isDecode()) {
      engine_ = currentEngine();
      if (engine_) lock_.emplace(engine_->lock());
    }
  }
  PlaybackEngine* engine() const { return engine_.get(); }
  // The held lock, for a fade-out that releases it while the playback thread mixes.
  std::unique_lock<std::recursive_mutex>& held() { return *lock_; }

 private:
  // Declared before the lock so that it is destroyed after it: the mutex belongs to the engine,
  // which must outlive the unlocking.
  std::shared_ptr<PlaybackEngine> engine_;
  std::optional<std::unique_lock<std::recursive_mutex>> lock_;
};

// Pause and stop: a stream that plays is faded out by the playback thread and is out
// of the mix when this returns; one that is ending or idle just takes the new state.
// A stop drops what a pause kept of the stream's output.
void takeOutOfMix(Channel& channel, PlaybackGuard& playback, PlayState after) {
  if (playback.engine() && channel.state == PlayState::Playing) {
    playback.engine()->removePlayingFaded(&channel, after, playback.held());
  } else {
    // Decode channels come this way too, as their guard has no engine; for them just the state
    // changes.
    if (playback.engine()) playback.engine()->removePlaying(&channel);
    channel.state = after;
  }
  if (after == PlayState::Stopped) channel.recent.dropKept();
}

// Scales by 32768 and rounds: 0.5 becomes 16384 and -1.0 becomes -32768. 1.0 gives 32768, one more
// than a short holds, so it is clamped to 32767 instead of wrapping to a negative sample.
void toPcm16(const float* in, short* out, size_t samples) {
  for (size_t i = 0; i < samples; ++i) {
    long value = std::lrint(in[i] * 32768.0f);
    out[i] = static_cast<short>(std::clamp(value, -32768L, 32767L));
  }
}

}  // namespace

bool BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  if (!info) return fail(BASS_ERROR_ILLPARAM, false);
  *info = {channel->freq, channel->chans, channel->flags, channel->origres};
  setError(BASS_OK);
  return true;
}

// The length is in bytes of the channel's own format: 44100 frames of 4 bytes give 176400.
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
  auto channel = findChannel(handle);
  if (!channel) return kQwordError;
  if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, kQwordError);
  std::lock_guard lock(channel->data);
  std::int64_t frames = channel->lengthFrames();
  // A negative count means that the length is not known. It has to be caught before the cast,
  // which would turn it into a huge unsigned number.
  if (frames < 0) return fail(BASS_ERROR_NOTAVAIL, kQwordError);
  setError(BASS_OK);
  return static_cast<QWORD>(frames) * channel->bytesPerFrame();
}

// Reports positionFrames() as it stands; output still queued, which queuedFrames() tells, is not
// subtracted.
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
  auto channel = findChannel(handle);
  if (!channel) return kQwordError;
  if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, kQwordError);
  std::lock_guard lock(channel->data);
  setError(BASS_OK);
  return static_cast<QWORD>(channel->positionFrames()) * channel->bytesPerFrame();
}

// Holds both locks over the seek and the resets after it, so that no block is made from a mixture
// of old and new position.
bool BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  if (mode != BASS_POS_BYTE || !channel->canSeek()) return fail(BASS_ERROR_NOTAVAIL, false);
  PlaybackGuard playback(*channel);
  std::lock_guard lock(channel->data);
  // Rounds down to a whole frame: byte 10 with 4 bytes per frame is frame 2.
  const std::int64_t frame = static_cast<std::int64_t>(pos / channel->bytesPerFrame());
  const std::int64_t length = channel->lengthFrames();
  // The seek stands last so that it runs only when the range checks have passed. A position equal
  // to the length is accepted, and with an unknown length the decision is left to seekFrames.
  if (pos > static_cast<QWORD>(INT64_MAX) || (length >= 0 && frame > length) || !channel->seekFrames(frame))
    return fail(BASS_ERROR_POSITION, false);
  // The end mark, the adapter's contents and the kept output all belong to the old position, so
  // they are cleared once the seek has succeeded.
  channel->endReached = false;
  if (channel->playbackAdapter) channel->playbackAdapter->reset();
  channel->recent.dropKept();
  // Only an ending stream becomes stopped; one that is playing or paused stays so. The expected
  // value needs a variable because a failed exchange writes the actual state into it.
  PlayState ending = PlayState::Ending;
  channel->state.compare_exchange_strong(ending, PlayState::Stopped);
  setError(BASS_OK);
  return true;
}

// The integer division drops a partial frame first: 88200 bytes of 4-byte frames are 22050 frames,
// or 0.5 seconds at 44100 Hz.
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
  auto channel = findChannel(handle);
  if (!channel) return -1.0;
  setError(BASS_OK);
  return static_cast<double>(pos / channel->bytesPerFrame()) / channel->freq;
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos) {
  auto channel = findChannel(handle);
  if (!channel) return kQwordError;
  // Written as a negation so that NaN is refused along with negative times.
  if (!(pos >= 0.0)) return fail(BASS_ERROR_ILLPARAM, kQwordError);
  setError(BASS_OK);
  // Rounds to the nearest frame before multiplying, so the result lies on a frame boundary: 0.5
  // seconds at 44100 Hz and 4 bytes per frame give 88200.
  return static_cast<QWORD>(std::llrint(pos * channel->freq)) * channel->bytesPerFrame();
}

// Runs on the playback thread when a DSP procedure of a playing stream reads a decode channel.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  auto channel = findChannel(handle);
  if (!channel) return kDataError;
  if (!channel->isDecode()) return fail(BASS_ERROR_NOTAVAIL, kDataError);
  if (!buffer) return fail(BASS_ERROR_ILLPARAM, kDataError);
  std::lock_guard lock(channel->data);
  // Only whole frames are delivered; bytes of the buffer beyond the last whole frame are left
  // untouched.
  const long frames = static_cast<long>(length / channel->bytesPerFrame());
  long done = 0;
  // Channels produce float, so a float channel writes straight into the caller's buffer.
  if (channel->isFloat()) {
    done = channel->produce(static_cast<float*>(buffer), frames);
  } else {
    // Through a stack buffer in pieces: this may run on the playback thread.
    float block[8192];
    // The block holds 8192 samples over all channels, which is 4096 frames in stereo.
    const long blockFrames = static_cast<long>(std::size(block) / channel->chans);
    auto* out = static_cast<short*>(buffer);
    while (done < frames) {
      long want = std::min(blockFrames, frames - done);
      long got = channel->produce(block, want);
      toPcm16(block, out + static_cast<size_t>(done) * channel->chans, static_cast<size_t>(got) * channel->chans);
      done += got;
      // A short read means that nothing more is to be had now; going on could loop without
      // progress.
      if (got < want) break;
    }
  }
  // A failed read fails the call, dropping what came before it in this block.
  if (channel->readFailed) return fail(BASS_ERROR_FILEREAD, kDataError);
  // A request for less than one frame also yields nothing, but it is no sign of the end and
  // returns 0.
  if (done == 0 && frames > 0) return fail(BASS_ERROR_NOPLAY, kDataError);  // the end
  setError(BASS_OK);
  return static_cast<DWORD>(done) * channel->bytesPerFrame();
}

// False is also the answer for an unknown handle, so it does not prove that the channel exists.
bool BASS_ChannelReadFailed(DWORD handle) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  setError(BASS_OK);
  return channel->readFailed;
}

DWORD BASS_ChannelIsActive(DWORD handle) {
  auto channel = findChannel(handle);
  if (!channel) return BASS_ACTIVE_STOPPED;
  setError(BASS_OK);
  // A decode channel is judged by its data and not by its play state: it stays active after the
  // end of its input until the pending tail has been read.
  if (channel->isDecode())
    return channel->endReached && !channel->tailPending ? BASS_ACTIVE_STOPPED : BASS_ACTIVE_PLAYING;
  switch (channel->state.load()) {
    case PlayState::Playing: return BASS_ACTIVE_PLAYING;
    case PlayState::Paused: return BASS_ACTIVE_PAUSED;
    case PlayState::Ending: {
      auto engine = currentEngine();
      // The input is used up, but the last output may still be on its way to the listener. The
      // stream counts as playing until the engine has been heard up to endMark; without an engine
      // it is stopped.
      return engine && !engine->heardUpTo(channel->endMark) ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
    }
    case PlayState::Stopped: break;
  }
  return BASS_ACTIVE_STOPPED;
}

// Starts, resumes or restarts a stream. The state is set last, after the adapter, the position and
// the place in the mix are ready, so a refusal on the way does not leave the stream marked as
// playing.
bool BASS_ChannelPlay(DWORD handle, bool restart) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  if (channel->isDecode()) return fail(BASS_ERROR_DECODE, false);
  // Before the playback lock: a stream that never played is not read by the playback thread.
  if (!channel->recent.reserved()) channel->recent.reserve(PlaybackEngine::kRingFrames);
  PlaybackGuard playback(*channel);
  if (!playback.engine()) return fail(BASS_ERROR_INIT, false);
  // A restart of a stream that is heard fades out what it plays now, then starts over.
  if (restart && channel->state == PlayState::Playing)
    playback.engine()->removePlayingFaded(channel.get(), PlayState::Stopped, playback.held());
  // Taken only after the fade-out above, which lets go of the playback lock so that the playback
  // thread can mix.
  std::lock_guard lock(channel->data);
  // Made at the first play and reused later. It converts from the channel's rate and channel count
  // to stereo at the engine's rate.
  if (!channel->playbackAdapter)
    channel->playbackAdapter =
        std::make_unique<FormatAdapter>(static_cast<int>(channel->freq), static_cast<int>(channel->chans),
                                        playback.engine()->rate(), 2, PlaybackEngine::kBlockFrames);
  // A stream that ran to its end starts from the beginning even without restart, whereas a paused
  // one goes on where it was.
  const bool ended = channel->endReached && !(channel->flags & BASS_SAMPLE_LOOP);
  if (restart || ended) {
    // A channel that cannot seek skips the rewind and still has its end mark and buffers cleared.
    if (channel->canSeek() && !channel->seekFrames(0)) return fail(BASS_ERROR_POSITION, false);
    channel->endReached = false;
    channel->playbackAdapter->reset();
    channel->recent.dropKept();
  }
  // Reached for a stream that is already playing as well, when it is played again without restart.
  if (!playback.engine()->addPlaying(channel.get())) return fail(BASS_ERROR_NOCHAN, false);
  channel->endMark = 0;
  // A stream that is already playing keeps its level and timing, so playing it again causes no new
  // fade-in.
  if (channel->state != PlayState::Playing) {
    channel->mixFrom = PlaybackEngine::nowNs() + PlaybackEngine::kStartGraceNs;
    channel->envelope = 0;  // fades in from silence
  }
  channel->state = PlayState::Playing;
  setError(BASS_OK);
  return true;
}

bool BASS_ChannelPause(DWORD handle) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  if (channel->isDecode()) return fail(BASS_ERROR_DECODE, false);
  PlaybackGuard playback(*channel);
  PlayState state = channel->state.load();
  // When the last output has been heard there is nothing left to pause, so the call fails as it
  // does for a stopped stream.
  if (state == PlayState::Ending && playback.engine() && playback.engine()->heardUpTo(channel->endMark))
    state = PlayState::Stopped;
  if (state != PlayState::Playing && state != PlayState::Ending) return fail(BASS_ERROR_NOPLAY, false);
  takeOutOfMix(*channel, playback, PlayState::Paused);
  setError(BASS_OK);
  return true;
}

// Does not seek, so a rewind needs BASS_ChannelSetPosition or a play with restart. Stopping an
// idle channel succeeds.
bool BASS_ChannelStop(DWORD handle) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  PlaybackGuard playback(*channel);
  takeOutOfMix(*channel, playback, PlayState::Stopped);
  setError(BASS_OK);
  return true;
}

bool BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  // Null for other kinds of channel, for which the tempo and pitch attributes are refused below.
  auto* tempo = dynamic_cast<TempoStream*>(channel.get());
  switch (attrib) {
    case BASS_ATTRIB_VOL:
      if (!(value >= 0.0f)) return fail(BASS_ERROR_ILLPARAM, false);
      channel->volume = value;
      break;
    case BASS_ATTRIB_TEMPO:
      if (!tempo) return fail(BASS_ERROR_ILLTYPE, false);
      // The lower limit keeps the speed above zero: -95 percent is a twentieth of normal speed and
      // 5000 percent is 51 times. The negated test also refuses NaN.
      if (!(value >= -95.0f && value <= 5000.0f)) return fail(BASS_ERROR_ILLPARAM, false);
      tempo->tempoPercent = value;
      break;
    case BASS_ATTRIB_TEMPO_PITCH:
      if (!tempo) return fail(BASS_ERROR_ILLTYPE, false);
      if (!(value >= -60.0f && value <= 60.0f)) return fail(BASS_ERROR_ILLPARAM, false);
      tempo->pitchSemitones = value;
      break;
    default: return fail(BASS_ERROR_ILLTYPE, false);
  }
  setError(BASS_OK);
  return true;
}

bool BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  // On failure the caller's value is left unwritten.
  if (!value) return fail(BASS_ERROR_ILLPARAM, false);
  auto* tempo = dynamic_cast<TempoStream*>(channel.get());
  switch (attrib) {
    case BASS_ATTRIB_VOL: *value = channel->volume; break;
    case BASS_ATTRIB_TEMPO:
      if (!tempo) return fail(BASS_ERROR_ILLTYPE, false);
      *value = tempo->tempoPercent;
      break;
    case BASS_ATTRIB_TEMPO_PITCH:
      if (!tempo) return fail(BASS_ERROR_ILLTYPE, false);
      *value = tempo->pitchSemitones;
      break;
    default: return fail(BASS_ERROR_ILLTYPE, false);
  }
  setError(BASS_OK);
  return true;
}

// The procedure is added under both locks, so the list does not change in the middle of a block.
// The user pointer is passed on as it is, so what it points to must live as long as the procedure
// is set.
HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority) {
  auto channel = findChannel(handle);
  if (!channel) return 0;
  if (!proc) return fail(BASS_ERROR_ILLPARAM, HDSP{0});
  HDSP dsp = newDspHandle();
  PlaybackGuard playback(*channel);
  std::lock_guard lock(channel->data);
  channel->addDsp({dsp, proc, user, priority});
  setError(BASS_OK);
  return dsp;
}

bool BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  // Taking the locks waits for a block under way on another thread.
  PlaybackGuard playback(*channel);
  std::lock_guard lock(channel->data);
  if (!channel->removeDsp(dsp)) return fail(BASS_ERROR_HANDLE, false);
  setError(BASS_OK);
  return true;
}

bool tonalift::audio::setLoop(DWORD handle, std::int64_t startFrame, std::int64_t endFrame) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  // The loop belongs to the file beneath a tempo stream. The local pointer is switched to that
  // source, which keeps it alive below; the data lock taken is then the file's.
  if (auto* tempo = dynamic_cast<TempoStream*>(channel.get())) channel = tempo->source();
  auto* file = dynamic_cast<FileStream*>(channel.get());
  if (!file) return fail(BASS_ERROR_NOTAVAIL, false);
  std::lock_guard lock(file->data);
  if (!file->setLoop(startFrame, endFrame)) return fail(BASS_ERROR_POSITION, false);
  setError(BASS_OK);
  return true;
}

// Sets no error code: 0 stands for no passes, an unknown handle or a channel without a file.
std::int64_t tonalift::audio::loopPasses(DWORD handle) {
  auto channel = findChannel(handle);
  if (!channel) return 0;
  if (auto* tempo = dynamic_cast<TempoStream*>(channel.get())) channel = tempo->source();
  auto* file = dynamic_cast<FileStream*>(channel.get());
  return file ? file->passes() : 0;
}

bool tonalift::audio::setCountIn(DWORD handle, const CountIn& countIn) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  if (channel->isDecode()) return fail(BASS_ERROR_DECODE, false);
  // Zero beats is valid and removes the count-in, yet the beat length must be positive even then.
  if (countIn.beats < 0 || !(countIn.beatSeconds > 0)) return fail(BASS_ERROR_ILLPARAM, false);
  const std::shared_ptr<PlaybackEngine> engine = currentEngine();
  if (!engine) return fail(BASS_ERROR_INIT, false);
  // Made before the playback lock is taken, and the old clicks freed after it is let go.
  std::shared_ptr<const std::vector<float>> clicks;
  if (countIn.beats > 0)
    clicks = std::make_shared<const std::vector<float>>(countInClicks(countIn.beats, countIn.beatSeconds, engine->rate()));
  if (clicks && clicks->empty()) return fail(BASS_ERROR_ILLPARAM, false);
  {
    PlaybackGuard playback(*channel);
    // From here on the local pointer holds the old clicks and the channel the new ones; both
    // lengths are needed below.
    clicks.swap(channel->clicks);
    Channel& c = *channel;
    if (!c.clicks) {
      c.clicksLeft = 0;
      c.contentToClicks = -1;
    } else {
      // The samples are interleaved stereo, so 88200 of them are 44100 frames.
      const auto frames = [](const std::vector<float>& stereo) { return static_cast<std::int64_t>(stereo.size() / 2); };
      // With now set the clicks start from their first frame. Otherwise clicks under way are
      // scaled: 44100 left of 88200 frames become 33075 of 66150. If none are under way,
      // clicksLeft stays as it is.
      if (countIn.now)
        c.clicksLeft = frames(*c.clicks);
      else if (c.clicksLeft > 0 && clicks)
        // Clicks under way go on from the same point of their bars in the new ones
        // (another tempo makes them longer or shorter).
        c.clicksLeft = std::min(frames(*c.clicks), c.clicksLeft * frames(*c.clicks) / frames(*clicks));
      c.contentToClicks = outputFrames(countIn.againAfterSeconds, engine->rate());
      // A negative interval is raised to 0, while contentToClicks keeps whatever the conversion
      // gives.
      c.clicksEvery = std::max<std::int64_t>(outputFrames(countIn.everySeconds, engine->rate()), 0);
    }
  }
  setError(BASS_OK);
  return true;
}

bool tonalift::audio::countInPending(DWORD handle) {
  auto channel = findChannel(handle);
  if (!channel || channel->isDecode()) return false;
  PlaybackGuard playback(*channel);
  return channel->clicksLeft > 0;
}

std::int64_t tonalift::audio::queuedFrames(DWORD handle) {
  auto channel = findChannel(handle);
  if (!channel || channel->isDecode()) return 0;
  const std::shared_ptr<PlaybackEngine> engine = currentEngine();
  if (!engine) return 0;
  // The engine counts at the output rate and the caller expects the channel's: 4800 frames at
  // 48000 Hz are returned as 4410 for a 44100 Hz channel.
  const auto queued = static_cast<double>(engine->queuedFrames(*channel));
  return std::llround(queued * channel->freq / engine->rate());
}

std::int64_t tonalift::audio::keptFrames(DWORD handle) {
  auto channel = findChannel(handle);
  if (!channel || channel->isDecode()) return 0;
  const std::shared_ptr<PlaybackEngine> engine = currentEngine();
  if (!engine) return 0;
  // A negative count is reported as nothing kept.
  const auto kept = static_cast<double>(std::max<std::int64_t>(channel->recent.keptContent(), 0));
  return std::llround(kept * channel->freq / engine->rate());
}
