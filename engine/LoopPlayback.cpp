/*
 * Follows the real-time output through the song until a wrap from B to A falls inside a block,
 * then fades over to the offered loop and afterwards plays that alone. The mode goes from
 * real-time through switching to rendered, and Drop takes it back. For a block that Play declines,
 * AfterRealTime reworks the real-time samples in place.
 */
#include "engine/LoopPlayback.h"

#include <cmath>
#include <numbers>

void TLoopPlayback::SetBounds(std::int64_t startFrame, std::int64_t endFrame) {
  boundStart_.store(startFrame, std::memory_order_relaxed);
  boundEnd_.store(endFrame, std::memory_order_relaxed);
}

void TLoopPlayback::Track(std::int64_t songFrame, double timeFactor) {
  realTimeSong_ = double(songFrame);
  realTimeFactor_ = timeFactor;
}

std::int64_t TLoopPlayback::Drop() {
  offer_.store(nullptr, std::memory_order_relaxed);
  // A crossfade still under way gives -1 too, so DropRenderedLoop does not move the real-time path
  // then.
  const std::int64_t at = mode_ == Mode::Rendered ? songFrame_.load(std::memory_order_relaxed) : -1;
  mode_ = Mode::RealTime;
  rendered_.store(false, std::memory_order_relaxed);
  loop_ = nullptr;
  return at;
}

std::int64_t TLoopPlayback::NextSongFrame() const {
  return mode_ == Mode::RealTime ? std::llround(realTimeSong_) : songFrame_.load(std::memory_order_relaxed);
}

void TLoopPlayback::Retime(double timeFactor) { realTimeFactor_ = timeFactor; }

void TLoopPlayback::NextFrame(float& left, float& right) {
  // The head in Pass already has the sound past B mixed in, which fits only after a full pass, so
  // the first pass takes its opening frames from FirstHead.
  const bool head = firstPass_ && position_ < loop_->JoinFrames();
  const float* frame = (head ? loop_->FirstHead.data() : loop_->Pass.data()) + 2 * position_;
  left = frame[0];
  right = frame[1];
  if (++position_ == loop_->PassFrames()) {
    position_ = 0;
    firstPass_ = false;
    passes_.fetch_add(1, std::memory_order_relaxed);
  }
}

void TLoopPlayback::PublishSongFrame() {
  songFrame_.store(loop_->StartFrame + std::llround(double(position_) / loop_->TimeFactor), std::memory_order_relaxed);
}

bool TLoopPlayback::Play(float* out, long frames) {
  // Runs on the playback thread.
  if (mode_ != Mode::Rendered) return false;
  for (long i = 0; i < frames; ++i) NextFrame(out[2 * i], out[2 * i + 1]);
  PublishSongFrame();
  return true;
}

void TLoopPlayback::AfterRealTime(float* out, long frames) {
  // Runs on the playback thread.
  long from = 0;
  if (mode_ == Mode::RealTime) {
    // Where the real-time output wraps in this block, if it does.
    const std::int64_t start = boundStart_.load(std::memory_order_relaxed);
    const std::int64_t end = boundEnd_.load(std::memory_order_relaxed);
    const double song = realTimeSong_;
    realTimeSong_ += double(frames) / realTimeFactor_;
    long wrap = -1;
    if (end > start && song < double(end)) {
      // Song frames left before B times the time factor give output frames: from song frame 900
      // with B at 1000 and factor 1.5, the wrap is at frame 150 of the block.
      const double at = std::ceil((double(end) - song) * realTimeFactor_);
      if (at < double(frames)) {
        wrap = long(at);
        realTimeSong_ -= double(end - start);
      }
    }
    // Acquire pairs with the release in Offer, making the buffer's contents visible here; once
    // taken, it waits in loop_ for a later wrap.
    if (loop_ == nullptr) loop_ = offer_.exchange(nullptr, std::memory_order_acquire);
    if (wrap < 0 || loop_ == nullptr) return;
    // A loop rendered for other marks or another tempo never plays.
    if (loop_->StartFrame != start || loop_->EndFrame != end || loop_->TimeFactor != realTimeFactor_) return;
    mode_ = Mode::Switching;
    position_ = 0;
    firstPass_ = true;
    switchDone_ = 0;
    from = wrap;
  }
  // A crossfade longer than its first block carries on here from the next block's first frame.
  if (mode_ != Mode::Switching) return;
  const long join = loop_->JoinFrames();
  for (long i = from; i < frames; ++i) {
    float left = 0.0f, right = 0.0f;
    NextFrame(left, right);
    if (switchDone_ < join) {
      const double angle = std::numbers::pi / 2 * (double(switchDone_) + 0.5) / double(join);
      const float in = float(std::sin(angle)), fade = float(std::cos(angle));
      left = out[2 * i] * fade + left * in;
      right = out[2 * i + 1] * fade + right * in;
      ++switchDone_;
    }
    out[2 * i] = left;
    out[2 * i + 1] = right;
  }
  PublishSongFrame();
  if (switchDone_ >= join) {
    mode_ = Mode::Rendered;
    rendered_.store(true, std::memory_order_relaxed);
  }
}
