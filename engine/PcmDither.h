// Float samples to signed 16-bit PCM with a triangular dither of at most 0.9 of one
// step, from one generator for the whole run: seeded once with a constant, never
// reseeded, so the sequence continues from one render or save to the next.
#pragma once

#include <cstdint>

// Converts n samples. Each sample gets d = (r1 - r2) / 36,409 (r1, r2 successive uniform
// numbers from [0, 1), d in single precision), then (x + d) x 32,768 rounded halves to
// even and clipped to -32,768 .. 32,767; NaN becomes silence.
// Not for the audio thread: the generator is shared by the UI and the save worker under a lock.
void DitherTo16(const float* in, std::int16_t* out, int n);
