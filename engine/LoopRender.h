// A loop's passage rendered offline for HQ looping: the song from A to B at a key and
// tempo through an offline time-stretch pair (the graph the preview and saving use),
// made so that playing it round and round, sample by sample, is one continuous
// sound. What the stretcher makes from A on is not a continuation of what it makes up
// to B, so the pass's head is crossfaded, with equal power over a few milliseconds,
// with the render's own continuation past B: the last frame of a pass then runs on
// into its first as the song ran on past B, and the head's own sound takes over
// within the crossfade.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/StretchPair.h"

// The crossfade that joins a pass's end to its head: 5 ms at 44,100 Hz.
constexpr long kLoopJoinFrames = 220;

struct TLoopBuffer {
  // One pass as it loops, interleaved stereo: round((B - A) x time factor) frames,
  // its first JoinFrames() crossfaded with what followed B.
  std::vector<float> Pass;
  // The head as rendered, not crossfaded: how a pass begins that no pass ran into.
  std::vector<float> FirstHead;
  std::int64_t StartFrame = 0, EndFrame = 0;  // A and B, song frames
  double TimeFactor = 1.0;
  long PassFrames() const { return long(Pass.size() / 2); }
  long JoinFrames() const { return long(FirstHead.size() / 2); }
};

enum class TLoopRenderStatus { Done, Cancelled, Failed };

// Renders the loop [startFrame, endFrame) of `source` (44,100 Hz stereo, as the HQ
// engine plays it) at the settings' factors, lambda and quality into `loop`, on the
// calling thread (and one more with `threads` of 2 or more). Between blocks it stops
// with Cancelled once `cancel` is set. Needs the audio layer initialised.
TLoopRenderStatus RenderLoopBuffer(const QString& source, std::int64_t startFrame, std::int64_t endFrame,
                                   const TStretchSettings& settings, int threads, const std::atomic<bool>& cancel,
                                   TLoopBuffer& loop);
