// The time-stretch tests' own test signal and measurement: a synthetic vowel and the
// peak of its spectral envelope. Tones and frequency measurements come from
// tests/support.
#pragma once

#include <cstddef>
#include <vector>

#include "support/measure.h"
#include "support/signals.h"

namespace tonalift::test {

constexpr int kRate = 44100;

// A harmonic series on f0 (all harmonics below 8 kHz, equal strength) through a
// two-pole resonator at formantHz: a vowel-like sound whose spectral envelope
// peaks at formantHz.
std::vector<float> makeVowel(double f0, double formantHz, std::size_t frames);

// Peak of the spectral envelope traced by the harmonics of f0 (searched up to
// maxHz), interpolated over the strongest harmonic and its neighbours.
double envelopePeak(const std::vector<float>& signal, std::size_t start, std::size_t length, double f0,
                    double maxHz);

}  // namespace tonalift::test
