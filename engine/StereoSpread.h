// How far a stereo song's two channels differ: the energy of the side signal
// (L - R) / 2 against that of the mid (L + R) / 2, summed over every block a decode
// pass hands it. A mono recording stored as stereo has no side at all, so there is no
// centre to tell apart from the rest.
#pragma once

#include "platform/audio/audio_layer.h"

class TStereoSpread {
 public:
  void Clear() { mid_ = side_ = 0.0; }
  void Add(const float* interleaved, long frames);
  // The two channels carry the same sound: the side 40 dB or more below the mid.
  bool ChannelsAlike() const { return side_ <= kAlikeEnergyRatio * mid_; }
  // A DSP procedure for a stereo decode channel, `user` this object; runs on the
  // thread that reads the channel.
  static void Dsp(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);

 private:
  static constexpr double kAlikeEnergyRatio = 1e-4;  // -40 dB
  double mid_ = 0.0, side_ = 0.0;
};
