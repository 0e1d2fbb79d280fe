// The layer's playback thread: mixes every playing stream (each stream's DSP chain,
// then its volume, then its rate and channel layout brought to the device's) into a
// ring buffer that the output device's callback empties.
//
// The thread processes its blocks under the playback lock; pausing, stopping or
// freeing a stream takes that lock, so when they return the stream's DSP procedures
// are not running and will not run until it plays again. It sleeps until the device
// has taken audio (at least the run it was set to mix at a time) or a stream is
// played, paused or stopped, then fills the ring back to its lead in one go.
//
// The device is open only while there is something to hear: it is opened when a
// stream is due to be mixed, and closed once nothing has played for a second and the
// last audible frame has left the ring, so an idle program costs nothing. A device
// thread of the engine's own opens and closes it and watches it: when the device is
// lost (its audio server went away) nothing more is mixed, playing streams stay
// where they are, and reopenOutput() opens the same device again once it can.
//
// No stream starts or stops abruptly: the first fadeFrames() output frames after a
// stream starts or resumes are ramped up from silence (raised cosine), and a stream
// that is heard when it is paused, stopped or freed is ramped down to silence over as
// many before it leaves the mix. A pause is heard at once, not behind the lead: the
// playback thread takes the stream back out of what the ring holds beyond the
// device's next pull (each stream's recent output is on record, so the others mixed
// into those frames stay as they were) and ramps it down there. What a pause took
// back the stream plays first when it resumes; a stop, a restart and a seek drop it.
// Where the ring holds too little beyond that pull, the fade-out is mixed after it
// from the stream, whose position moves on by its frames. The caller waits for the
// fade-out, and the removal is immediate instead when it is called on the playback
// thread itself, for a stream not mixed yet, or when the thread cannot get to the
// fade because the device stopped taking audio. A stream that ends by itself has its
// own natural end and is not faded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "platform/audio/output_device.h"
#include "platform/audio/ring_buffer.h"

namespace tonalift::audio {

class Channel;
enum class PlayState : int;

class PlaybackEngine {
 public:
  // Frames per mixed block. While a stream is heard the thread runs ahead of the
  // device by the lead (by default about 58 ms, plus the device's own buffer of 2048
  // frames, about 100 ms in all), which absorbs a DSP block that now and then takes longer than its own
  // duration; while none is, by the default lead only, so that a stream played then
  // is heard as soon as with the default lead, and a longer lead is built up behind
  // its first blocks.
  static constexpr long kBlockFrames = 512;
  static constexpr std::size_t kDefaultLeadFrames = 2560;
  static constexpr std::size_t kIdleLeadFrames = kDefaultLeadFrames;
  // For a device taking 1024 frames a pull: a block beyond them.
  static constexpr std::size_t kShortestLeadFrames = 1536;
  static constexpr std::size_t kLongestLeadFrames = 16384;
  // What the ring holds at most, and what each stream's recent output keeps.
  static constexpr std::size_t kRingFrames = kLongestLeadFrames + 2 * static_cast<std::size_t>(kBlockFrames);
  // A stream is mixed from this long after BASS_ChannelPlay, so that Play directly
  // followed by Pause (how a song is left ready at its start) plays nothing.
  static constexpr std::int64_t kStartGraceNs = 5'000'000;
  static std::int64_t nowNs();

  // Opens the engine's device, paused, pulling through `pull` with `context`; null
  // while it cannot be opened.
  using OutputOpener = std::function<std::unique_ptr<OpenOutput>(PullProc pull, void* context)>;

  PlaybackEngine(int rate, OutputOpener open);
  ~PlaybackEngine();  // stops the threads; call stopOutput() first

  int rate() const { return rate_; }
  // The lead while a stream is heard, in frames: rounded to whole blocks, at least
  // kShortestLeadFrames, at most kLongestLeadFrames.
  void setLead(std::size_t frames);
  // The least the playback thread mixes at a time once the device has taken audio, in
  // frames: rounded to whole blocks; 0 for whatever the device took.
  void setRun(std::size_t frames);
  // Starts the threads with `output`, just opened through the opener, as the open
  // device; the playback thread fills the ring to its lead, then starts it.
  void startOutput(std::unique_ptr<OpenOutput> output);
  // Ends the threads, then closes the device.
  void stopOutput();
  // Whether the device plays float streams, as its first opening found.
  bool playsFloat() const { return playsFloat_; }
  // The device was lost: nothing is mixed until reopenOutput() succeeds.
  bool outputLost() const { return state_.load() == OutputState::Lost; }
  // Opens a lost device again, on the calling thread; true when it is open now or
  // was not lost.
  bool reopenOutput();
  // Closes the open device, so that it opens anew (through the opener, with what it
  // then asks for) as soon as a stream is due; what the ring held is dropped.
  void restartOutput();

  // Device callback: copies from the ring, silence where it runs dry. Runs on the
  // device's audio thread.
  static void pull(void* engine, float* out, int frames);

