// A mixer stream: sums its decode-channel sources, each brought to the mixer's rate
// (libsoxr, high quality) and channel layout (mono spread, more channels downmixed).
#pragma once

#include <memory>
#include <vector>

#include "platform/audio/channel.h"
#include "platform/audio/format_adapter.h"

namespace tonalift::audio {

class MixerStream final : public Channel {
 public:
  MixerStream(DWORD freq, DWORD chans, DWORD flags);
  ~MixerStream() override;

  long render(float* out, long frames) override;
  std::int64_t lengthFrames() override { return -1; }
  std::int64_t positionFrames() override { return position_; }
  bool seekFrames(std::int64_t) override { return false; }
  bool canSeek() const override { return false; }

  // Under `data`; called on the thread that adds the source.
  void addSource(std::shared_ptr<Channel> source);
  bool hasSource(const Channel* source);

 private:
  struct Source {
    std::shared_ptr<Channel> channel;
    std::unique_ptr<FormatAdapter> adapter;
    bool done = false;
  };
  static constexpr long kBlockFrames = 4096;

  std::vector<Source> sources_;
  std::vector<float> block_;
  std::int64_t position_ = 0;
};

}  // namespace tonalift::audio
