// Test signals made by code, with known answers for pitch, tempo, gaps and length.
// Samples are interleaved floats, the same on every channel.
#pragma once

#include <cstddef>
#include <functional>
#include <numbers>
#include <vector>

// A full turn in radians, for the signals and the measurements of them.
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The number of frames in `seconds` at `rate`, rounded.
std::size_t FramesOf(double seconds, int rate);

// Sines of the given frequencies, each of `amplitude`, summed.
std::vector<float> Tones(const std::vector<double>& hz, double amplitude, std::size_t frames, int rate,
                         int channels = 1);
// One sine.
std::vector<float> Sine(double hz, double seconds, int rate, int channels, float amplitude = 0.5f);
// A sine of amplitude 0.5 whose frequency at time t seconds is hz(t), its phase continuous.
std::vector<float> VaryingSine(const std::function<double(double)>& hz, double seconds, int rate, int channels);
// A tone of six harmonics of `hz` (amplitudes 0.3 / k).
std::vector<float> Harmonics(double hz, double seconds, int rate, int channels);
// A stereo song with a clear tempo: a kick on every beat, a snare on two and four, a
// hi-hat on the eighths and a quiet chord that changes every bar (fixed noise seed).
std::vector<float> Groove(double bpm, double seconds, int rate = 44100);
// A stereo click track: a 10 ms 1 kHz burst on every beat.
std::vector<float> ClickTrack(double bpm, double seconds, int rate = 44100);
// A stereo song for the voice reduction: a "voice" of kVoiceHz and a "bass" of
// kBassHz in the centre and a tone of kAsideHz hard left, each of amplitude kToneLevel.
constexpr double kVoiceHz = 880.0, kAsideHz = 330.0, kBassHz = 60.0;
constexpr float kToneLevel = 0.15f;
std::vector<float> VoiceSong(double seconds, int rate);
