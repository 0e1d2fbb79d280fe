// A loop inside a song: the stream joins the loop's end to its start without a gap
// or a step, every pass lasts exactly the loop, and a tempo stream fed from it keeps
// its rate over many passes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio_fixtures.h"
#include "platform/audio/audio_layer.h"

using namespace audio_test;

namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kLoopStart = kRate / 2 + 123;
constexpr std::int64_t kLoopEnd = 2 * kRate + 77;
constexpr std::int64_t kLoopFrames = kLoopEnd - kLoopStart;
constexpr long kClickAt = kRate;  // inside the loop

// Three tones that share no period with the loop, and a short click inside it.
Signal song() {
  return makeSignal(kRate, 2, 4.0, [](int channel, double t) {
    double v = 0.0;
    for (double hz : {233.1, 311.1, 415.3}) v += 0.15 * std::sin(2.0 * std::numbers::pi * hz * t + channel);
    const double sinceClick = t - double(kClickAt) / kRate;
    if (sinceClick >= 0 && sinceClick < 0.001) v += 0.5 * std::sin(std::numbers::pi * sinceClick / 0.001);
    return static_cast<float>(v);
  });
}

// Left channel of `frames` output frames of `handle`, read in blocks of `block`.
std::vector<float> readLeft(HSTREAM handle, long frames, long block) {
  std::vector<float> left, buffer(static_cast<size_t>(block) * 2);
  while (static_cast<long>(left.size()) < frames) {
    const DWORD got = BASS_ChannelGetData(handle, buffer.data(), static_cast<DWORD>(buffer.size() * 4));
    if (got == static_cast<DWORD>(-1) || got == 0) break;
    for (DWORD f = 0; f < got / 8; ++f) left.push_back(buffer[2 * f]);
  }
  left.resize(std::min<size_t>(left.size(), static_cast<size_t>(frames)));
  return left;
}

class Loop : public ::testing::Test {
 protected:
  void SetUp() override { writeWav(dir_.file("song.wav"), song(), SF_FORMAT_FLOAT); }
  HSTREAM open(DWORD flags = 0) {
    return BASS_StreamCreateFile(false, dir_.file("song.wav").c_str(), 0, 0,
                                 BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | flags);
  }
  NoSoundLayer layer_;
  TempDir dir_;
};

}  // namespace

TEST_F(Loop, PassesAreExactAndJoinWithoutAStep) {
  HSTREAM stream = open();
  ASSERT_TRUE(tonalift::audio::setLoop(stream, kLoopStart, kLoopEnd));
  const std::vector<float> out = readLeft(stream, long(kLoopEnd + 4 * kLoopFrames), 441);
  ASSERT_EQ(static_cast<std::int64_t>(out.size()), kLoopEnd + 4 * kLoopFrames);
  // From the first wrap on, the output repeats with the loop's length, to the sample.
  const long firstJoin = long(kLoopEnd) - 64;
  float largestDifference = 0.0f;
  for (long t = firstJoin; t + kLoopFrames < static_cast<long>(out.size()); ++t)
    largestDifference = std::max(largestDifference, std::fabs(out[size_t(t)] - out[size_t(t + kLoopFrames)]));
  EXPECT_EQ(largestDifference, 0.0f);
  // The join is no steeper than the song itself, and never silent.
  const float ownSlope = largestStep(out, 0, long(kClickAt) - 10);
  EXPECT_LE(largestStep(out, firstJoin - 200, firstJoin + 328), 1.5f * ownSlope);
  float quietest = 1.0f;
  for (long t = firstJoin - 200; t < firstJoin + 328; t += 88)
    quietest = std::min(quietest, *std::max_element(out.begin() + t, out.begin() + t + 88,
                                                    [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
  EXPECT_GT(std::fabs(quietest), 0.05f) << "a gap at the join";
  // The position stays inside the loop.
  const QWORD position = BASS_ChannelGetPosition(stream, BASS_POS_BYTE) / 8;
  EXPECT_GE(position, QWORD(kLoopStart - 64));
  EXPECT_LT(position, QWORD(kLoopEnd));
  BASS_StreamFree(stream);
}

TEST_F(Loop, RefusesRangesOutsideTheSongAndClears) {
  HSTREAM stream = open();
  EXPECT_FALSE(tonalift::audio::setLoop(stream, -5, kLoopEnd));
  EXPECT_FALSE(tonalift::audio::setLoop(stream, kLoopStart, 5 * kRate));
  EXPECT_FALSE(tonalift::audio::setLoop(stream, kLoopStart, kLoopStart + 100));  // shorter than the join
  ASSERT_TRUE(tonalift::audio::setLoop(stream, kLoopStart, kLoopEnd));
  ASSERT_TRUE(tonalift::audio::setLoop(stream, 0, 0));
  EXPECT_EQ(static_cast<std::int64_t>(readLeft(stream, 10 * kRate, 4096).size()), 4 * kRate) << "plays to the end";
  BASS_StreamFree(stream);
}

TEST_F(Loop, TempoStreamKeepsItsRateOverFiftyPasses) {
  HSTREAM tempo = BASS_FX_TempoCreate(open(), BASS_FX_FREESOURCE | BASS_STREAM_DECODE);
  ASSERT_NE(tempo, 0u);
  ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, 12.5f));
  ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_PITCH, 3.0f));
  ASSERT_TRUE(tonalift::audio::setLoop(tempo, kLoopStart, kLoopEnd));
  const double pass = double(kLoopFrames) / 1.125;
  const std::vector<float> out = readLeft(tempo, long(double(kLoopEnd) / 1.125 + 51 * pass), 512);
  // The click inside the loop marks every pass.
  std::vector<double> clicks;
  for (long t = 1; t + 1 < static_cast<long>(out.size()); ++t) {
    const double expected = clicks.empty() ? double(kClickAt) / 1.125 : clicks.back() + pass;
    if (std::fabs(double(t) - expected) > 0.2 * pass) continue;
    const auto from = out.begin() + t, to = out.begin() + std::min<long>(t + long(0.4 * pass), long(out.size()));
    clicks.push_back(double(std::max_element(from, to) - out.begin()));
    t += long(0.8 * pass);
  }
  ASSERT_GE(clicks.size(), 51u);
  // Every pass lasts the loop over the tempo: each click is where the passes before it
  // put it, within the placement of SoundTouch's overlapping segments (its seek window,
  // up to 15 ms either way), so fifty passes have not drifted beyond that. The source
  // side of each pass is exact to the sample (above).
  for (size_t k = 0; k < clicks.size(); ++k)
    EXPECT_LT(std::fabs(clicks[k] - clicks[0] - double(k) * pass), 0.015 * kRate) << "pass " << k;
  // No step at any join.
  const float ownSlope = largestStep(out, 0, long(double(kClickAt) / 1.125) - 100);
  for (size_t k = 0; k + 1 < clicks.size(); ++k) {
    const long join = long(clicks[k] + (double(kLoopEnd - kClickAt)) / 1.125);
    EXPECT_LE(largestStep(out, join - 2000, join + 2000), 1.5f * ownSlope) << "pass " << k;
  }
  BASS_StreamFree(tempo);
}
