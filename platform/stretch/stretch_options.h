// How the lambda and quality values of the time-stretch layer map onto Rubber Band
// options. Private to the layer.
#pragma once

#include <optional>

namespace tonalift::stretch {

// Rubber Band option flags (RubberBandStretcher::Options) for a lambda and quality,
// or nothing when either value is unknown; in real-time or in offline (study, then
// process) mode, with the same engine and options otherwise.
std::optional<int> optionsFor(long lambda, long quality, bool offline = false);

}  // namespace tonalift::stretch
