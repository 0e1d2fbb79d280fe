/*
 * Sums mid and side energy over successive blocks until cleared.
 */
#include "engine/StereoSpread.h"

void TStereoSpread::Add(const float* interleaved, long frames) {
  for (long f = 0; f < frames; ++f) {
    const double left = interleaved[2 * f], right = interleaved[2 * f + 1];
    // The 0.25 is the squared half: 0.5 and 0.3 add 0.16 to mid and 0.01 to side.
    mid_ += 0.25 * (left + right) * (left + right);
    side_ += 0.25 * (left - right) * (left - right);
  }
}

void TStereoSpread::Dsp(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  // `length` is in bytes, 8 for each float stereo frame.
  static_cast<TStereoSpread*>(user)->Add(static_cast<const float*>(buffer), long(length / (2 * sizeof(float))));
}
