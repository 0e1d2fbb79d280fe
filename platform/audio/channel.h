// A channel of the layer: a stream that plays on the output or is decoded by its
// caller. Subclasses produce the audio; the base holds the format, the DSP chain,
// the volume and the play state.
//
// Locking: `data` guards the audio state (decoder, position, DSP chain). Take it
// after the playback lock, and before the data lock of any source the channel reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/audio/recent_output.h"

namespace tonalift::audio {

class FormatAdapter;

enum class PlayState : int { Stopped, Playing, Ending, Paused };

struct DspEntry {
  HDSP handle;
  DSPPROC* proc;
  void* user;
  int priority;
};

class Channel {
 public:
  Channel(DWORD freq, DWORD chans, DWORD flags, DWORD origres);
  virtual ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  DWORD handle = 0;
  const DWORD freq, chans, flags, origres;

  bool isDecode() const { return (flags & BASS_STREAM_DECODE) != 0; }
  bool isFloat() const { return (flags & BASS_SAMPLE_FLOAT) != 0; }
  DWORD bytesPerFrame() const { return chans * (isFloat() ? 4u : 2u); }

  std::recursive_mutex data;

  // --- under `data` ---
  // Produces up to `frames` frames of the channel's own content, interleaved
  // floats; fewer only at its end. Runs on the audio thread for playing streams.
  virtual long render(float* out, long frames) = 0;
  // Length and position in frames; a negative length means unknown.
  virtual std::int64_t lengthFrames() = 0;
  virtual std::int64_t positionFrames() = 0;
  virtual bool seekFrames(std::int64_t frame) = 0;
  virtual bool canSeek() const { return true; }
  // render() followed by the DSP chain: the block as a DSP procedure's caller sees it.
  // Marks the end when fewer frames came. Runs on the audio thread for playing streams.
  long produce(float* out, long frames);
  void runDsps(float* buffer, long frames);
  void addDsp(const DspEntry& entry);
  bool removeDsp(HDSP dsp);

  std::vector<DspEntry> dsps;  // highest priority first
  std::vector<double> detectedBeats;  // BPM detection's beats, seconds from the start
  std::unique_ptr<FormatAdapter> playbackAdapter;  // created on first play; used by the playback thread

  // --- under the playback lock ---
  // Output frames into the fade-in ramp since the stream last started to play: 0 when
  // nothing of it has been mixed yet, the ramp's length once it plays at full gain.
  // A fade-out walks it back down to 0.
  int envelope = 0;
  PlayState fadeOutTo = PlayState::Paused;  // the state a pending fade-out ends in
  // A count-in: `clicks` (interleaved stereo at the output rate) is mixed in place of
  // the content, which waits meanwhile. `clicksLeft` frames of it are still to come
  // before the next content frame; after `contentToClicks` more frames of content
  // (-1: never) it comes again, and from there after every `clicksEvery` (0: once).
  std::shared_ptr<const std::vector<float>> clicks;
  std::int64_t clicksLeft = 0;
  std::int64_t contentToClicks = -1;
  std::int64_t clicksEvery = 0;
  // What the stream gave the output lately, and what a pause took back from it.
  RecentOutput recent;

  // --- lock-free ---
  std::atomic<float> volume{1.0f};
  std::atomic<bool> endReached{false};   // the content ran out (decode: the end was read)
  // The content stopped early because its file could not be read (for a tempo stream
  // or a mixer: a source's file). Ends the channel like its end; a seek clears it.
  std::atomic<bool> readFailed{false};
  std::atomic<bool> tailPending{false};  // a mixer still holds this source's last frames
  std::atomic<PlayState> state{PlayState::Stopped};
  std::atomic<std::uint64_t> endMark{0};  // output frame count at which an ending stream is heard out
  std::atomic<std::int64_t> mixFrom{0};   // steady-clock nanoseconds before which a just-played stream is not mixed
  // Set under the playback lock when the stream is to be faded out and taken out of
  // the mix; cleared once that is done (or called off by a new play).
  std::atomic<bool> fadeOutPending{false};
  // Where the content went in the output: the output frame count after its last
  // mixed frame, and where that unbroken stretch of it (no count-in between) began.
  // Written by the playback thread.
  std::atomic<std::uint64_t> mixedEnd{0};
  std::atomic<std::uint64_t> mixedFrom{0};
  std::atomic<float> detectedBpm{0.0f};   // BPM detection result, 0 when none
  std::atomic<bool> bpmOwnsChannel{false};
  std::atomic<bool> freed{false};    // its handle was freed; readers holding it let go
  std::atomic<bool> inMixer{false};  // added to a mixer as a source
};

}  // namespace tonalift::audio
