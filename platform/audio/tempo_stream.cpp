#include "platform/audio/tempo_stream.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tonalift::audio {
namespace {
constexpr long kFeedFrames = 1024;
}

TempoStream::TempoStream(std::shared_ptr<Channel> source, DWORD flags)
    : Channel(source->freq, source->chans, flags | (source->flags & BASS_SAMPLE_FLOAT), source->origres),
      source_(std::move(source)),
      stretcher_(std::make_unique<soundtouch::SoundTouch>()),
      input_(static_cast<size_t>(kFeedFrames) * chans) {
  stretcher_->setSampleRate(freq);
  stretcher_->setChannels(chans);
  stretcher_->setTempoChange(0.0);
  stretcher_->setPitchSemiTones(0.0);
}

TempoStream::~TempoStream() = default;

// Runs on the audio thread when the stream plays.
void TempoStream::applySettings() {
  float tempo = tempoPercent.load(), pitch = pitchSemitones.load();
  if (tempo != appliedTempo_) stretcher_->setTempoChange(tempo);
  if (pitch != appliedPitch_) stretcher_->setPitchSemiTones(pitch);
  appliedTempo_ = tempo;
  appliedPitch_ = pitch;
}

// Runs on the audio thread when the stream plays.
long TempoStream::render(float* out, long frames) {
  applySettings();
  long done = 0;
  while (done < frames) {
    done += static_cast<long>(stretcher_->receiveSamples(out + static_cast<size_t>(done) * chans,
                                                          static_cast<unsigned>(frames - done)));
    if (done == frames) break;
    if (sourceEnded_) {
      if (flushed_) break;
      stretcher_->flush();  // pushes the last buffered input out
      flushed_ = true;
      continue;
    }
    long got = 0;
    if (!source_->freed) {
      std::lock_guard lock(source_->data);
      got = source_->produce(input_.data(), kFeedFrames);
    }
    if (got < kFeedFrames) sourceEnded_ = true;
    if (got > 0) stretcher_->putSamples(input_.data(), static_cast<unsigned>(got));
  }
  return done;
}

std::int64_t TempoStream::lengthFrames() {
  std::lock_guard lock(source_->data);
  return source_->lengthFrames();
}

// The source position of what comes out next: what was read from the source less
// what SoundTouch still holds (its unprocessed input, and its output converted back
// into source frames).
std::int64_t TempoStream::positionFrames() {
  std::int64_t read, length;
  {
    std::lock_guard lock(source_->data);
    read = source_->positionFrames();
    length = source_->lengthFrames();
  }
  if (flushed_ && stretcher_->numSamples() == 0) return read;
  double ratio = stretcher_->getInputOutputSampleRatio();  // output frames per input frame
  double held = stretcher_->numUnprocessedSamples() + (ratio > 0 ? stretcher_->numSamples() / ratio : 0.0);
  std::int64_t position = read - static_cast<std::int64_t>(std::nearbyint(held));
  position = std::max<std::int64_t>(position, 0);
  return length >= 0 ? std::min(position, length) : position;
}

bool TempoStream::seekFrames(std::int64_t frame) {
  {
    std::lock_guard lock(source_->data);
    if (!source_->seekFrames(frame)) return false;
  }
  stretcher_->clear();
  sourceEnded_ = flushed_ = false;
  endReached = false;
  return true;
}

}  // namespace tonalift::audio
