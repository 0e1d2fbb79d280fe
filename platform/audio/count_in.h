// The clicks of a count-in, generated at the output rate.
#pragma once

#include <cstdint>
#include <vector>

namespace tonalift::audio {

// `beats` clicks `beatSeconds` apart as interleaved stereo at `rate`, exactly
// round(beats x beatSeconds x rate) frames long: each click a short decaying tone,
// the first of every bar of four higher and louder. Click k starts at frame
// round(k x beatSeconds x rate) with a rising zero crossing.
std::vector<float> countInClicks(int beats, double beatSeconds, int rate);

// Output frames in `seconds` at `rate`, -1 for a negative time.
std::int64_t outputFrames(double seconds, int rate);

}  // namespace tonalift::audio
