#include "platform/audio/mixer_stream.h"

#include <algorithm>
#include <mutex>

namespace tonalift::audio {
namespace {

// Runs on the playback thread when the mixer plays.
long readSource(void* context, float* buffer, long frames) {
  auto* source = static_cast<Channel*>(context);
  std::lock_guard lock(source->data);
  return source->produce(buffer, frames);
}

}  // namespace

MixerStream::MixerStream(DWORD freq, DWORD chans, DWORD flags)
    : Channel(freq, chans, flags, 0), block_(static_cast<size_t>(kBlockFrames) * chans) {
  sources_.reserve(8);
}

MixerStream::~MixerStream() {
  for (Source& source : sources_) source.channel->tailPending = false;
}

void MixerStream::addSource(std::shared_ptr<Channel> source) {
  Source entry;
  entry.adapter = std::make_unique<FormatAdapter>(static_cast<int>(source->freq), static_cast<int>(source->chans),
                                                  static_cast<int>(freq), static_cast<int>(chans), kBlockFrames);
  source->tailPending = true;
  entry.channel = std::move(source);
  sources_.push_back(std::move(entry));
}

bool MixerStream::hasSource(const Channel* source) {
  return std::any_of(sources_.begin(), sources_.end(), [&](const Source& s) { return s.channel.get() == source; });
}

// Runs on the audio thread when the mixer plays. Every block is as long as asked
// while a source still has audio; the block in which the last source ends is as
// long as that source's audio, so a decoded mix ends exactly with its sources.
// Afterwards a non-stop mixer delivers silence, another one ends.
long MixerStream::render(float* out, long frames) {
  if (readFailed) return 0;
  std::fill(out, out + static_cast<size_t>(frames) * chans, 0.0f);
  long longest = 0;
  bool anyLeft = false;
  for (long offset = 0; offset < frames;) {
    const long step = std::min(kBlockFrames, frames - offset);
    long stepLongest = 0;
    for (Source& source : sources_) {
      if (source.done) continue;
      if (source.channel->freed) {
        source.done = true;
        continue;
      }
      long got = source.adapter->pull(block_.data(), step, readSource, source.channel.get());
      // A source whose file failed ends the mix: what would follow is not the song.
      if (source.channel->readFailed) {
        readFailed = true;
        position_ += offset;
        return offset;
      }
      float* target = out + static_cast<size_t>(offset) * chans;
      for (long i = 0; i < got * static_cast<long>(chans); ++i) target[i] += block_[static_cast<size_t>(i)];
      stepLongest = std::max(stepLongest, got);
      if (got < step) {
        source.done = true;
        source.channel->tailPending = false;
      }
    }
    anyLeft = std::any_of(sources_.begin(), sources_.end(), [](const Source& s) { return !s.done; });
    if (stepLongest > 0) longest = offset + stepLongest;
    offset += step;
    if (!anyLeft) break;
  }
  long delivered;
  if (anyLeft) delivered = frames;
  else if (longest > 0) delivered = longest;
  else delivered = (flags & BASS_MIXER_NONSTOP) ? frames : 0;
  position_ += delivered;
  return delivered;
}

}  // namespace tonalift::audio
