// Measurements of what a test heard or the program wrote. Each reads one channel (a
// mono vector; Channel() takes one out of interleaved frames) over the frames
// [first, first + count) at the given sample rate.
#pragma once

#include <cstddef>
#include <vector>

// Channel `channel` of interleaved frames of `channels` channels.
std::vector<float> Channel(const std::vector<float>& interleaved, int channels, int channel);

// How far `measuredHz` lies above `expectedHz`, in cents.
double Cents(double measuredHz, double expectedHz);

// The frequency of a sine from its rising zero crossings (placed between samples by
// linear interpolation), averaged over the span; 0 with fewer than two crossings.
double SineFrequency(const std::vector<float>& mono, std::size_t first, std::size_t count, int rate);
// The same over the stretches between gaps of silence (1 ms or more below -80 dB), as
// the server plays silence in a dropout: a dropout lowers no reading, while another
// tone in the frames still shows; 0 without two crossings in one stretch.
double SineFrequencyBetweenGaps(const std::vector<float>& mono, std::size_t first, std::size_t count, int rate);
// The same from the median period between crossings over the whole signal, so that a
// short dropout shifts no reading (gaps are checked on their own); 0 with fewer than three.
double MedianSineFrequency(const std::vector<float>& mono, int rate);

// The magnitude of the Hann-windowed DFT of the frames at `hz`.
double Magnitude(const std::vector<float>& mono, std::size_t first, std::size_t count, double hz, int rate);
// The frequency of the strongest component within [lowHz, highHz] (a Hann-windowed DFT
// scanned at a quarter bin, then refined to well under a cent): for tones with
// partials, chords and time-stretched sound, where zero crossings mislead.
double PeakFrequency(const std::vector<float>& mono, std::size_t first, std::size_t count, double lowHz,
                     double highHz, int rate);
// The amplitude of the `hz` component (Goertzel over the frames): about 0.5 for a
// sine of amplitude 0.5 that fills them.
double ToneAmplitude(const std::vector<float>& mono, std::size_t first, std::size_t count, double hz, int rate);

// The energy above `hz` over all energy of the Hann-windowed frames, in dB: how loud a
// burst of high frequencies (a click) is against a tone or chord below `hz`.
double HighShareDb(const std::vector<float>& mono, std::size_t first, std::size_t count, double hz, int rate);
// The largest step between neighbouring frames of [first, last).
float LargestStep(const std::vector<float>& mono, std::size_t first, std::size_t last);

// Root mean square and largest magnitude of the frames (up to the signal's end).
double Rms(const std::vector<float>& mono, std::size_t first, std::size_t count);
float PeakLevel(const std::vector<float>& mono, std::size_t first, std::size_t count);
