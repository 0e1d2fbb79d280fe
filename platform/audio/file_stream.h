// Streams on decoded files or memory blocks, and the silent stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/channel.h"
#include "platform/audio/decoder.h"

namespace tonalift::audio {

class FileStream final : public Channel {
 public:
  FileStream(std::unique_ptr<Decoder> decoder, DWORD flags);

  long render(float* out, long frames) override;
  std::int64_t lengthFrames() override { return decoder_->lengthFrames(); }
  std::int64_t positionFrames() override { return position_ - joinLeft_; }
  bool seekFrames(std::int64_t frame) override;

  // Plays from `startFrame` to `endFrame` and on from `startFrame` again, endlessly:
  // the frames around the end are crossfaded with those around the start, so that
  // whoever reads the stream (a tempo stream, a time-stretcher) gets one continuous
  // signal and every pass lasts exactly endFrame - startFrame frames. The loop takes
  // hold when the position reaches it from before its end. An empty range clears it;
  // false for a range too short or outside the song.
  bool setLoop(std::int64_t startFrame, std::int64_t endFrame);
  // The position `frames` frames before the next one, counted back across the last
  // wrap of the loop: where audio read that long ago came from.
  std::int64_t positionBefore(std::int64_t frames) const;
  // How often the loop has wrapped, since the stream was created. Any thread.
  std::int64_t passes() const { return passes_.load(); }

 private:
  long read(float* out, long frames);
  void prepareJoin();

  std::unique_ptr<Decoder> decoder_;
  std::int64_t position_ = 0;
  std::int64_t loopStart_ = -1, loopEnd_ = -1;  // no loop while loopEnd_ < 0
  bool wrapped_ = false;                        // the loop wrapped since the last seek
  // The crossfaded frames of the next wrap, and how many of them are still to come.
  std::vector<float> tail_, head_, join_;
  long joinLeft_ = 0;
  std::atomic<std::int64_t> passes_{0};
};

// Endless silence; what a stream without a sample procedure plays.
class SilentStream final : public Channel {
 public:
  SilentStream(DWORD freq, DWORD chans, DWORD flags) : Channel(freq, chans, flags, 0) {}

  long render(float* out, long frames) override;
  std::int64_t lengthFrames() override { return -1; }
  std::int64_t positionFrames() override { return position_; }
  bool seekFrames(std::int64_t frame) override;

 private:
  std::int64_t position_ = 0;
};

}  // namespace tonalift::audio
