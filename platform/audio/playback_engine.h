// The layer's playback thread: mixes every playing stream (each stream's DSP chain,
// then its volume, then its rate and channel layout brought to the device's) into a
// ring buffer that the output device's callback empties.
//
// The thread processes one block at a time under the playback lock; pausing,
// stopping or freeing a stream takes that lock, so when they return the stream's
// DSP procedures are not running and will not run until it plays again.
//
// No stream starts or stops abruptly: the first fadeFrames() output frames after a
// stream starts or resumes are ramped up from silence (raised cosine), and a stream
// that is heard when it is paused, stopped or freed gets one more stretch of that
// length mixed, ramped down to silence, before it leaves the mix. Those fade-out
// frames are consumed from the stream like any others: its position moves on by
// them. The caller waits for the fade stretch (about one block, mixed ahead of the
// usual lead so that it need not wait for the device), and the removal is immediate
// instead when it is called on the playback thread itself, for a stream not mixed
// yet, or when the thread cannot get to the fade because the device stopped taking
// audio. A stream that ends by itself has its own natural end and is not faded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/ring_buffer.h"

namespace tonalift::audio {

class Channel;
class OpenOutput;
enum class PlayState : int;

class PlaybackEngine {
 public:
  // Frames per mixed block, and how far the thread runs ahead of the device. The
  // lead (about 70 ms, plus the device's own buffer of 1024 frames) absorbs a DSP
  // block that now and then takes longer than its own duration.
  static constexpr long kBlockFrames = 512;
  static constexpr std::size_t kLeadFrames = 3072;
  // A stream is mixed from this long after BASS_ChannelPlay, so that Play directly
  // followed by Pause (how a song is left ready at its start) plays nothing.
  static constexpr std::int64_t kStartGraceNs = 5'000'000;
  static std::int64_t nowNs();

  explicit PlaybackEngine(int rate);
  ~PlaybackEngine();  // stops the thread; call stopOutput() first

  int rate() const { return rate_; }
  // Fills the ring to its lead, then starts `output` (opened with pull() and this).
  void startOutput(std::unique_ptr<OpenOutput> output);
  // Closes the device, then ends the thread.
  void stopOutput();
  bool playsFloat() const;

  // Device callback: copies from the ring, silence where it runs dry. Runs on the
  // device's audio thread.
  static void pull(void* engine, float* out, int frames);

  // Length of the fade-in and fade-out ramps in output frames: 8 ms, at most a block.
  long fadeFrames() const { return static_cast<long>(fadeCurve_.size()); }

  std::recursive_mutex& lock() { return mix_; }
  // Under lock(): starts mixing `channel`, or keeps mixing it when a fade-out of it
  // is still pending (that fade-out is called off); false when too many streams play.
  bool addPlaying(Channel* channel);
  // Under lock(): the channel is no longer mixed, at once.
  void removePlaying(Channel* channel);
  // Under lock(), held once through `held`: takes `channel` out of the mix and gives
  // it `after` (Paused or Stopped) as its state, after a fade-out when it is heard.
  // `held` is released while the playback thread mixes the fade, and held again on return.
  // Only the playback thread holds lock() more than once (DSP procedures calling the
  // layer), and there the removal is immediate; every other caller holds it once.
  void removePlayingFaded(Channel* channel, PlayState after, std::unique_lock<std::recursive_mutex>& held);
  // Whether an ending stream's last frame has left the ring.
  bool heardUpTo(std::uint64_t mark) const { return ring_.consumed() >= mark; }

 private:
  void run();
  void mixBlock();  // runs on the playback thread
  // Ramps the first `frames` frames of the stream buffer by the channel's envelope:
  // up while it fades in, down over a fade-out. Runs on the playback thread.
  void applyEnvelope(Channel& channel, long frames, bool fadingOut);
  // Under lock(): a fade-out of `channel` is asked for / is done or called off.
  void requestFadeOut(Channel& channel, PlayState after);
  void clearFadeOut(Channel& channel);
  // Waits until the fade-out of `channel` is no longer pending, the thread ended, or
  // the thread or the device has not moved on for too long. Without the playback lock.
  void awaitFadeOut(const Channel& channel);

  const int rate_;
  StereoRing ring_;
  std::recursive_mutex mix_;
  std::vector<Channel*> playing_;
  std::vector<float> mix_buffer_, stream_buffer_;
  std::vector<float> fadeCurve_;      // raised-cosine gains of the fade-in's frames, rising
  std::atomic<int> fadesPending_{0};  // fade-outs asked for and not yet mixed
  std::mutex fadeMutex_;              // pairs with fadeDone_; never held for long
  std::condition_variable fadeDone_;  // a pending fade-out was mixed or called off
  std::thread::id threadId_;
  std::unique_ptr<OpenOutput> output_;
  std::atomic<bool> running_{false};
  std::atomic<bool> primed_{false};
  std::thread thread_;
};

}  // namespace tonalift::audio
