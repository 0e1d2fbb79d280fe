#include "engine/HeardPosition.h"

#include <algorithm>

void THeardPosition::Append(std::int64_t outputFrame, std::int64_t songFrame) {
  const std::uint64_t at = count_.load(std::memory_order_relaxed);
  Mark& mark = marks_[at % kMarks];
  mark.outputFrame.store(outputFrame, std::memory_order_relaxed);
  mark.songFrame.store(songFrame, std::memory_order_relaxed);
  count_.store(at + 1, std::memory_order_release);
}

void THeardPosition::Jump(std::int64_t songFrame) {
  first_.store(count_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  Append(outputFrames_, songFrame);
}

void THeardPosition::GoOn(std::int64_t songFrame) { Append(outputFrames_, songFrame); }

void THeardPosition::TakeBack(std::int64_t frames) {
  const std::int64_t songFrame = HeardSongFrame(frames);
  outputFrames_ -= std::max<std::int64_t>(frames, 0);
  Append(outputFrames_, songFrame);
}

void THeardPosition::Note(long frames, std::int64_t nextSongFrame) {
  // Runs on the playback thread.
  outputFrames_ += frames;
  Append(outputFrames_, nextSongFrame);
}

std::int64_t THeardPosition::NextSongFrame() const {
  const std::uint64_t count = count_.load(std::memory_order_acquire);
  return count == 0 ? 0 : marks_[(count - 1) % kMarks].songFrame.load(std::memory_order_relaxed);
}

std::int64_t THeardPosition::HeardSongFrame(std::int64_t queuedFrames) const {
  const std::uint64_t count = count_.load(std::memory_order_acquire);
  if (count == 0) return 0;
  // Marks older than these may be overwritten while they are read.
  const std::uint64_t oldest = std::max(first_.load(std::memory_order_relaxed), count > kMarks / 2 ? count - kMarks / 2 : 0);
  const Mark& newest = marks_[(count - 1) % kMarks];
  const std::int64_t heard = newest.outputFrame.load(std::memory_order_relaxed) - std::max<std::int64_t>(queuedFrames, 0);
  // The newest mark at or before the heard output frame, and the song between it
  // and the next one where the song ran on between them (not across a wrap).
  std::int64_t nextOutput = newest.outputFrame.load(std::memory_order_relaxed);
  std::int64_t nextSong = newest.songFrame.load(std::memory_order_relaxed);
  if (heard >= nextOutput) return nextSong;
  for (std::uint64_t i = count - 1; i > oldest; --i) {
    const Mark& mark = marks_[(i - 1) % kMarks];
    const std::int64_t output = mark.outputFrame.load(std::memory_order_relaxed);
    const std::int64_t song = mark.songFrame.load(std::memory_order_relaxed);
    if (output <= heard) {
      if (nextSong < song || nextOutput <= output) return song;
      return song + (nextSong - song) * (heard - output) / (nextOutput - output);
    }
    nextOutput = output;
    nextSong = song;
  }
  return nextSong;  // before the oldest mark kept: that mark
}
