// The loudness outline of a song for its waveform overview: the largest absolute
// sample of every span of kSpanMs over all channels. Filled in order, block by
// block, by whatever pass decodes the song; readable while it fills.
#pragma once

#include <cstdint>
#include <vector>

class TSongPeaks {
 public:
  static constexpr std::int64_t kSpanMs = 10;

  // Empties the outline and sizes it for a song of `lengthFrames` at `sampleRate`.
  void Start(int sampleRate, int channels, std::int64_t lengthFrames);
  void Clear() { *this = TSongPeaks(); }
  // Adds the next `frames` interleaved frames.
  void Add(const float* interleaved, long frames);

  int Channels() const { return FChannels; }
  // Frames added since Start (frames past the song's length count, and show nowhere),
  // and whether they cover the whole song.
  std::int64_t FramesAdded() const { return FFramesAdded; }
  bool Complete() const { return FLengthFrames > 0 && FFramesAdded >= FLengthFrames; }
  // The largest peak of the spans between two song milliseconds (at least the span
  // holding `fromMs`); 0 where nothing was added yet.
  float PeakBetween(std::int64_t fromMs, std::int64_t toMs) const;

 private:
  // The span a frame lies in, by time, so that spans stay on the millisecond grid at
  // every rate.
  std::int64_t SpanOf(std::int64_t frame) const { return frame * 1000 / FSpanRate; }
  std::int64_t FirstFrameOf(std::int64_t span) const { return (span * FSpanRate + 999) / 1000; }
  int FChannels = 0;
  std::int64_t FSpanRate = 1;  // sample rate x kSpanMs
  std::int64_t FLengthFrames = 0;
  std::int64_t FFramesAdded = 0;
  std::vector<float> FSpans;
};
