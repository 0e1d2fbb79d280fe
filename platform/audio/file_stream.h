// Streams on decoded files or memory blocks, and the silent stream.
#pragma once

#include <memory>

#include "platform/audio/channel.h"
#include "platform/audio/decoder.h"

namespace tonalift::audio {

class FileStream final : public Channel {
 public:
  FileStream(std::unique_ptr<Decoder> decoder, DWORD flags);

  long render(float* out, long frames) override;
  std::int64_t lengthFrames() override { return decoder_->lengthFrames(); }
  std::int64_t positionFrames() override { return position_; }
  bool seekFrames(std::int64_t frame) override;

 private:
  std::unique_ptr<Decoder> decoder_;
  std::int64_t position_ = 0;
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
