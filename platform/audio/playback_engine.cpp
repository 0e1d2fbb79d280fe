#include "platform/audio/playback_engine.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/audio/channel.h"
#include "platform/audio/format_adapter.h"
#include "platform/audio/output_backend.h"
#include "platform/audio/output_device.h"

namespace tonalift::audio {
namespace {

constexpr std::size_t kMaxPlaying = 256;
constexpr double kFadeSeconds = 0.008;
// A caller waiting for a fade-out gives up (and removes the stream at once) when the
// device has taken nothing from the ring for this long, or after the longer limit.
constexpr auto kStalledDevice = std::chrono::milliseconds(100);
constexpr auto kLongestFadeWait = std::chrono::milliseconds(1000);
// The device closes after the engine has been idle this long, so that a pause for a
// seek or a key change keeps it open.
constexpr std::int64_t kIdleCloseNs = 1'000'000'000;
// The playback thread is woken by the running device's pull that makes room for its
// next run; without one it looks again after this long beyond the run. With no
// device it sleeps until a stream is played.
constexpr auto kPullWait = std::chrono::milliseconds(100);
constexpr auto kIdleWait = std::chrono::seconds(1);
// How often the device thread asks an open device whether it was lost.
constexpr auto kDeviceWatch = std::chrono::milliseconds(250);
std::atomic<std::uint64_t> underrunCount{0};

// Gains of the fade-in's frames: a raised cosine sampled at frame centres, so that
// neither end is exactly 0 or 1 and a fade-out walks back over the same values.
std::vector<float> fadeCurve(int rate) {
  const long frames = std::clamp(std::lrint(rate * kFadeSeconds), 1L, PlaybackEngine::kBlockFrames);
  std::vector<float> curve(static_cast<size_t>(frames));
  for (long k = 0; k < frames; ++k)
    curve[static_cast<size_t>(k)] =
        static_cast<float>(0.5 - 0.5 * std::cos(M_PI * (static_cast<double>(k) + 0.5) / static_cast<double>(frames)));
  return curve;
}

// Runs on the playback thread.
long readPlaying(void* context, float* buffer, long frames) {
  auto* channel = static_cast<Channel*>(context);
  std::lock_guard lock(channel->data);
  return channel->produce(buffer, frames);
}

}  // namespace

std::uint64_t outputUnderruns() { return underrunCount.load(); }

PlaybackEngine::PlaybackEngine(int rate, OutputOpener open)
    : rate_(rate),
      open_(std::move(open)),
      ring_(kRingFrames),
      mix_buffer_(static_cast<size_t>(kBlockFrames) * 2),
      stream_buffer_(static_cast<size_t>(kBlockFrames) * 2),
      taken_back_(kRingFrames * 2),
      fadeCurve_(fadeCurve(rate)),
      fadeOutCurve_(fadeCurve_.rbegin(), fadeCurve_.rend()) {
  playing_.reserve(kMaxPlaying);
}

PlaybackEngine::~PlaybackEngine() { stopOutput(); }

void PlaybackEngine::startOutput(std::unique_ptr<OpenOutput> output) {
  playsFloat_ = output->playsFloat();
  output_ = std::move(output);
  state_ = OutputState::Open;
  running_ = true;
  thread_ = std::thread([this] { run(); });
  threadId_ = thread_.get_id();
  deviceThread_ = std::thread([this] { runDevice(); });
  // Named for tools that show threads (top -H, perf) and for the playback bench.
  pthread_setname_np(thread_.native_handle(), "tl-playback");
  pthread_setname_np(deviceThread_.native_handle(), "tl-device");
}

void PlaybackEngine::stopOutput() {
  countUnderruns_ = false;
  running_ = false;
  wakePlayback();
  wakeDevice();
  {
    std::lock_guard wake(fadeMutex_);
  }
  fadeDone_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (deviceThread_.joinable()) deviceThread_.join();
  std::unique_ptr<OpenOutput> closing;
  {
    std::lock_guard lock(outputMutex_);
    closing = std::move(output_);
    state_ = OutputState::Closed;
  }
}

void PlaybackEngine::setLead(std::size_t frames) {
  const auto block = static_cast<std::size_t>(kBlockFrames);
  lead_ = std::clamp((frames + block / 2) / block * block, kShortestLeadFrames, kLongestLeadFrames);
  wakePlayback();
}

void PlaybackEngine::setRun(std::size_t frames) {
  const auto block = static_cast<std::size_t>(kBlockFrames);
  run_ = (frames + block / 2) / block * block;
  wakePlayback();
}

bool PlaybackEngine::reopenOutput() {
  if (state_ != OutputState::Lost) return true;
  std::unique_ptr<OpenOutput> fresh = open_(&PlaybackEngine::pull, this);
  if (!fresh) return false;
  {
    std::lock_guard mixing(mix_);
    std::lock_guard lock(outputMutex_);
    if (state_ != OutputState::Lost) return true;
    // What was mixed for the lost device is stale by now: the new one starts afresh.
    ring_.discard();
    pulled_ = 0;
    output_ = std::move(fresh);
    state_ = OutputState::Open;
  }
  wakePlayback();
  wakeDevice();
  return true;
}

void PlaybackEngine::restartOutput() {
  std::lock_guard mixing(mix_);
  const OutputState state = state_.load();
  if (state == OutputState::Open || state == OutputState::Running) requestClose();
}

bool PlaybackEngine::outputOpen() const {
  std::lock_guard lock(outputMutex_);
  return output_ != nullptr;
}

// Runs on the device's audio thread: copies from the ring, wakes the playback thread.
void PlaybackEngine::pull(void* engine, float* out, int frames) {
  auto* self = static_cast<PlaybackEngine*>(engine);
  std::size_t got = self->ring_.read(out, static_cast<std::size_t>(frames));
  if (got < static_cast<std::size_t>(frames)) {
    std::fill(out + got * 2, out + static_cast<std::size_t>(frames) * 2, 0.0f);
    if (self->countUnderruns_) ++underrunCount;
  }
  self->pulled_.store(static_cast<std::size_t>(frames), std::memory_order_relaxed);
  if (self->ring_.fill() <= self->wakeAtFill_.load(std::memory_order_relaxed)) self->wakePlayback();
}

std::uint64_t PlaybackEngine::queuedFrames(const Channel& channel) const {
  const std::uint64_t consumed = ring_.consumed();
  const std::uint64_t pulled = pulled_.load(std::memory_order_relaxed);
  const std::uint64_t played = consumed > pulled ? consumed - pulled : 0;
  const std::uint64_t end = channel.mixedEnd.load(std::memory_order_relaxed);
  const std::uint64_t from = std::max(channel.mixedFrom.load(std::memory_order_relaxed), played);
  const auto kept = static_cast<std::uint64_t>(std::max<std::int64_t>(channel.recent.keptContent(), 0));
  return (end > from ? end - from : 0) + kept;
}

void PlaybackEngine::noteMixed(Channel& channel, std::uint64_t at, long frames) {
  if (frames <= 0) return;
  if (at != channel.mixedEnd.load(std::memory_order_relaxed)) channel.mixedFrom.store(at, std::memory_order_relaxed);
  channel.mixedEnd.store(at + static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
}

void PlaybackEngine::wakeDevice() {
  {
    std::lock_guard wake(deviceMutex_);
  }
  deviceWake_.notify_one();
}

bool PlaybackEngine::addPlaying(Channel* channel) {
  if (std::find(playing_.begin(), playing_.end(), channel) != playing_.end()) {
    clearFadeOut(*channel);
    return true;
  }
  if (playing_.size() >= kMaxPlaying) return false;
  playing_.push_back(channel);
  wakePlayback();
  return true;
}

void PlaybackEngine::removePlaying(Channel* channel) {
  // Only cleared here; the playback thread compacts the list between blocks, so a
  // stream removed from inside a DSP procedure does not disturb the pass in progress.
  std::replace(playing_.begin(), playing_.end(), channel, static_cast<Channel*>(nullptr));
  clearFadeOut(*channel);
}

void PlaybackEngine::removePlayingFaded(Channel* channel, PlayState after,
                                        std::unique_lock<std::recursive_mutex>& held) {
  const OutputState state = state_.load();
  const bool heard = channel->envelope > 0 && (state == OutputState::Open || state == OutputState::Running) &&
                     std::find(playing_.begin(), playing_.end(), channel) != playing_.end();
  // On the playback thread (a DSP procedure) waiting for the thread itself cannot end.
  if (heard && running_ && std::this_thread::get_id() != threadId_) {
    requestFadeOut(*channel, after);
    held.unlock();
    awaitFadeOut(*channel);
    held.lock();
    // Mixed, or called off by a play in between: either way the state is settled.
    if (!channel->fadeOutPending) return;
  }
  removePlaying(channel);
  channel->envelope = 0;
  channel->state = after;
}

void PlaybackEngine::requestFadeOut(Channel& channel, PlayState after) {
  if (!channel.fadeOutPending) {
    channel.fadeOutTo = after;
    channel.fadeOutPending = true;
    ++fadesPending_;
    wakePlayback();
  } else if (after == PlayState::Stopped) {
    channel.fadeOutTo = after;  // a stop outranks a pause asked for meanwhile
  }
}

// Runs on the playback thread too (a finished fade-out).
void PlaybackEngine::clearFadeOut(Channel& channel) {
  if (!channel.fadeOutPending) return;
  channel.fadeOutPending = false;
  --fadesPending_;
  {
    std::lock_guard wake(fadeMutex_);
  }
  fadeDone_.notify_all();
}

void PlaybackEngine::awaitFadeOut(const Channel& channel) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto moved = start;
  std::uint64_t consumed = ring_.consumed();
  std::unique_lock wait(fadeMutex_);
  while (channel.fadeOutPending && running_) {
    fadeDone_.wait_for(wait, std::chrono::milliseconds(5));
    const auto now = Clock::now();
    if (ring_.consumed() != consumed) {
      consumed = ring_.consumed();
      moved = now;
    }
    if (now - moved > kStalledDevice || now - start > kLongestFadeWait) return;
  }
}

std::int64_t PlaybackEngine::nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The playback thread's loop: whenever the device has taken audio (a run's worth,
// when it was set to mix runs), fills the ring back to its lead. A pending fade-out
// is mixed at once, in one block beyond whatever the ring holds, so that its caller
// does not wait for the device, and nothing more is mixed for it.
// Without a device it asks the device thread for one as soon as a played stream is
// due, and starts it once the idle lead is filled. The thread runs at raised
// priority, so that other programs' work does not hold back the mix by more than
// the lead.
void PlaybackEngine::run() {
  raiseFeedingThreadPriority();
  const auto block = static_cast<std::size_t>(kBlockFrames);
  while (running_) {
    std::chrono::nanoseconds wait = kIdleWait;
    {
      std::lock_guard lock(mix_);
      const std::int64_t now = nowNs();
      bool due = false;
      const std::int64_t next = nextStart(now, due);
      const OutputState state = state_.load();
      if (state == OutputState::Open || state == OutputState::Running) {
        if (fadesPending_ > 0 && state == OutputState::Running && takeBackFading()) continue;
        if (fadesPending_ > 0 && state == OutputState::Running && ring_.fill() <= lead_.load()) {
          // Too little in the ring to take back: the fade-out is mixed at once, up to a
          // block beyond the lead (the ring has room for it), so that its caller need
          // not wait for the device; then the thread looks again at what is left.
          mixBlock();
          ring_.write(mix_buffer_.data(), kBlockFrames);
          continue;
        }
        const std::size_t lead = due ? lead_.load() : kIdleLeadFrames;
        const std::size_t target = state == OutputState::Open ? kIdleLeadFrames : lead;
        if (state == OutputState::Open && ring_.fill() == 0) {
          // The audio server may drop the first milliseconds of a stream it has just
          // made: a device that opens starts with one block of silence, not with sound.
          std::fill(mix_buffer_.begin(), mix_buffer_.end(), 0.0f);
          ring_.write(mix_buffer_.data(), kBlockFrames);
        }
        // While a stream is heard a run is mixed once the device has taken enough for
        // it, leaving the ring at least the shortest lead; the idle lead and a device
        // about to start are topped up at every pull.
        const std::size_t longestRun = target > kShortestLeadFrames ? target - kShortestLeadFrames : block;
        const std::size_t run = due ? std::clamp(run_.load(), block, std::max(longestRun, block)) : block;
        if (ring_.fill() + run <= target)
          while (ring_.fill() + block <= target) {
            mixBlock();
            ring_.write(mix_buffer_.data(), kBlockFrames);
          }
        wakeAtFill_.store(target - run, std::memory_order_relaxed);
        wait = kPullWait + std::chrono::nanoseconds(static_cast<std::int64_t>(run) * 1'000'000'000 / rate_);
        if (state == OutputState::Open) {
          std::lock_guard device(outputMutex_);
          if (output_ && state_ == OutputState::Open) {
            output_->start();
            countUnderruns_ = true;
            state_ = OutputState::Running;
            wait = std::chrono::nanoseconds(0);  // on to the full lead at once
          }
        }
        if (!idle())
          idleSince_ = 0;
        else if (idleSince_ == 0)
          idleSince_ = now;
        else if (now - idleSince_ >= kIdleCloseNs)
          requestClose();
      } else if ((state == OutputState::Closed || state == OutputState::Closing) && due) {
        openWanted_ = true;
        wakeDevice();
      }
      if (!due && next > now) wait = std::min(wait, std::chrono::nanoseconds(next - now));
    }
    if (wake_.try_acquire_for(wait))
      while (wake_.try_acquire()) {
      }
  }
}

bool PlaybackEngine::idle() const {
  return playing_.empty() && fadesPending_ == 0 && ring_.consumed() >= audibleEnd_;
}

std::int64_t PlaybackEngine::nextStart(std::int64_t now, bool& due) const {
  std::int64_t next = 0;
  due = false;
  for (const Channel* channel : playing_) {
    if (!channel) continue;
    const std::int64_t from = channel->mixFrom;
    if (from <= now) due = true;
    if (next == 0 || from < next) next = from;
  }
  return next;
}

void PlaybackEngine::requestClose() {
  std::lock_guard lock(outputMutex_);
  countUnderruns_ = false;
  state_ = OutputState::Closing;
  idleSince_ = 0;
  wakeDevice();
}

// The device thread: opens the device when the playback thread wants one, closes it
// when asked to, and looks every kDeviceWatch whether the open device was lost. It
// sleeps while there is no device and nothing to do.
void PlaybackEngine::runDevice() {
  const auto watching = [this] {
    const OutputState state = state_.load();
    return state == OutputState::Open || state == OutputState::Running;
  };
  const auto work = [this] {
    const OutputState state = state_.load();
    return !running_ || state == OutputState::Closing || (openWanted_ && state == OutputState::Closed);
  };
  while (running_) {
    {
      std::unique_lock lock(deviceMutex_);
      if (watching())
        deviceWake_.wait_for(lock, kDeviceWatch, work);
      else
        deviceWake_.wait(lock, [&] { return work() || watching(); });
    }
    if (!running_) break;
    const OutputState state = state_.load();
    std::unique_ptr<OpenOutput> closing;
    if (state == OutputState::Closing) {
      {
        std::lock_guard lock(outputMutex_);
        closing = std::move(output_);
      }
      closing.reset();  // waits for the device's last pull
      ring_.discard();  // silence only: the engine was idle
      pulled_ = 0;
      state_ = OutputState::Closed;
      wakePlayback();
    } else if (state == OutputState::Closed && openWanted_.exchange(false)) {
      std::unique_ptr<OpenOutput> fresh = open_(&PlaybackEngine::pull, this);
      std::lock_guard lock(outputMutex_);
      output_ = std::move(fresh);
      state_ = output_ ? OutputState::Open : OutputState::Lost;
      wakePlayback();
    } else if (watching()) {
      {
        std::lock_guard lock(outputMutex_);
        if (output_ && output_->lost()) {
          countUnderruns_ = false;
          pulled_ = 0;
          state_ = OutputState::Lost;
          closing = std::move(output_);
        }
      }
      closing.reset();
    }
  }
}

// Runs on the playback thread.
void PlaybackEngine::applyEnvelope(Channel& channel, float* s, long frames, bool fadingOut) {
  const int full = static_cast<int>(fadeCurve_.size());
  if (fadingOut) {
    for (long f = 0; f < frames && channel.envelope > 0; ++f) {
      const float gain = fadeCurve_[static_cast<size_t>(--channel.envelope)];
      s[2 * f] *= gain;
      s[2 * f + 1] *= gain;
    }
    return;
  }
  for (long f = 0; f < frames && channel.envelope < full; ++f) {
    const float gain = fadeCurve_[static_cast<size_t>(channel.envelope++)];
    s[2 * f] *= gain;
    s[2 * f + 1] *= gain;
  }
}

// Runs on the playback thread.
long PlaybackEngine::pullContent(Channel& c, float* out, long frames, std::uint64_t outputAt) {
  long got = 0;
  if (c.recent.hasKept()) {
    long contentAt = 0, contentFrames = 0;
    got = c.recent.playKept(out, frames, contentAt, contentFrames);
    noteMixed(c, outputAt + static_cast<std::uint64_t>(contentAt), contentFrames);
  }
  if (got < frames) {
    const long own = c.playbackAdapter->pull(out + 2 * got, frames - got, readPlaying, &c);
    noteMixed(c, outputAt + static_cast<std::uint64_t>(got), own);
    got += own;
  }
  return got;
}

// Runs on the playback thread, under the playback lock.
bool PlaybackEngine::takeBackFading() {
  const std::uint64_t readAt = ring_.consumed(), end = ring_.written();
  const std::size_t pull = pulled_.load(std::memory_order_relaxed);
  const auto fade = static_cast<std::uint64_t>(fadeCurve_.size());
  // The device's next pull may be under way already: the cut comes after it.
  const std::uint64_t cut = readAt + pull;
  if (pull == 0 || cut + fade > end) return false;
  bool othersGoOn = false;  // a stream mixed beyond the cut plays on
  for (const Channel* channel : playing_) {
    if (!channel) continue;
    if (channel->fadeOutPending) {
      if (channel->recent.end() != end) return false;
    } else if (channel->recent.end() > cut) {
      othersGoOn = true;
    }
  }
  if (!ring_.takeBack(cut, readAt)) return false;
  float* held = taken_back_.data();
  ring_.peek(cut, held, static_cast<std::size_t>(end - cut));
  for (Channel*& channel : playing_) {
    if (!channel || !channel->fadeOutPending) continue;
    const RecentOutput& recent = channel->recent;
    std::uint64_t keptFrom = std::max(cut, recent.from());
    if (keptFrom == cut) {
      // Heard up to the cut: ramped down from there.
      recent.takeOut(cut, static_cast<long>(fade), held, fadeOutCurve_.data());
      keptFrom += fade;
    }
    recent.takeOut(keptFrom, static_cast<long>(end - keptFrom), held + 2 * (keptFrom - cut));
    finishTakeBack(*channel, keptFrom);
    channel = nullptr;
  }
  std::erase(playing_, nullptr);
  std::uint64_t newEnd = end;
  if (!othersGoOn) {
    // Nothing else is mixed there: the ring ends after the fade-outs and what still
    // sounds of streams that ended, so that a stream played next is not heard behind
    // the silence left.
    newEnd = cut + fade;
    for (std::uint64_t f = end; f > newEnd; --f) {
      const float* frame = held + 2 * (f - 1 - cut);
      if (frame[0] != 0.0f || frame[1] != 0.0f) {
        newEnd = f;
        break;
      }
    }
  }
  ring_.write(held, static_cast<std::size_t>(newEnd - cut));
  audibleEnd_ = std::min(audibleEnd_, newEnd);
  return true;
}

// Runs on the playback thread, under the playback lock.
void PlaybackEngine::finishTakeBack(Channel& channel, std::uint64_t keptFrom) {
  const std::uint64_t contentFrom = channel.mixedFrom.load(std::memory_order_relaxed);
  const std::uint64_t contentEnd = channel.mixedEnd.load(std::memory_order_relaxed);
  if (channel.fadeOutTo == PlayState::Paused)
    channel.recent.keep(keptFrom, contentFrom, contentEnd);
  else
    channel.recent.dropKept();
  // The content the ring still holds of it ends where what was taken back begins.
  const std::uint64_t heldEnd = std::min(contentEnd, keptFrom);
  channel.mixedEnd.store(heldEnd, std::memory_order_relaxed);
  channel.mixedFrom.store(std::min(contentFrom, heldEnd), std::memory_order_relaxed);
  channel.envelope = 0;
  channel.state = channel.fadeOutTo;
  clearFadeOut(channel);
}

// Runs on the playback thread.
long PlaybackEngine::fillBlock(Channel& c, bool& ended) {
  float* s = stream_buffer_.data();
  const auto full = static_cast<std::int64_t>(fadeCurve_.size());
  long done = 0;
  ended = false;
  while (done < kBlockFrames) {
    if (c.clicksLeft > 0) {
      const long n = static_cast<long>(std::min<std::int64_t>(c.clicksLeft, kBlockFrames - done));
      const std::size_t from = c.clicks->size() - 2 * static_cast<std::size_t>(c.clicksLeft);
      std::copy_n(c.clicks->data() + from, 2 * n, s + 2 * done);
      c.clicksLeft -= n;
      done += n;
      c.envelope = 0;  // the content fades in again after the clicks
      continue;
    }
    long want = kBlockFrames - done;
    if (c.contentToClicks >= 0) want = static_cast<long>(std::min<std::int64_t>(want, c.contentToClicks));
    float* at = s + 2 * done;
    const long got = want > 0 ? pullContent(c, at, want, ring_.written() + static_cast<std::uint64_t>(done)) : 0;
    applyEnvelope(c, at, got, false);
    if (c.contentToClicks >= 0) {
      // The content fades out into clicks that come between two stretches of it.
      for (long f = 0; f < got; ++f) {
        const std::int64_t left = c.contentToClicks - f;
        if (left > full) continue;
        const float gain = fadeCurve_[static_cast<size_t>(left - 1)];
        at[2 * f] *= gain;
        at[2 * f + 1] *= gain;
      }
      c.contentToClicks -= got;
      if (c.contentToClicks == 0) {
        c.clicksLeft = static_cast<std::int64_t>(c.clicks->size() / 2);
        c.contentToClicks = c.clicksEvery > 0 ? c.clicksEvery : -1;
      }
    }
    done += got;
    if (got < want) {
      ended = true;
      break;
    }
  }
  return done;
}

// Runs on the playback thread.
void PlaybackEngine::mixBlock() {
  std::lock_guard lock(mix_);
  std::fill(mix_buffer_.begin(), mix_buffer_.end(), 0.0f);
  const std::uint64_t blockStart = ring_.written();
  const std::int64_t now = nowNs();
  for (std::size_t i = 0; i < playing_.size(); ++i) {
    Channel* channel = playing_[i];
    if (!channel || now < channel->mixFrom) continue;
    // A fade-out mixes only the ramp's frames, from wherever the envelope stands.
    const bool fadingOut = channel->fadeOutPending;
    bool ended = false;
    long got = 0;
    if (fadingOut) {
      const long want = channel->envelope;
      got = want > 0 ? pullContent(*channel, stream_buffer_.data(), want, blockStart) : 0;
      applyEnvelope(*channel, stream_buffer_.data(), got, true);
    } else {
      got = fillBlock(*channel, ended);
    }
    if (got > 0) audibleEnd_ = blockStart + static_cast<std::uint64_t>(kBlockFrames);
    const float gain = channel->volume.load();
    channel->recent.record(blockStart, stream_buffer_.data(), got, gain);
    for (long s = 0; s < got * 2; ++s) mix_buffer_[static_cast<size_t>(s)] += stream_buffer_[static_cast<size_t>(s)] * gain;
    // A DSP procedure may have paused or freed the stream meanwhile.
    if (playing_[i] != channel) continue;
    if (fadingOut) {
      // Unless a DSP procedure played the stream again meanwhile: then it ramps back up.
      if (!channel->fadeOutPending) continue;
      playing_[i] = nullptr;
      channel->envelope = 0;
      channel->state = channel->fadeOutTo;
      clearFadeOut(*channel);
    } else if (ended) {
      channel->endMark = blockStart + static_cast<std::uint64_t>(got);
      channel->state = PlayState::Ending;
      playing_[i] = nullptr;
    }
  }
  std::erase(playing_, nullptr);
}

}  // namespace tonalift::audio
