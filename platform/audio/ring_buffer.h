// Single-producer single-consumer ring of interleaved stereo float frames, lock-free.
// The playback thread writes, the output device's callback reads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tonalift::audio {

class StereoRing {
 public:
  explicit StereoRing(std::size_t capacityFrames) : capacity_(capacityFrames), samples_(capacityFrames * 2) {}

  std::size_t capacity() const { return capacity_; }
  // Frames written and read since the start; they only grow.
  std::uint64_t written() const { return written_.load(std::memory_order_acquire); }
  std::uint64_t consumed() const { return read_.load(std::memory_order_acquire); }
  std::size_t fill() const { return static_cast<std::size_t>(written() - consumed()); }

  // Producer side, on the playback thread. Writes all `frames` (the caller checks the free space first).
  void write(const float* in, std::size_t frames) {
    std::uint64_t at = written_.load(std::memory_order_relaxed);
    copyIn(in, frames, at);
    written_.store(at + frames, std::memory_order_release);
  }

  // Producer side: takes back every frame written from `from` on, to be written again;
  // peek() reads them until they are. The caller saw the consumer at `readAt` and
  // chose `from` at least one of its reads beyond, so that a read under way then ends
  // before `from`. False, with nothing changed, when the consumer has moved on since:
  // a read begun meanwhile may reach beyond `from`.
  bool takeBack(std::uint64_t from, std::uint64_t readAt) {
    const std::uint64_t end = written_.load(std::memory_order_relaxed);
    written_.store(from, std::memory_order_seq_cst);
    if (read_.load(std::memory_order_seq_cst) == readAt) return true;
    written_.store(end, std::memory_order_seq_cst);
    return false;
  }
  // Producer side: copies `frames` written from `at` on, which the consumer has not read.
  void peek(std::uint64_t at, float* out, std::size_t frames) const { copyOut(out, frames, at); }

  // Consumer side: reads up to `frames`; returns the count. Runs on the audio callback.
  std::size_t read(float* out, std::size_t frames) {
    std::uint64_t at = read_.load(std::memory_order_relaxed);
    std::size_t count = std::min<std::size_t>(frames, static_cast<std::size_t>(written() - at));
    copyOut(out, count, at);
    read_.store(at + count, std::memory_order_release);
    return count;
  }
  // Consumer side, while no device reads: drops every frame written so far.
  void discard() { read_.store(written(), std::memory_order_release); }

 private:
  void copyIn(const float* in, std::size_t frames, std::uint64_t at) {
    std::size_t start = static_cast<std::size_t>(at % capacity_);
    std::size_t first = std::min(frames, capacity_ - start);
    std::memcpy(&samples_[start * 2], in, first * 2 * sizeof(float));
    std::memcpy(&samples_[0], in + first * 2, (frames - first) * 2 * sizeof(float));
  }
  void copyOut(float* out, std::size_t frames, std::uint64_t at) const {
    std::size_t start = static_cast<std::size_t>(at % capacity_);
    std::size_t first = std::min(frames, capacity_ - start);
    std::memcpy(out, &samples_[start * 2], first * 2 * sizeof(float));
    std::memcpy(out + first * 2, &samples_[0], (frames - first) * 2 * sizeof(float));
  }

  const std::size_t capacity_;
  std::vector<float> samples_;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
};

}  // namespace tonalift::audio
