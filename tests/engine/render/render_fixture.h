// What the save tests saved, decoded and measured; the songs come from tests/support.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <vector>

#include "engine/SongRenderer.h"
#include "support/measure.h"
#include "support/signals.h"
#include "support/sound_files.h"

// 440 Hz three semitones up: what the render tests' +3 transpositions must give.
constexpr double kC5 = 523.2511306;

namespace render_test {

// A saved file decoded by the program's own decoder: 44,100 Hz stereo float frames.
struct Decoded {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved
  std::size_t frames() const { return channels ? samples.size() / std::size_t(channels) : 0; }
};
Decoded Decode(const QString& path);

// The frequency of a saved sine on the left channel, between its first and its last
// half second.
double SavedSineFrequency(const Decoded& audio);

// A render's output kept in memory, interleaved stereo.
class MemorySink : public TAudioSink {
 public:
  bool Write(const float* interleaved, long frames) override {
    samples.insert(samples.end(), interleaved, interleaved + 2 * frames);
    return true;
  }
  std::vector<float> samples;
};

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
