/*
 * Remembers a stream's mixed frames and gains in a ring indexed by output frame modulo the
 * capacity, so that its share of a mix can be subtracted again. record() fills the ring, takeOut()
 * reads it, and keep() copies its tail into a linear buffer that playKept() drains through a read
 * index. reserve() has to come first: until there is room, record() ignores what it is given.
 */
#include "platform/audio/recent_output.h"

#include <algorithm>
#include <cstring>

namespace tonalift::audio {

void RecentOutput::reserve(std::size_t frames) {
  capacity_ = frames;
  samples_.assign(2 * frames, 0.0f);
  gains_.assign(frames, 0.0f);
  kept_.assign(2 * frames, 0.0f);
}

void RecentOutput::record(std::uint64_t at, const float* samples, long frames, float gain) {
  if (frames <= 0 || !reserved()) return;
  if (at != end_) from_ = at;
  for (long f = 0; f < frames; ++f) {
    const std::size_t s = slot(at + static_cast<std::uint64_t>(f));
    samples_[2 * s] = samples[2 * f];
    samples_[2 * s + 1] = samples[2 * f + 1];
    gains_[s] = gain;
  }
  end_ = at + static_cast<std::uint64_t>(frames);
  // Older frames have been overwritten by now: with room for 4 and an end of 10, the record starts
  // no earlier than 6.
  from_ = std::max(from_, end_ > capacity_ ? end_ - capacity_ : 0);
}

void RecentOutput::takeOut(std::uint64_t at, long frames, float* mix, const float* fade) const {
  for (long f = 0; f < frames; ++f) {
    const std::size_t s = slot(at + static_cast<std::uint64_t>(f));
    for (int side = 0; side < 2; ++side) {
      // The same product the mix added, so that a stream mixed alone leaves exact zeros.
      const float share = samples_[2 * s + side] * gains_[s];
      float& out = mix[2 * f + side];
      out = fade ? (out - share) + share * fade[f] : out - share;
    }
  }
}

void RecentOutput::keep(std::uint64_t at, std::uint64_t contentFrom, std::uint64_t contentEnd) {
  // `at` must not lie before from(); taken then stays within the capacity and rest cannot go
  // negative.
  const long taken = end_ > at ? static_cast<long>(end_ - at) : 0;
  // What a resume had not played again yet of what was kept before comes after it.
  const long rest = std::min(keptFrames_ - keptRead_, static_cast<long>(capacity_) - taken);
  const long restContentFrom = std::clamp(keptContentFrom_ - keptRead_, 0L, rest);
  const long restContentEnd = std::clamp(keptContentEnd_ - keptRead_, restContentFrom, rest);
  // Moves the unplayed rest before the new frames overwrite its place; the ranges may overlap.
  // With 6 kept, 2 read and 3 taken, frames 2 to 5 move to 3 to 6.
  std::memmove(kept_.data() + 2 * taken, kept_.data() + 2 * keptRead_, 2 * static_cast<std::size_t>(rest) * sizeof(float));
  for (long f = 0; f < taken; ++f) {
    const std::size_t s = slot(at + static_cast<std::uint64_t>(f));
    kept_[2 * static_cast<std::size_t>(f)] = samples_[2 * s];
    kept_[2 * static_cast<std::size_t>(f) + 1] = samples_[2 * s + 1];
  }
  keptFrames_ = taken + rest;
  keptRead_ = 0;
  // Clamps before subtracting, since an unsigned difference would wrap for a frame before `at`.
  const auto offset = [&](std::uint64_t frame) {
    return static_cast<long>(std::clamp(frame, at, at + static_cast<std::uint64_t>(taken)) - at);
  };
  // One stretch of content is counted, as for the ring: the later one where two are
  // apart, both where they join.
  keptContentFrom_ = offset(contentFrom);
  keptContentEnd_ = std::max(offset(contentEnd), keptContentFrom_);
  if (restContentEnd > restContentFrom) {
    // With 3 taken, content 1 to 3 and rest content 0 to 4 join as 1 to 7; were the rest's content
    // 1 to 4, only 4 to 7 would count.
    const bool joined = keptContentEnd_ > keptContentFrom_ && keptContentEnd_ == taken && restContentFrom == 0;
    if (!joined) keptContentFrom_ = taken + restContentFrom;
    keptContentEnd_ = taken + restContentEnd;
  }
  keptContent_.store(keptContentEnd_ - keptContentFrom_, std::memory_order_relaxed);
}

void RecentOutput::dropKept() {
  keptFrames_ = keptRead_ = 0;
  keptContentFrom_ = keptContentEnd_ = 0;
  keptContent_.store(0, std::memory_order_relaxed);
}

long RecentOutput::playKept(float* out, long frames, long& contentAt, long& contentFrames) {
  const long n = std::min(frames, keptFrames_ - keptRead_);
  std::copy_n(kept_.data() + 2 * keptRead_, 2 * n, out);
  // Content 3 to 7, read from 2 for 4 frames, gives contentAt 1 and contentFrames 3.
  const long first = std::clamp(keptContentFrom_, keptRead_, keptRead_ + n);
  const long last = std::clamp(keptContentEnd_, keptRead_, keptRead_ + n);
  contentAt = first - keptRead_;
  contentFrames = last - first;
  keptRead_ += n;
  // The clamp leaves the whole stretch counted until reading reaches it, and zero once it is past.
  keptContent_.store(keptContentEnd_ - std::clamp(keptRead_, keptContentFrom_, keptContentEnd_),
                     std::memory_order_relaxed);
  return n;
}

}  // namespace tonalift::audio
