// A key or tempo change on a playing tempo stream joins the old sound to the new
// without a step: SoundTouch reorders its rate and tempo stages when the pitch
// crosses unity, which alone makes a loud click, so the stream crossfades there.
// Measured offline on the stream's output around each change.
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
constexpr long kBlock = 441;           // 10 ms, as the playback thread mixes
constexpr long kChangeAt = kRate;      // output frame of the change
// SoundTouch delays its output by up to about 100 ms: a jump is heard that late.
constexpr long kBefore = kRate / 50, kAfter = kRate / 5;

// An A minor triad, the same in both channels.
Signal triad(double seconds) {
  return Signal{kRate, 2, Tones({220.0, 261.63, 329.63}, 0.2, FramesOf(seconds, kRate), kRate, 2)};
}

// The left channel of the stream's output: `kChangeAt` frames at the first setting,
// then as much again after the change, in playback-sized blocks.
std::vector<float> renderAcrossChange(const std::string& wav, float fromSemitones, float toSemitones,
                                      float fromTempo, float toTempo) {
  HSTREAM source = BASS_StreamCreateFile(false, wav.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  HSTREAM tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE | BASS_STREAM_DECODE);
  EXPECT_NE(tempo, 0u);
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_PITCH, fromSemitones);
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, fromTempo);
  std::vector<float> left;
  std::vector<float> block(static_cast<size_t>(kBlock) * 2);
  while (static_cast<long>(left.size()) < 2 * kChangeAt) {
    if (static_cast<long>(left.size()) == kChangeAt) {
      BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_PITCH, toSemitones);
      BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, toTempo);
    }
    const DWORD got = BASS_ChannelGetData(tempo, block.data(), static_cast<DWORD>(block.size() * 4));
    if (got == static_cast<DWORD>(-1) || got == 0) break;
    for (DWORD f = 0; f < got / 8; ++f) left.push_back(block[2 * f]);
  }
  BASS_StreamFree(tempo);
  return left;
}

struct Change {
  float fromSemitones, toSemitones, fromTempo, toTempo;
};

class TempoChange : public ::testing::TestWithParam<Change> {};

}  // namespace

TEST_P(TempoChange, JoinsWithoutAStepOrABurst) {
  NoSoundLayer layer;
  TempDir dir;
  writeWav(dir.file("triad.wav"), triad(4.0), SF_FORMAT_FLOAT);
  const Change c = GetParam();
  const std::vector<float> out = renderAcrossChange(dir.file("triad.wav"), c.fromSemitones, c.toSemitones,
                                                    c.fromTempo, c.toTempo);
  ASSERT_GE(static_cast<long>(out.size()), 2 * kChangeAt);
  // The signal's own slope: the steeper of the two settings' steady stretches.
  const float ownSlope = std::max(largestStep(out, kChangeAt / 2, kChangeAt - kBefore),
                                  largestStep(out, kChangeAt + kAfter, 2 * kChangeAt));
  const float atChange = largestStep(out, kChangeAt - kBefore, kChangeAt + kAfter);
  EXPECT_LE(atChange, 1.5f * ownSlope) << "step at the change " << atChange << ", own slope " << ownSlope;
  for (long at = kChangeAt - kBefore; at < kChangeAt + kAfter; at += 1024)
    EXPECT_LE(HighShareDb(out, std::size_t(at), 2048, 2500.0, kRate), -60.0) << "high frequencies " << at - kChangeAt << " frames after the change";
}

INSTANTIATE_TEST_SUITE_P(Cases, TempoChange,
                         ::testing::Values(Change{0, 1, 0, 0}, Change{1, 0, 0, 0}, Change{-12, 0, 0, 0},
                                           Change{5, 0, 0, 0}, Change{0, -1, 0, 0}, Change{3, 4, 0, 0},
                                           Change{0, 0, 0, 0.8333f}, Change{2, 2, -5, 5}));
