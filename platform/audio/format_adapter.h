// Turns a source's frames (its own rate and channel count) into frames at a target
// rate and channel count: channel mapping, then libsoxr high-quality resampling
// when the rates differ. Used by the playback thread and by mixer streams.
#pragma once

#include <vector>

struct soxr;

namespace tonalift::audio {

class FormatAdapter {
 public:
  // Reads up to `frames` source frames into the buffer; returns the count, fewer at
  // the source's end.
  using Reader = long (*)(void* context, float* buffer, long frames);

  // `maxFrames`: the most output frames one pull() asks for.
  FormatAdapter(int inRate, int inChans, int outRate, int outChans, long maxFrames);
  ~FormatAdapter();
  FormatAdapter(const FormatAdapter&) = delete;
  FormatAdapter& operator=(const FormatAdapter&) = delete;

  // Fills `out` with up to `frames` (at most maxFrames) output frames; returns fewer
  // only once the source has ended and everything buffered has come out.
  // Runs on the audio thread: no allocation.
  long pull(float* out, long frames, Reader read, void* context);
  // Drops buffered audio, e.g. after a seek of the source.
  void reset();
  // Source frames taken in but not yet delivered.
  double bufferedSourceFrames() const;
  bool drained() const { return drained_; }

 private:
  int inRate_, inChans_, outRate_, outChans_;
  long maxFrames_;
  soxr* resampler_ = nullptr;
  std::vector<float> native_;  // source frames as read
  std::vector<float> mapped_;  // source frames in the output channel layout
  long mappedStart_ = 0, mappedEnd_ = 0;
  bool sourceEnded_ = false;
  bool drained_ = false;
};

}  // namespace tonalift::audio
