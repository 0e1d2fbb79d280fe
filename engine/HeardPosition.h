// Where the HQ output stands in the song as the device plays it. The output DSP
// notes after each block how many frames the output has made and the song frame of
// its next one; the position heard is looked up from the output frame the device is
// at, which lags the last note by what is still queued for it. So the position moves
// smoothly however far ahead the playback thread mixes, and follows a loop's wraps
// and a tempo changed while playing as the output made them.
//
// Threads: Note on the playback thread inside the output DSP; Jump and GoOn on the UI
// thread while that DSP is out; the readers on any thread. Nothing here allocates
// or locks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class THeardPosition {
 public:
  // The song was moved to song frame `songFrame`: the position is there at once,
  // while the device still plays what was made before.
  void Jump(std::int64_t songFrame);
  // The output goes on from song frame `songFrame` after what it made so far (new
  // instances, or back from a rendered loop): the position follows what was made
  // before until the device has played it.
  void GoOn(std::int64_t songFrame);
  // The last `frames` the output made will never be heard (taken back before the
  // device played them): the output goes on from before them, at the song frame
  // they began with. The marks made for them are passed over by every look-up.
  void TakeBack(std::int64_t frames);
  // Playback thread: the output made `frames` more frames; its next one is song
  // frame `nextSongFrame`.
  void Note(long frames, std::int64_t nextSongFrame);

  // The song frame of the output's next frame, as last noted.
  std::int64_t NextSongFrame() const;
  // The song frame the device plays while `queuedFrames` of the output made so far
  // are still to be played; never before the last Jump.
  std::int64_t HeardSongFrame(std::int64_t queuedFrames) const;

 private:
  struct Mark {
    std::atomic<std::int64_t> outputFrame{0};  // output frames made before this mark
    std::atomic<std::int64_t> songFrame{0};    // the song frame of the next one
  };
  // Enough marks for the longest lead of short blocks, and more.
  static constexpr std::size_t kMarks = 128;
  void Append(std::int64_t outputFrame, std::int64_t songFrame);

  std::array<Mark, kMarks> marks_;
  std::atomic<std::uint64_t> count_{0};  // marks appended; the newest is count_ - 1
  std::atomic<std::uint64_t> first_{0};  // the mark of the last Jump
  std::int64_t outputFrames_ = 0;        // the playback thread's own (the UI thread's while the DSP is out)
};
