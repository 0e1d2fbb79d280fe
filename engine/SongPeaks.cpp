#include "engine/SongPeaks.h"

#include <algorithm>
#include <cmath>

void TSongPeaks::Start(int sampleRate, int channels, std::int64_t lengthFrames) {
  Clear();
  FChannels = std::max(channels, 1);
  FSpanRate = std::max<std::int64_t>(1, std::int64_t(sampleRate) * kSpanMs);
  FLengthFrames = std::max<std::int64_t>(lengthFrames, 0);
  FSpans.assign(FLengthFrames > 0 ? std::size_t(SpanOf(FLengthFrames - 1) + 1) : 0, 0.0f);
}

void TSongPeaks::Add(const float* interleaved, long frames) {
  for (long f = 0; f < frames; ++f, ++FFramesAdded) {
    const auto span = std::size_t(SpanOf(FFramesAdded));
    if (span >= FSpans.size()) break;
    float& peak = FSpans[span];
    for (int c = 0; c < FChannels; ++c) peak = std::max(peak, std::fabs(interleaved[f * FChannels + c]));
  }
}

float TSongPeaks::PeakBetween(std::int64_t fromMs, std::int64_t toMs) const {
  if (FSpans.empty()) return 0.0f;
  const auto last = std::int64_t(FSpans.size()) - 1;
  const std::int64_t first = std::clamp<std::int64_t>(fromMs / kSpanMs, 0, last);
  const std::int64_t end = std::clamp<std::int64_t>((toMs + kSpanMs - 1) / kSpanMs, first + 1, last + 1);
  return *std::max_element(FSpans.begin() + first, FSpans.begin() + end);
}
