/*
 * Adapts the shared test support, which works on plain vectors and Qt strings, to Signal and
 * std::string, and adds a self-deleting folder, a decode loop and measurements of recorded sound.
 * The span and gap measurements expect interleaved stereo, where frame f sits at indexes 2f and 2f
 * + 1.
 */
#include "audio_fixtures.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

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
  return Signal{rate, channels, Sine(hz, seconds, rate, channels, amplitude)};
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tonalift-audio-XXXXXX").string();
  // mkdtemp fills in the X's in place, so the pattern must be writable; on failure the path stays
  // empty and the destructor removes nothing.
  path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void writeWav(const std::string& path, const Signal& signal, int subtype) {
  // ASSERT_TRUE returns from this function only: the test is marked as failed, but its body goes
  // on.
  ASSERT_TRUE(WriteWav(QString::fromStdString(path), signal.samples, signal.rate, signal.channels, subtype)) << path;
}

bool encodeMp3(const std::string& wav, const std::string& mp3, const std::string& options) {
  return EncodeMp3(QString::fromStdString(wav), QString::fromStdString(mp3),
                   QString::fromStdString(options).split(' ', Qt::SkipEmptyParts));
}

float largestStep(const std::vector<float>& x, long from, long to) {
  // Clamped first, since a negative bound would become a huge index as size_t.
  return LargestStep(x, static_cast<size_t>(std::max(0L, from)), static_cast<size_t>(std::max(0L, to)));
}

std::vector<float> decodeAll(DWORD stream, DWORD chans, long limitFrames) {
  std::vector<float> out;
  std::vector<float> block(4096 * chans);
  // The limit is checked between blocks, so the last one can overshoot; the surplus is cut off
  // below, but the stream's position has already moved past it.
  while (static_cast<long>(out.size() / chans) < limitFrames) {
    DWORD got = BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size() * sizeof(float)));
    if (got == static_cast<DWORD>(-1)) break;
    out.insert(out.end(), block.begin(), block.begin() + got / sizeof(float));
  }
  if (static_cast<long>(out.size() / chans) > limitFrames) out.resize(static_cast<size_t>(limitFrames) * chans);
  return out;
}

std::vector<unsigned char> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::pair<long, long> audibleSpan(const std::vector<float>& frames, float threshold) {
  long first = -1, last = -1;
  for (long f = 0; f < static_cast<long>(frames.size() / 2); ++f) {
    if (std::fabs(frames[2 * f]) > threshold || std::fabs(frames[2 * f + 1]) > threshold) {
      if (first < 0) first = f;
      last = f;
    }
  }
  // One past the last loud frame, so the pair can serve as begin and end of longestGap.
  return first < 0 ? std::pair<long, long>{0, 0} : std::pair<long, long>{first, last + 1};
}

long longestGap(const std::vector<float>& frames, long begin, long end, float threshold) {
  constexpr long kWindow = 220;  // 5 ms
  long longest = 0, run = 0;
  for (long f = begin; f < end; f += kWindow) {
    float peak = 0.0f;
    for (long i = f; i < std::min(end, f + kWindow); ++i) peak = std::max(peak, std::fabs(frames[2 * i]));
    // One loud left sample resets the run, so gaps come in steps of 220 frames: 4410 silent frames
    // measure 4180 or 4400, depending on where the windows fall.
    run = peak < threshold ? run + kWindow : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

NoSoundLayer::NoSoundLayer() { EXPECT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)); }
NoSoundLayer::~NoSoundLayer() { BASS_Free(); }

}  // namespace audio_test
