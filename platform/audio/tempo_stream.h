// A tempo stream: plays its source through SoundTouch with a tempo change in percent
// and a pitch change in semitones, both applied live. Length and position are the
// source's, in the source's sample format.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/audio/channel.h"

namespace soundtouch {
class SoundTouch;
}

namespace tonalift::audio {

class FileStream;

class TempoStream final : public Channel {
 public:
  TempoStream(std::shared_ptr<Channel> source, DWORD flags);
  ~TempoStream() override;

  long render(float* out, long frames) override;
  std::int64_t lengthFrames() override;
  std::int64_t positionFrames() override;
  bool seekFrames(std::int64_t frame) override;

  const std::shared_ptr<Channel>& source() const { return source_; }
  // Read and written from any thread; render() applies changes to SoundTouch.
  std::atomic<float> tempoPercent{0.0f};
  std::atomic<float> pitchSemitones{0.0f};

 private:
  void applySettings();
  void changePitch(float semitones);
  long pull(soundtouch::SoundTouch& stretcher, float* out, long frames);
  void feedFromSource();
  void remember(const float* frames, long count);
  void replayHistory(soundtouch::SoundTouch& stretcher, std::int64_t from, std::int64_t until);
  double heldSourceFrames(soundtouch::SoundTouch& stretcher) const;
  void crossfade(float* out, long frames);

  std::shared_ptr<Channel> source_;
  FileStream* fileSource_;  // the source as a file stream (it may loop), else null
  // The stretcher heard, and a spare that takes over at a pitch change.
  std::unique_ptr<soundtouch::SoundTouch> stretcher_, spare_;
  std::vector<float> input_;
  float appliedTempo_ = 0.0f, appliedPitch_ = 0.0f;
  bool sourceEnded_ = false, flushed_ = false;
  bool heard_ = false;  // output was rendered since the start or the last seek

  // The last source frames handed to the stretcher, so that the spare can be started
  // on them at a pitch change. historyEnd_ is the source frame after the newest.
  std::vector<float> history_;
  std::int64_t historyEnd_ = 0, historyFrames_ = 0;

  // The old stretcher's output that the new one's first frames fade in over.
  std::vector<float> fadeOut_;
  long fadeLength_ = 0, fadeDone_ = 0;
};

}  // namespace tonalift::audio
