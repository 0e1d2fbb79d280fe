// What a playing stream gave the output over as many frames as the output ring holds,
// so that a pause or a stop can take the stream back out of what the device has not
// read yet: its frames as mixed (ramps and count-in clicks in, before the volume) and
// the volume each was mixed at, by output frame. And what a pause took back, which the
// stream plays first when it resumes, so that it goes on exactly where it was heard.
//
// Threads: reserve() on the UI thread before the stream first plays; keptContent()
// on any thread; the rest on the playback thread, or under the playback lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace tonalift::audio {

class RecentOutput {
 public:
  // Room for `frames` output frames on record and as many kept. Allocates.
  void reserve(std::size_t frames);
  bool reserved() const { return !samples_.empty(); }

  // The stream was mixed at output frames [at, at + frames) from `frames` interleaved
  // stereo `samples`, with `gain`. A stretch that does not follow the last one begins
  // the record anew.
  void record(std::uint64_t at, const float* samples, long frames, float gain);
  // Output frames on record: [from(), end()).
  std::uint64_t from() const { return from_; }
  std::uint64_t end() const { return end_; }
  // Takes the stream's share of output frames [at, at + frames), which are on record,
  // out of `mix` (interleaved stereo, its first frame output frame `at`), or with
  // `fade` (gains, one per frame) only so much of it that the share times the gain is
  // left in. Where the stream was mixed alone, what is left is exactly that.
  void takeOut(std::uint64_t at, long frames, float* mix, const float* fade = nullptr) const;

  // Keeps the frames on record from `at` on, to be played first when the stream
  // resumes; those of them in [contentFrom, contentEnd) are the stream's content, the
  // others a count-in's clicks.
  void keep(std::uint64_t at, std::uint64_t contentFrom, std::uint64_t contentEnd);
  void dropKept();
  bool hasKept() const { return keptRead_ < keptFrames_; }
  // Copies up to `frames` of what is kept, in order, to `out` and returns how many;
  // `contentAt` and `contentFrames` tell which of them are content.
  long playKept(float* out, long frames, long& contentAt, long& contentFrames);
  // Frames of content kept and not yet played. Any thread.
  std::int64_t keptContent() const { return keptContent_.load(std::memory_order_relaxed); }

 private:
  std::size_t slot(std::uint64_t frame) const { return static_cast<std::size_t>(frame % capacity_); }

  std::size_t capacity_ = 0;
  std::vector<float> samples_;  // by output frame, interleaved stereo
  std::vector<float> gains_;    // by output frame
  std::uint64_t from_ = 0, end_ = 0;

  std::vector<float> kept_;  // interleaved stereo, in order
  long keptFrames_ = 0, keptRead_ = 0;
  long keptContentFrom_ = 0, keptContentEnd_ = 0;  // within kept_
  std::atomic<std::int64_t> keptContent_{0};
};

}  // namespace tonalift::audio
