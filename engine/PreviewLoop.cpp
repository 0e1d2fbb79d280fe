#include "engine/PreviewLoop.h"

#include "engine/WavHeader.h"

namespace {
constexpr int kImageFrameBytes = 4;  // 16-bit stereo
// Kept between a fade and the loop's join, so that the join's crossfade lies on
// unfaded sound.
constexpr int kJoinMarginFrames = 128;
}  // namespace

HSTREAM OpenPreviewLoop(const QByteArray& image, int fadeInFrames, int fadeOutFrames) {
  const HSTREAM loop =
      BASS_StreamCreateFile(true, image.constData(), 0, QWORD(image.size()), BASS_SAMPLE_FLOAT | BASS_SAMPLE_LOOP);
  if (loop == 0) return 0;
  // A preview too short for the join wraps at the image's ends, as the flag has it.
  const std::int64_t frames = (image.size() - kWavHeaderBytes) / kImageFrameBytes;
  tonalift::audio::setLoop(loop, fadeInFrames + kJoinMarginFrames, frames - fadeOutFrames - kJoinMarginFrames);
  return loop;
}

bool PlayPreviewLoop(HSTREAM loop) { return BASS_ChannelPlay(loop, true); }

bool StopPreviewLoop(HSTREAM loop) {
  if (!BASS_ChannelStop(loop)) return false;
  BASS_ChannelSetPosition(loop, 0, BASS_POS_BYTE);
  return true;
}

void FreePreviewLoop(HSTREAM loop) {
  if (loop == 0) return;
  BASS_ChannelStop(loop);
  BASS_StreamFree(loop);
}
