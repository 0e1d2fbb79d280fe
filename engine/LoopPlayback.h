// The HQ output's rendered loop: where the real-time path's output stands in the
// song, the switch from it to a rendered loop buffer at a wrap from B to A (a short
// equal-power crossfade into the buffer's head), and the buffer played round and
// round, sample by sample, with no time-stretch running.
//
// Threads: Play, AfterRealTime and Retime run on the playback thread inside the
// output DSP; Track and Drop on the UI thread while that DSP is out (the carrier
// paused or stopped); SetBounds and Offer on the UI thread at any time; the readers
// on any thread. Nothing here allocates or locks.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/LoopRender.h"

class TLoopPlayback {
 public:
  // The loop the song's decode channels run, in song frames (end <= start: none).
  void SetBounds(std::int64_t startFrame, std::int64_t endFrame);
  // The real-time output's next frame is song frame `songFrame` (its instances were
  // just primed there), at `timeFactor`.
  void Track(std::int64_t songFrame, double timeFactor);
  // Offers `loop`, which the caller keeps until Drop: the output switches to it at
  // the real-time path's next wrap, if it was rendered for the loop and time factor
  // that then play.
  void Offer(const TLoopBuffer* loop) { offer_.store(loop, std::memory_order_release); }
  // Back to the real-time path, the offer taken back. Returns the song frame the
  // rendered loop stood at (the frame it would have played next), or -1 when it did
  // not play; the caller then moves the real-time path there.
  std::int64_t Drop();

  // The rendered loop is what plays.
  bool Rendered() const { return rendered_.load(std::memory_order_relaxed); }
  // How often the rendered loop has wrapped since it was created.
  std::int64_t Passes() const { return passes_.load(std::memory_order_relaxed); }

  // Playback thread: the song frame of the output's next frame, on the real-time
  // path or in the rendered loop.
  std::int64_t NextSongFrame() const;
  // Playback thread. The real-time output's time factor changed while it runs.
  void Retime(double timeFactor);
  // Fills the block from the rendered loop; false when the real-time path is to fill it.
  bool Play(float* out, long frames);
  // After the real-time path filled the block: follows where it stands and, with a
  // loop offered, crossfades into the loop's head from the wrap on.
  void AfterRealTime(float* out, long frames);

 private:
  enum class Mode { RealTime, Switching, Rendered };
  // The loop's next frame, moving on round the pass.
  void NextFrame(float& left, float& right);
  void PublishSongFrame();

  std::atomic<std::int64_t> boundStart_{0}, boundEnd_{0};
  std::atomic<const TLoopBuffer*> offer_{nullptr};
  std::atomic<bool> rendered_{false};
  std::atomic<std::int64_t> songFrame_{0};
  std::atomic<std::int64_t> passes_{0};

  // The playback thread's own (the UI thread's only while the DSP is out).
  Mode mode_ = Mode::RealTime;
  double realTimeSong_ = 0.0;  // song frame of the real-time output's next frame
  double realTimeFactor_ = 1.0;
  const TLoopBuffer* loop_ = nullptr;  // taken from the offer
  long position_ = 0;                  // the loop's next frame within its pass
  bool firstPass_ = true;              // no pass ran into this one: its head as rendered
  long switchDone_ = 0;                // frames of the switch's crossfade done
};
