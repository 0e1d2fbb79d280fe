// Maps interleaved frames of one channel count onto another: mono spread to every
// output channel, more channels downmixed to stereo or mono.
#pragma once

namespace tonalift::audio {

// Converts `frames` frames of `inChans` channels at `in` into `outChans` channels at
// `out` (which must not overlap `in`). Audio-thread safe: no allocation.
void mapChannels(const float* in, int inChans, float* out, int outChans, long frames);

}  // namespace tonalift::audio