  // Whether a device is open now (for tests of the idle device).
  bool outputOpen() const;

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
  // Output frames of `channel`'s content mixed and not yet played: still in the
  // ring, taken by the device's last pull, which the audio server still holds, or
  // taken back by a pause, to be played when it resumes. Any thread.
  std::uint64_t queuedFrames(const Channel& channel) const;
  // Whether an ending stream's last frame has left the ring.
  bool heardUpTo(std::uint64_t mark) const { return ring_.consumed() >= mark; }

 private:
  // The device's state. The playback thread moves Open on to Running once the ring
  // holds its lead, and Running on to Closing when the engine has been idle; the
  // device thread does the rest.
  enum class OutputState : int { Closed, Open, Running, Closing, Lost };

  void run();
  void runDevice();  // the device thread: opens, closes and watches the device
  // Under lock(), on the playback thread: whether nothing plays or is about to, and
  // the last audible frame has left the ring.
  bool idle() const;
  // Under lock(), on the playback thread: the earliest time at which a played stream
  // is to be mixed, or 0 when none waits; `due` tells whether one is due already.
  std::int64_t nextStart(std::int64_t now, bool& due) const;
  void wakePlayback() { wake_.release(); }
  void wakeDevice();
  // Under lock(): ends the device's use from this thread on; the device thread closes it.
  void requestClose();
  void mixBlock();  // runs on the playback thread
  // Ramps `frames` frames of the stream buffer from `s` on by the channel's envelope:
  // up while it fades in, down over a fade-out. Runs on the playback thread.
  void applyEnvelope(Channel& channel, float* s, long frames, bool fadingOut);
  // `frames` of the channel's content went to the output at output frame `at`.
  static void noteMixed(Channel& channel, std::uint64_t at, long frames);
  // Up to `frames` of `channel`'s content, going to the output from output frame
  // `outputAt` on: what a pause kept first, then what the stream makes. Fewer only
  // at its end. Runs on the playback thread.
  long pullContent(Channel& channel, float* out, long frames, std::uint64_t outputAt);
  // Fills the stream buffer with a block of `channel`: its content, ramped up after a
  // start, and the clicks of its count-in where they are due. Fewer frames, with
  // `ended` set, when the content ran out. Runs on the playback thread.
  long fillBlock(Channel& channel, bool& ended);
  // Takes every stream with a pending fade-out out of what the ring holds beyond the
  // device's next pull, ramped down there; false when the ring holds too little
  // beyond it, or the device moved on meanwhile. Runs on the playback thread.
  bool takeBackFading();
  // A fading stream was taken back from output frame `keptFrom` on: out of the mix,
  // in its new state, what was taken back kept for a pause. Runs on the playback thread.
  void finishTakeBack(Channel& channel, std::uint64_t keptFrom);
  // Under lock(): a fade-out of `channel` is asked for / is done or called off.
  void requestFadeOut(Channel& channel, PlayState after);
  void clearFadeOut(Channel& channel);
  // Waits until the fade-out of `channel` is no longer pending, the thread ended, or
  // the thread or the device has not moved on for too long. Without the playback lock.
  void awaitFadeOut(const Channel& channel);

  const int rate_;
  const OutputOpener open_;
  bool playsFloat_ = false;
  std::atomic<std::size_t> lead_{kDefaultLeadFrames};
  std::atomic<std::size_t> run_{0};
  std::atomic<std::size_t> pulled_{0};  // frames the device took at its last pull
  // The device's pull wakes the playback thread once it leaves the ring at most this
  // full: where the thread's next run is due.
  std::atomic<std::size_t> wakeAtFill_{SIZE_MAX};
  StereoRing ring_;
  std::recursive_mutex mix_;
  std::vector<Channel*> playing_;
  std::vector<float> mix_buffer_, stream_buffer_;
  std::vector<float> taken_back_;     // what the ring held beyond a cut, while it is mixed anew
  std::vector<float> fadeCurve_;      // raised-cosine gains of the fade-in's frames, rising
  std::vector<float> fadeOutCurve_;   // the same, falling
  std::atomic<int> fadesPending_{0};  // fade-outs asked for and not yet mixed
  std::mutex fadeMutex_;              // pairs with fadeDone_; never held for long
  std::condition_variable fadeDone_;  // a pending fade-out was mixed or called off
  std::thread::id threadId_;
  std::atomic<bool> running_{false};
  std::thread thread_;

  // Wakes the playback thread: each device pull, and each play, pause or stop.
  std::counting_semaphore<> wake_{0};
  std::uint64_t audibleEnd_ = 0;  // ring frame count after the last block a stream was mixed into
  std::int64_t idleSince_ = 0;    // nowNs() when the engine fell idle, 0 while it is not

  mutable std::mutex outputMutex_;  // guards output_; held for a pointer swap, an open or a start
  std::unique_ptr<OpenOutput> output_;
  std::atomic<OutputState> state_{OutputState::Closed};
  std::atomic<bool> countUnderruns_{false};  // the running device's pulls should find audio
  std::atomic<bool> openWanted_{false};      // the playback thread has a stream due and no device
  std::mutex deviceMutex_;                   // pairs with deviceWake_; never held for long
  std::condition_variable deviceWake_;
  std::thread deviceThread_;
};

}  // namespace tonalift::audio
