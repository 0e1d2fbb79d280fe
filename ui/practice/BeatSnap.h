// Snapping a loop mark to the song's beats.
#pragma once

#include <cstdint>
#include <vector>

// The beat nearest to `ms` when it lies within half the beats' usual spacing (their
// median interval), else `ms` itself: a mark in a part without beats stays where it
// was put. `beats` ascending, in song milliseconds.
std::int64_t SnapToBeat(std::int64_t ms, const std::vector<std::int64_t>& beats);
