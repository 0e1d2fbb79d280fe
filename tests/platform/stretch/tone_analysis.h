// Test signals with known answers and the measurements that check them: sines,
// chords, a synthetic vowel, and peak-frequency estimates accurate to a fraction of
// a cent.
#pragma once

#include <cstddef>
#include <vector>

namespace tonalift::test {

constexpr double kRate = 44100.0;

// Sum of sines of the given frequencies, each with the given amplitude.
std::vector<float> makeTones(const std::vector<double>& hz, double amplitude, std::size_t frames);

// A harmonic series on f0 (all harmonics below 8 kHz, equal strength) through a
// two-pole resonator at formantHz: a vowel-like sound whose spectral envelope
// peaks at formantHz.
std::vector<float> makeVowel(double f0, double formantHz, std::size_t frames);

// Frequency of the strongest component within [lowHz, highHz] of
// signal[start .. start+length), Hann-windowed, refined to well under a cent.
double peakFrequency(const std::vector<float>& signal, std::size_t start, std::size_t length, double lowHz,
                     double highHz);

// Magnitude of the Hann-windowed DFT of the segment at hz.
double magnitudeAt(const std::vector<float>& signal, std::size_t start, std::size_t length, double hz);

// Peak of the spectral envelope traced by the harmonics of f0 (searched up to
// maxHz), interpolated over the strongest harmonic and its neighbours.
double envelopePeak(const std::vector<float>& signal, std::size_t start, std::size_t length, double f0,
                    double maxHz);

// Pitch difference in cents.
double cents(double measuredHz, double expectedHz);

// Largest absolute sample value of signal[start .. start+length).
float peakLevel(const std::vector<float>& signal, std::size_t start, std::size_t length);

}  // namespace tonalift::test
