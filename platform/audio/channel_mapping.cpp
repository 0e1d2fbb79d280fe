#include "platform/audio/channel_mapping.h"

#include <algorithm>
#include <cstring>

namespace tonalift::audio {
namespace {

constexpr float kHalfPower = 0.70710678f;

// Weights of input channel `c` of `chans` on the left and right output. WAV order:
// L R C LFE (rear/side pairs after that); the centre goes to both sides at -3 dB,
// LFE is left out, the remaining channels alternate left and right.
void stereoWeights(int c, int chans, float& left, float& right) {
  left = right = 0.0f;
  if (chans >= 3 && c == 2) {
    left = right = kHalfPower;
  } else if (chans >= 6 && c == 3) {
    return;
  } else if (c < 2) {
    (c == 0 ? left : right) = 1.0f;
  } else {
    int index = chans >= 6 ? c - 4 : c - 3;  // position among the surround channels
    (index % 2 == 0 ? left : right) = kHalfPower;
  }
}

}  // namespace

// Runs on the audio thread.
void mapChannels(const float* in, int inChans, float* out, int outChans, long frames) {
  if (inChans == outChans) {
    std::memcpy(out, in, sizeof(float) * static_cast<size_t>(frames) * static_cast<size_t>(inChans));
    return;
  }
  if (inChans == 1) {
    for (long f = 0; f < frames; ++f)
      for (int o = 0; o < outChans; ++o) out[f * outChans + o] = in[f];
    return;
  }
  if (outChans == 1) {
    const float scale = 1.0f / static_cast<float>(inChans);
    for (long f = 0; f < frames; ++f) {
      float sum = 0.0f;
      for (int c = 0; c < inChans; ++c) sum += in[f * inChans + c];
      out[f] = sum * scale;
    }
    return;
  }
  if (outChans == 2) {
    float wl[64], wr[64];
    float totalL = 0.0f, totalR = 0.0f;
    const int chans = std::min(inChans, 64);
    for (int c = 0; c < chans; ++c) {
      stereoWeights(c, inChans, wl[c], wr[c]);
      totalL += wl[c];
      totalR += wr[c];
    }
    // Normalised so that a downmix never clips where its inputs did not.
    const float normL = totalL > 0 ? 1.0f / totalL : 0.0f, normR = totalR > 0 ? 1.0f / totalR : 0.0f;
    for (long f = 0; f < frames; ++f) {
      float l = 0.0f, r = 0.0f;
      for (int c = 0; c < chans; ++c) {
        l += wl[c] * in[f * inChans + c];
        r += wr[c] * in[f * inChans + c];
      }
      out[f * 2] = l * normL;
      out[f * 2 + 1] = r * normR;
    }
    return;
  }
  // Other layouts: channel by channel, silence where the input has none.
  for (long f = 0; f < frames; ++f)
    for (int o = 0; o < outChans; ++o) out[f * outChans + o] = o < inChans ? in[f * inChans + o] : 0.0f;
}

}  // namespace tonalift::audio
