// Voice reduction: takes out of a stereo output what is panned to the centre in the
// voice's band (150 Hz to 7 kHz) and leaves the rest, so that a musician can sing or
// play the lead over the song. The mid signal M = (L + R) / 2 is split by
// Linkwitz-Riley crossovers at both corners; its middle band is subtracted from both
// channels, which are first taken through the all-passes the crossovers amount to,
// so that the subtraction nulls the centred band exactly while a centred bass, the
// top and everything panned aside (the side signal) stay.
//
// Threads: on a playing stream, Reset runs on the UI thread while the DSP procedure is
// out (a stream just made); SetOn and On on the UI thread at any time; Dsp on the
// playback thread. The switch crosses in an atomic; nothing here allocates or locks.
// An offline render owns one of its own and calls Apply on its own thread.
#pragma once

#include <atomic>

#include "engine/Biquad.h"
#include "platform/audio/audio_layer.h"

class TVoiceReduction {
 public:
  static constexpr double kLowCornerHz = 150.0;
  static constexpr double kHighCornerHz = 7000.0;
  static constexpr double kFadeSeconds = 0.020;

  // The filters for a stream of `rate` Hz, cleared; the reduction off, or with `on`
  // fully on from the first frame (a render from the song's start).
  void Reset(double rate, bool on = false);
  // On or off: the playing output fades to it over kFadeSeconds.
  void SetOn(bool on) { wanted_.store(on, std::memory_order_relaxed); }
  bool On() const { return wanted_.load(std::memory_order_relaxed); }

  // The DSP procedure for an interleaved stereo float stream, `user` this object.
  // Runs on the playback thread.
  static void Dsp(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
  // Reduces `frames` interleaved stereo frames in place, as far as the reduction is on
  // (a fade moves the gain frame by frame).
  void Apply(float* samples, long frames);

 private:
  void ClearFilters();

  std::atomic<bool> wanted_{false};
  // Playback thread only (and Reset while the procedure is out).
  double gain_ = 0.0;  // 0: the output as it came, 1: fully reduced
  double gainStep_ = 0.0;
  bool filtering_ = false;
  long warmUpLeft_ = 0;
  long warmUpFrames_ = 0;
  // The mid band: LR4 high-pass at the low corner, then LR4 low-pass at the high one.
  TBiquad bandHighPass_[2], bandLowPass_[2];
  // Per channel, the all-passes that the two crossovers' sums amount to.
  TBiquad lowAllPass_[2], highAllPass_[2];
};
