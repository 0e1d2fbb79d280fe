#include "engine/PreviewLoop.h"

HSTREAM OpenPreviewLoop(const QByteArray& image) {
  return BASS_StreamCreateFile(true, image.constData(), 0, QWORD(image.size()), BASS_SAMPLE_FLOAT | BASS_SAMPLE_LOOP);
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
