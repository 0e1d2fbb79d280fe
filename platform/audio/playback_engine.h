// The layer's playback thread: mixes every playing stream (each stream's DSP chain,
// then its volume, then its rate and channel layout brought to the device's) into a
// ring buffer that the output device's callback empties.
//
// The thread processes one block at a time under the playback lock; pausing,
// stopping or freeing a stream takes that lock, so when they return the stream's
// DSP procedures are not running and will not run until it plays again. The UI
// waits at most for the block in progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/ring_buffer.h"

namespace tonalift::audio {

class Channel;
class OpenOutput;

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

  std::recursive_mutex& lock() { return mix_; }
  // Under lock(): starts mixing `channel`; false when too many streams play.
  bool addPlaying(Channel* channel);
  // Under lock(): the channel is no longer mixed.
  void removePlaying(Channel* channel);
  // Whether an ending stream's last frame has left the ring.
  bool heardUpTo(std::uint64_t mark) const { return ring_.consumed() >= mark; }

 private:
  void run();
  void mixBlock();  // runs on the playback thread

  const int rate_;
  StereoRing ring_;
  std::recursive_mutex mix_;
  std::vector<Channel*> playing_;
  std::vector<float> mix_buffer_, stream_buffer_;
  std::unique_ptr<OpenOutput> output_;
  std::atomic<bool> running_{false};
  std::atomic<bool> primed_{false};
  std::thread thread_;
};

}  // namespace tonalift::audio
