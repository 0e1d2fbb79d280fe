#include "engine/LoopRender.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/SongDecoder.h"
#include "engine/SongRenderer.h"

namespace {

constexpr int kLoopSongRate = TSongDecoder::kRate;
constexpr long kLoopBlockFrames = 8192;
// Song read before A, so that the stretcher starts A as it would play on into it.
constexpr std::int64_t kPreRollFrames = kLoopSongRate / 2;
// Song studied past what the crossfade takes from after B.
constexpr std::int64_t kTailFrames = kLoopSongRate / 10;

// Joins the pass's end to its head: the head's first frames fade in, with sine gains,
// while the continuation past B (`after`) fades out, with cosine gains.
void CrossfadeHead(std::vector<float>& pass, const float* after, long joinFrames) {
  for (long f = 0; f < joinFrames; ++f) {
    const double angle = std::numbers::pi / 2 * (double(f) + 0.5) / double(joinFrames);
    const float in = float(std::sin(angle)), out = float(std::cos(angle));
    for (int c = 0; c < 2; ++c) pass[2 * f + c] = pass[2 * f + c] * in + after[2 * f + c] * out;
  }
}

}  // namespace

TLoopRenderStatus RenderLoopBuffer(const QString& source, std::int64_t startFrame, std::int64_t endFrame,
                                   const TStretchSettings& settings, int threads, const std::atomic<bool>& cancel,
                                   TLoopBuffer& loop) {
  const double timeFactor = settings.TimeFactor;
  if (startFrame < 0 || endFrame <= startFrame || !(std::isfinite(timeFactor) && timeFactor > 0.0))
    return TLoopRenderStatus::Failed;
  const auto passFrames = long(std::llround(double(endFrame - startFrame) * timeFactor));
  const long joinFrames = std::min(kLoopJoinFrames, passFrames / 4);
  if (joinFrames < 1) return TLoopRenderStatus::Failed;

  const std::int64_t preRoll = std::min(startFrame, kPreRollFrames);
  const double openSeconds = double(startFrame - preRoll) / kLoopSongRate;
  TSongDecoder left, right;
  if (!left.Open(source, openSeconds) || !right.Open(source, openSeconds)) return TLoopRenderStatus::Failed;
  TStretchPair pair;
  bool refused = false;
  if (pair.Open(left.Handle(), right.Handle(), float(kLoopSongRate), settings, [&](const char*, long) { refused = true; },
                threads) != TStretchPair::OpenStatus::Ok ||
      refused)
    return TLoopRenderStatus::Failed;
  // The output starts at A; past the pass it runs on into the song after B.
  const long renderFrames = passFrames + joinFrames;
  const auto studyFrames = std::int64_t(std::ceil(double(renderFrames) / timeFactor)) + kTailFrames;
  if (StudySpan(pair, source, openSeconds, long(preRoll), studyFrames) != TStudyStatus::Ok)
    return TLoopRenderStatus::Failed;

  std::vector<float> rendered(std::size_t(2 * renderFrames));
  for (long done = 0; done < renderFrames;) {
    if (cancel.load(std::memory_order_relaxed)) return TLoopRenderStatus::Cancelled;
    const long frames = std::min(kLoopBlockFrames, renderFrames - done);
    const DWORD bytes = DWORD(frames) * 8;
    if (pair.Pull(rendered.data() + 2 * done, bytes) != bytes || pair.PullError() != 0 || left.ReadFailed() ||
        right.ReadFailed())
      return TLoopRenderStatus::Failed;
    done += frames;
  }

  loop.FirstHead.assign(rendered.begin(), rendered.begin() + 2 * joinFrames);
  const std::vector<float> after(rendered.begin() + 2 * passFrames, rendered.end());
  rendered.resize(std::size_t(2 * passFrames));
  CrossfadeHead(rendered, after.data(), joinFrames);
  loop.Pass = std::move(rendered);
  loop.StartFrame = startFrame;
  loop.EndFrame = endFrame;
  loop.TimeFactor = timeFactor;
  return TLoopRenderStatus::Done;
}
