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

  std::shared_ptr<Channel> source_;
  std::unique_ptr<soundtouch::SoundTouch> stretcher_;
  std::vector<float> input_;
  float appliedTempo_ = 0.0f, appliedPitch_ = 0.0f;
  bool sourceEnded_ = false, flushed_ = false;
};

}  // namespace tonalift::audio
