#include "platform/audio/playback_engine.h"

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

PlaybackEngine::PlaybackEngine(int rate)
    : rate_(rate),
      ring_(8192),
      mix_buffer_(static_cast<size_t>(kBlockFrames) * 2),
      stream_buffer_(static_cast<size_t>(kBlockFrames) * 2),
      fadeCurve_(fadeCurve(rate)) {
  playing_.reserve(kMaxPlaying);
}

PlaybackEngine::~PlaybackEngine() { stopOutput(); }

void PlaybackEngine::startOutput(std::unique_ptr<OpenOutput> output) {
  output_ = std::move(output);
  running_ = true;
  thread_ = std::thread([this] { run(); });
  threadId_ = thread_.get_id();
  while (ring_.fill() + kBlockFrames <= kLeadFrames) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  primed_ = true;
  output_->start();
}

void PlaybackEngine::stopOutput() {
  output_.reset();
  running_ = false;
  {
    std::lock_guard wake(fadeMutex_);
  }
  fadeDone_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool PlaybackEngine::playsFloat() const { return output_ && output_->playsFloat(); }

// Runs on the device's audio thread.
void PlaybackEngine::pull(void* engine, float* out, int frames) {
  auto* self = static_cast<PlaybackEngine*>(engine);
  std::size_t got = self->ring_.read(out, static_cast<std::size_t>(frames));
  if (got < static_cast<std::size_t>(frames)) {
    std::fill(out + got * 2, out + static_cast<std::size_t>(frames) * 2, 0.0f);
    if (self->primed_) ++underrunCount;
  }
}

bool PlaybackEngine::addPlaying(Channel* channel) {
  if (std::find(playing_.begin(), playing_.end(), channel) != playing_.end()) {
    clearFadeOut(*channel);
    return true;
  }
  if (playing_.size() >= kMaxPlaying) return false;
  playing_.push_back(channel);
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
  const bool heard =
      channel->envelope > 0 && std::find(playing_.begin(), playing_.end(), channel) != playing_.end();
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

// The playback thread's loop: keeps the ring filled to its lead. A pending fade-out
// is mixed at once, one block beyond the lead, so that its caller does not wait for
// the device. The thread runs at raised priority, so that other programs' work does
// not hold back the mix by more than the lead.
void PlaybackEngine::run() {
  raiseFeedingThreadPriority();
  while (running_) {
    const std::size_t lead = fadesPending_ > 0 ? kLeadFrames + kBlockFrames : kLeadFrames;
    if (ring_.fill() + kBlockFrames <= lead) {
      mixBlock();
      ring_.write(mix_buffer_.data(), kBlockFrames);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

// Runs on the playback thread.
void PlaybackEngine::applyEnvelope(Channel& channel, long frames, bool fadingOut) {
  const int full = static_cast<int>(fadeCurve_.size());
  float* s = stream_buffer_.data();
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
    const long want = fadingOut ? channel->envelope : kBlockFrames;
    long got = want > 0 ? channel->playbackAdapter->pull(stream_buffer_.data(), want, readPlaying, channel) : 0;
    applyEnvelope(*channel, got, fadingOut);
    const float gain = channel->volume.load();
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
    } else if (got < kBlockFrames) {
      channel->endMark = blockStart + static_cast<std::uint64_t>(got);
      channel->state = PlayState::Ending;
      playing_[i] = nullptr;
    }
  }
  std::erase(playing_, nullptr);
}

}  // namespace tonalift::audio
