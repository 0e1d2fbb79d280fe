// Songs made by code for the save tests, and measurements of what was saved.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <vector>

#include "support/sine.h"

namespace render_test {

// Kick on every beat, a hi-hat on the eighths and a quiet chord: a song with a clear tempo.
std::vector<float> Groove(double bpm, double seconds, int rate = 44100);
// Writes 16-bit PCM WAV; returns the path.
QString WriteWav(const QString& path, const std::vector<float>& samples, int rate, int channels);
// Encodes a WAV with the lame tool (with its gapless tag); returns the path, empty on failure.
QString EncodeMp3(const QString& wav, const QString& mp3);

// A saved file decoded by the program's own decoder: 44,100 Hz stereo float frames.
struct Decoded {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved
  std::size_t frames() const { return channels ? samples.size() / std::size_t(channels) : 0; }
};
Decoded Decode(const QString& path);

// The sine's frequency on the left channel from interpolated rising zero crossings.
double SineFrequency(const Decoded& audio, std::size_t firstFrame, std::size_t lastFrame);
double Cents(double measured, double expected);

QByteArray FileBytes(const QString& path);
// The names in a folder (without . and ..).
QStringList FolderEntries(const QString& folder);

// Starts the audio layer on its "no sound" device for the whole test program.
class LayerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace render_test
