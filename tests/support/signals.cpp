/*
 * Computes test signals frame by frame, mostly in mono and then copied to the channels by
 * OnChannels; VoiceSong interleaves its own because its two sides differ. Groove seeds its noise
 * with a constant, so equal arguments give equal samples.
 */
#include "support/signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

// `mono` copied onto every channel.
std::vector<float> OnChannels(const std::vector<float>& mono, int channels) {
  if (channels == 1) return mono;
  std::vector<float> out(mono.size() * std::size_t(channels));
  for (std::size_t i = 0; i < mono.size(); ++i)
    std::fill_n(out.begin() + std::ptrdiff_t(i * std::size_t(channels)), channels, mono[i]);
  return out;
}

}  // namespace

// Rounds, because a product can fall just below a whole number: 0.29 * 100 comes out as
// 28.999999999999996 and still gives 29.
std::size_t FramesOf(double seconds, int rate) { return std::size_t(std::llrint(seconds * rate)); }

std::vector<float> Tones(const std::vector<double>& hz, double amplitude, std::size_t frames, int rate,
                         int channels) {
  std::vector<float> mono(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    double v = 0.0;
    for (double f : hz) v += amplitude * std::sin(kTwoPi * f * double(i) / rate);
    mono[i] = float(v);
  }
  return OnChannels(mono, channels);
}

std::vector<float> Sine(double hz, double seconds, int rate, int channels, float amplitude) {
  return Tones({hz}, amplitude, FramesOf(seconds, rate), rate, channels);
}

std::vector<float> VaryingSine(const std::function<double(double)>& hz, double seconds, int rate, int channels) {
  std::vector<float> mono(FramesOf(seconds, rate));
  double phase = 0.0;
  for (std::size_t i = 0; i < mono.size(); ++i) {
    mono[i] = float(0.5 * std::sin(phase));
    // Adding up the phase keeps the wave continuous while the frequency changes; computing it from
    // the time and the current frequency would make it jump. The wrap keeps the phase small and so
    // precise in long signals.
    phase = std::fmod(phase + kTwoPi * hz(double(i) / rate) / rate, kTwoPi);
  }
  return OnChannels(mono, channels);
}

std::vector<float> Harmonics(double hz, double seconds, int rate, int channels) {
  std::vector<float> mono(FramesOf(seconds, rate));
  for (std::size_t i = 0; i < mono.size(); ++i) {
    double v = 0;
    // The partials' amplitudes add up to 0.3 * 2.45 = 0.735, so the sum stays within full scale.
    for (int k = 1; k <= 6; ++k) v += 0.3 / k * std::sin(kTwoPi * k * hz * double(i) / rate);
    mono[i] = float(v);
  }
  return OnChannels(mono, channels);
}

std::vector<float> Groove(double bpm, double seconds, int rate) {
  std::vector<float> mono(std::size_t(seconds * rate));
  std::mt19937 noise(7);
  std::uniform_real_distribution<float> white(-1.0f, 1.0f);
  const double beat = 60.0 / bpm;
  const double chords[][3] = {{261.63, 329.63, 392.0}, {220.0, 261.63, 329.63}};
  for (std::size_t i = 0; i < mono.size(); ++i) {
    const double t = double(i) / rate;
    const double inBeat = std::fmod(t, beat);
    // At 120 bpm, t = 1.3 s falls in beat 2, 0.3 s into it and 0.05 s into its eighth. Odd beats
    // get the extra noise burst, and the chord changes every four beats.
    const int beatNo = int(t / beat);
    const double inEighth = std::fmod(t, beat / 2);
    double v = 0.8 * std::exp(-inBeat * 30) * std::sin(kTwoPi * 55 * inBeat);
    if (beatNo % 2 == 1) v += 0.4 * std::exp(-inBeat * 25) * white(noise);
    v += 0.15 * std::exp(-inEighth * 120) * white(noise);
    for (double f : chords[(beatNo / 4) % 2]) v += 0.05 * std::sin(kTwoPi * f * t);
    // The layers' amplitudes add up to 1.5, so their sum can pass full scale.
    mono[i] = float(std::clamp(v, -1.0, 1.0));
  }
  return OnChannels(mono, 2);
}

std::vector<float> ClickTrack(double bpm, double seconds, int rate) {
  std::vector<float> mono(FramesOf(seconds, rate), 0.0f);
  const std::size_t burst = std::size_t(rate / 100);
  const double beat = 60.0 / bpm * rate;
  // `start` stays fractional and is rounded for each click, so no error builds up: at 130 bpm and
  // 44100 Hz the clicks begin at 0, 20354 and 40708.
  for (double start = 0.0; start < double(mono.size()); start += beat) {
    const std::size_t first = std::size_t(std::lrint(start));
    for (std::size_t i = 0; i < burst && first + i < mono.size(); ++i)
      mono[first + i] = float(0.8 * std::sin(kTwoPi * 1000.0 * double(i) / rate) * (1.0 - double(i) / double(burst)));
  }
  return OnChannels(mono, 2);
}

std::vector<float> VoiceSong(double seconds, int rate) {
  const std::size_t frames = FramesOf(seconds, rate);
  std::vector<float> song(2 * frames);
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = double(f) / rate;
    const auto tone = [t](double hz) { return kToneLevel * float(std::sin(kTwoPi * hz * t)); };
    const float centre = tone(kVoiceHz) + tone(kBassHz);
    // This tone is on the left only, so left minus right leaves it alone while the voice and bass
    // cancel.
    song[2 * f] = centre + tone(kAsideHz);
    song[2 * f + 1] = centre;
  }
  return song;
}
