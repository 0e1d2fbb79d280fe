#include "audio_fixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "platform/audio/audio_layer.h"

namespace audio_test {

Signal makeSignal(int rate, int channels, double seconds, const std::function<float(int, double)>& value) {
  Signal signal;
  signal.rate = rate;
  signal.channels = channels;
  const long frames = std::lrint(seconds * rate);
  signal.samples.resize(static_cast<size_t>(frames) * channels);
  for (long f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      signal.samples[static_cast<size_t>(f) * channels + c] = value(c, static_cast<double>(f) / rate);
  return signal;
}

Signal sine(double hz, double seconds, int channels, int rate, float amplitude) {
  return makeSignal(rate, channels, seconds, [&](int, double t) {
    return amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * t));
  });
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tonalift-audio-XXXXXX").string();
  path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void writeWav(const std::string& path, const Signal& signal, int subtype) {
  SF_INFO info{};
  info.samplerate = signal.rate;
  info.channels = signal.channels;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  sf_writef_float(file, signal.samples.data(), signal.frames());
  sf_close(file);
}

bool encodeMp3(const std::string& wav, const std::string& mp3, const std::string& options) {
  std::string command = "lame --quiet " + options + " '" + wav + "' '" + mp3 + "'";
  return std::system(command.c_str()) == 0;
}

std::vector<unsigned char> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The median period between rising zero crossings (placed between samples by linear
// interpolation), so that a short dropout in the recording shifts no pitch reading;
// gaps are checked on their own.
double frequencyOf(const std::vector<float>& mono, int rate) {
  std::vector<double> crossings;
  for (size_t i = 1; i < mono.size(); ++i) {
    if (mono[i - 1] < 0.0f && mono[i] >= 0.0f) {
      const double a = mono[i - 1], b = mono[i];
      crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
  }
  if (crossings.size() < 3) return 0.0;
  std::vector<double> periods;
  for (size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  return rate / periods[periods.size() / 2];
}

std::vector<float> channelOf(const std::vector<float>& frames, int channels, int channel) {
  std::vector<float> out;
  out.reserve(frames.size() / channels);
  for (size_t i = static_cast<size_t>(channel); i < frames.size(); i += static_cast<size_t>(channels))
    out.push_back(frames[i]);
  return out;
}

NoSoundLayer::NoSoundLayer() { EXPECT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)); }
NoSoundLayer::~NoSoundLayer() { BASS_Free(); }

}  // namespace audio_test
