/*
 * Converts audio on demand: a caller asks pull() for output frames, and it calls the reader for
 * the source frames that takes. With equal rates the frames are channel-mapped straight into the
 * caller's buffer. Otherwise they go from native_ to mapped_ and through libsoxr, and input it did
 * not take waits for the next call. A short read marks the source's end, which holds until
 * reset().
 */
#include "platform/audio/format_adapter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/channel_mapping.h"

namespace tonalift::audio {

FormatAdapter::FormatAdapter(int inRate, int inChans, int outRate, int outChans, long maxFrames)
    : inRate_(inRate), inChans_(inChans), outRate_(outRate), outChans_(outChans), maxFrames_(maxFrames) {
  long inCapacity = maxFrames;
  if (inRate != outRate) {
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // Channels are mapped before resampling, so the resampler works on outChans channels.
    resampler_ = soxr_create(inRate, outRate, static_cast<unsigned>(outChans), &error, &io, &quality, nullptr);
    // For 4096 output frames from 44100 to 48000 Hz this gives ceil(3763.2) + 16 = 3780 source
    // frames. pull() caps its reads at this size, so the buffers never grow on the audio thread.
    inCapacity = static_cast<long>(std::ceil(static_cast<double>(maxFrames) * inRate / outRate)) + 16;
  }
  native_.resize(static_cast<size_t>(inCapacity) * static_cast<size_t>(inChans));
  mapped_.resize(static_cast<size_t>(inCapacity) * static_cast<size_t>(outChans));
}

FormatAdapter::~FormatAdapter() {
  if (resampler_) soxr_delete(resampler_);
}

void FormatAdapter::reset() {
  if (resampler_) soxr_clear(resampler_);
  mappedStart_ = mappedEnd_ = 0;
  sourceEnded_ = drained_ = false;
}

double FormatAdapter::bufferedSourceFrames() const {
  double pending = static_cast<double>(mappedEnd_ - mappedStart_);
  // soxr_delay() counts output frames: 480 of them at 44100 to 48000 Hz are 441 source frames.
  if (resampler_) pending += soxr_delay(resampler_) * inRate_ / outRate_;
  return pending;
}

// Runs on the audio thread.
long FormatAdapter::pull(float* out, long frames, Reader read, void* context) {
  frames = std::min(frames, maxFrames_);
  if (!resampler_) {
    long got = sourceEnded_ ? 0 : read(context, native_.data(), frames);
    if (got < frames) sourceEnded_ = drained_ = true;
    mapChannels(native_.data(), inChans_, out, outChans_, got);
    return got;
  }
  const long capacity = static_cast<long>(mapped_.size()) / outChans_;
  long produced = 0;
  while (produced < frames) {
    // Reading only once mapped_ is used up keeps leftover input from being overwritten.
    if (mappedStart_ == mappedEnd_ && !sourceEnded_) {
      long wanted = static_cast<long>(std::ceil(static_cast<double>(frames - produced) * inRate_ / outRate_));
      wanted = std::clamp(wanted, 1L, capacity);
      long got = read(context, native_.data(), wanted);
      if (got < wanted) sourceEnded_ = true;
      mapChannels(native_.data(), inChans_, mapped_.data(), outChans_, got);
      mappedStart_ = 0;
      mappedEnd_ = got;
    }
    size_t used = 0, done = 0;
    float* target = out + static_cast<size_t>(produced) * static_cast<size_t>(outChans_);
    if (mappedStart_ < mappedEnd_) {
      soxr_process(resampler_, mapped_.data() + static_cast<size_t>(mappedStart_) * outChans_,
                   static_cast<size_t>(mappedEnd_ - mappedStart_), &used, target,
                   static_cast<size_t>(frames - produced), &done);
      mappedStart_ += static_cast<long>(used);
    } else {
      // The source has ended: flush what the resampler still holds.
      soxr_process(resampler_, nullptr, 0, nullptr, target, static_cast<size_t>(frames - produced), &done);
      // One flush may not empty the resampler, so only a flush that yields nothing counts as
      // drained.
      if (done == 0) {
        drained_ = true;
        break;
      }
    }
    produced += static_cast<long>(done);
  }
  return produced;
}

}  // namespace tonalift::audio
