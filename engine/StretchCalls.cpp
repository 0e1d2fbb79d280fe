/*
 * Wraps the time-stretch calls in a uniform way and feeds the instances their input. An exception
 * from the library stops here and turns into a result code, so callers test for a negative value
 * and need no try blocks. On the input side, ReadStereoSide works piece by piece through a scratch
 * buffer, filled by ReadChannelFully, and pads what is missing with zeros.
 */
#include "engine/StretchCalls.h"

#include <QString>
#include <algorithm>

#include "engine/TL_AudioPlayer.h"

long GuardedDiracProcess(float* out, long frames, DiracInstance* instance) {
  // Runs on the playback thread.
  try {
    float* channels[1] = {out};
    return DiracProcess(channels, frames, instance);
  } catch (...) {
    return kDiracCallRaised;
  }
}

long GuardedDiracPrepare(DiracInstance* instance) {
  try {
    return DiracPrepare(instance);
  } catch (...) {
    return kDiracCallRaised;
  }
}

long GuardedDiracLeadInFrames(DiracInstance* instance) {
  try {
    // Held at 0 or above because PrepareSide converts the result to an unsigned QWORD, where a
    // negative count would turn into a huge one.
    return std::max(DiracLeadInFrames(instance), 0L);
  } catch (...) {
    return 0;
  }
}

long GuardedDiracPrepareWithLeadIn(DiracInstance* instance, long leadInFrames) {
  try {
    return DiracPrepareWithLeadIn(instance, leadInFrames);
  } catch (...) {
    return kDiracCallRaised;
  }
}

long GuardedDiracStudy(DiracInstance* instance, long leadInFrames, long frames) {
  try {
    return DiracStudy(instance, leadInFrames, frames);
  } catch (...) {
    return kDiracCallRaised;
  }
}

long GuardedDiracSetProperty(long selector, double value, DiracInstance* instance) {
  try {
    return DiracSetProperty(selector, value, instance);
  } catch (...) {
    return kDiracCallRaised;
  }
}

void GuardedDiracDestroy(DiracInstance*& instance) {
  if (instance == nullptr) return;
  try {
    DiracDestroy(instance);
  } catch (...) {
  }
  instance = nullptr;
}

DWORD ReadChannelFully(HSTREAM channel, void* buffer, DWORD bytes) {
  // Runs on the playback thread.
  DWORD done = 0;
  while (done < bytes) {
    const DWORD got = BASS_ChannelGetData(channel, static_cast<char*>(buffer) + done, bytes - done);
    // An error and an empty read both end the loop, and the bytes gathered before them still
    // count.
    if (got == DWORD(-1) || got == 0) break;
    done += got;
  }
  return done;
}

long ReadStereoSide(HSTREAM channel, int side, float* out, long frames, float* scratch, long scratchFrames) {
  // Runs on the playback thread.
  long done = 0;
  while (done < frames) {
    // With 40000 frames asked for and room for 16384, the pieces are 16384, 16384 and 7232.
    const long piece = std::min(frames - done, scratchFrames);
    // A stereo float frame takes 8 bytes: two samples of 4.
    const long got = long(ReadChannelFully(channel, scratch, DWORD(piece * 8)) / 8);
    for (long i = 0; i < got; ++i) out[done + i] = scratch[2 * i + side];
    done += got;
    if (got < piece) break;
  }
  std::fill(out + done, out + frames, 0.0f);
  return frames;
}

QString DiracPropertyErrorText(const char* name, long code) {
  return QString::fromUtf8("HQ Error für %1 ist ").arg(QLatin1String(name)) +
         TAudioPlayer::DiracErrorText(int(code));
}
