/*
 * Keeps one peak per time span while a decode pass runs. Start sizes the outline, Add raises the
 * peaks in song order using FFramesAdded as its position, and PeakBetween reads them at any stage.
 */
#include "engine/SongPeaks.h"

#include <algorithm>
#include <cmath>

void TSongPeaks::Start(int sampleRate, int channels, std::int64_t lengthFrames) {
  Clear();
  FChannels = std::max(channels, 1);
  FSpanRate = std::max<std::int64_t>(1, std::int64_t(sampleRate) * kSpanMs);
  FLengthFrames = std::max<std::int64_t>(lengthFrames, 0);
  // At 44,100 Hz, 1000 frames end in span 999000 / 441000 = 2, so three spans are made.
  FSpans.assign(FLengthFrames > 0 ? std::size_t(SpanOf(FLengthFrames - 1) + 1) : 0, 0.0f);
}

// Span by span: each run of frames inside one span is scanned without working out
// its span again.
void TSongPeaks::Add(const float* interleaved, long frames) {
  const auto spans = std::int64_t(FSpans.size());
  for (long f = 0; f < frames;) {
    const std::int64_t span = SpanOf(FFramesAdded);
    // Never zero, because the next span starts after the current frame; the loop therefore always
    // advances.
    const long run = long(std::min<std::int64_t>(frames - f, FirstFrameOf(span + 1) - FFramesAdded));
    if (span < spans) {
      // Starts from the stored peak, since the previous block may have ended inside this span.
      float peak = FSpans[std::size_t(span)];
      const float* sample = interleaved + std::size_t(f) * FChannels;
      for (const float* end = sample + std::size_t(run) * FChannels; sample < end; ++sample)
        peak = std::max(peak, std::fabs(*sample));
      FSpans[std::size_t(span)] = peak;
    }
    f += run;
    FFramesAdded += run;
  }
}

float TSongPeaks::PeakBetween(std::int64_t fromMs, std::int64_t toMs) const {
  if (FSpans.empty()) return 0.0f;
  const auto last = std::int64_t(FSpans.size()) - 1;
  const std::int64_t first = std::clamp<std::int64_t>(fromMs / kSpanMs, 0, last);
  // The end rounds up: 15 to 30 ms gives first 1 and end 3, so spans 1 and 2 are searched.
  const std::int64_t end = std::clamp<std::int64_t>((toMs + kSpanMs - 1) / kSpanMs, first + 1, last + 1);
  return *std::max_element(FSpans.begin() + first, FSpans.begin() + end);
}
