// SAVE renders what is heard: with the voice reduction on, the centred voice is out
// of the render from its first frames, on both engines, while the centred bass and
// the tone panned aside stay as they were.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "engine/SongRenderer.h"
#include "render_fixture.h"

using namespace render_test;

namespace {

constexpr int kVoiceSongRate = 44100;

std::vector<float> Render(const QString& song, bool hq, bool voiceCut) {
  TRenderSettings settings;
  settings.Engine = hq ? TRenderEngine::Hq : TRenderEngine::Lq;
  settings.Stretch.Lambda = 203;
  settings.Stretch.Quality = 301;
  settings.VoiceCut = voiceCut;
  MemorySink sink;
  const TRenderResult result = RenderSong(song, settings, sink, {});
  EXPECT_EQ(result.status, TRenderResult::Status::Done) << result.message.toStdString();
  return sink.samples;
}

// The amplitude of `hz` in the mid or side signal over the half second from 50 ms
// (a whole number of every tone's periods).
double Level(const std::vector<float>& stereo, bool mid, double hz) {
  std::vector<float> signal(stereo.size() / 2);
  for (std::size_t f = 0; f < signal.size(); ++f)
    signal[f] = 0.5f * (stereo[2 * f] + (mid ? stereo[2 * f + 1] : -stereo[2 * f + 1]));
  return ToneAmplitude(signal, FramesOf(0.05, kVoiceSongRate), FramesOf(0.5, kVoiceSongRate), hz, kVoiceSongRate);
}

double Db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

class VoiceCutRender : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(VoiceCutRender, TakesTheCentredVoiceOutFromTheFirstFrames) {
  QTemporaryDir dir;
  const QString song = dir.filePath("voice.wav");
  ASSERT_TRUE(WriteWav(song, VoiceSong(1.0, kVoiceSongRate), kVoiceSongRate, 2));
  const std::vector<float> plain = Render(song, GetParam(), false), cut = Render(song, GetParam(), true);
  ASSERT_EQ(cut.size(), plain.size());
  EXPECT_NEAR(Level(plain, true, kVoiceHz), kToneLevel, 0.2 * kToneLevel);
  EXPECT_LT(Db(Level(cut, true, kVoiceHz) / Level(plain, true, kVoiceHz)), -20.0);
  EXPECT_NEAR(Db(Level(cut, true, kBassHz) / Level(plain, true, kBassHz)), 0.0, 1.0);
  EXPECT_NEAR(Db(Level(cut, false, kAsideHz) / Level(plain, false, kAsideHz)), 0.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Engines, VoiceCutRender, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Hq" : "Lq"); });
