#include "platform/audio/playback_engine.h"

#include <algorithm>
#include <chrono>

#include "platform/audio/channel.h"
#include "platform/audio/format_adapter.h"
#include "platform/audio/output_backend.h"
#include "platform/audio/output_device.h"

namespace tonalift::audio {
namespace {

constexpr std::size_t kMaxPlaying = 256;
std::atomic<std::uint64_t> underrunCount{0};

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
      stream_buffer_(static_cast<size_t>(kBlockFrames) * 2) {
  playing_.reserve(kMaxPlaying);
}

PlaybackEngine::~PlaybackEngine() { stopOutput(); }

void PlaybackEngine::startOutput(std::unique_ptr<OpenOutput> output) {
  output_ = std::move(output);
  running_ = true;
  thread_ = std::thread([this] { run(); });
  while (ring_.fill() + kBlockFrames <= kLeadFrames) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  primed_ = true;
  output_->start();
}

void PlaybackEngine::stopOutput() {
  output_.reset();
  running_ = false;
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
  if (std::find(playing_.begin(), playing_.end(), channel) != playing_.end()) return true;
  if (playing_.size() >= kMaxPlaying) return false;
  playing_.push_back(channel);
  return true;
}

void PlaybackEngine::removePlaying(Channel* channel) {
  // Only cleared here; the playback thread compacts the list between blocks, so a
  // stream removed from inside a DSP procedure does not disturb the pass in progress.
  std::replace(playing_.begin(), playing_.end(), channel, static_cast<Channel*>(nullptr));
}

// The playback thread's loop: keeps the ring filled to its lead.
std::int64_t PlaybackEngine::nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PlaybackEngine::run() {
  while (running_) {
    if (ring_.fill() + kBlockFrames <= kLeadFrames) {
      mixBlock();
      ring_.write(mix_buffer_.data(), kBlockFrames);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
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
    long got = channel->playbackAdapter->pull(stream_buffer_.data(), kBlockFrames, readPlaying, channel);
    const float gain = channel->volume.load();
    for (long s = 0; s < got * 2; ++s) mix_buffer_[static_cast<size_t>(s)] += stream_buffer_[static_cast<size_t>(s)] * gain;
    // A DSP procedure may have paused or freed the stream meanwhile.
    if (got < kBlockFrames && playing_[i] == channel) {
      channel->endMark = blockStart + static_cast<std::uint64_t>(got);
      channel->state = PlayState::Ending;
      playing_[i] = nullptr;
    }
  }
  std::erase(playing_, nullptr);
}

}  // namespace tonalift::audio
