// The HQ engine's read procedures and output DSP driven directly, off the playback
// thread, on a loaded but stopped song.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <sndfile.h>
#include <thread>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"

namespace {

class RealtimeTest : public EngineTest {
 protected:
  void LoadStereo(double seconds) {
    CreateEngine();
    const QString path = Path("lr.wav");
    // Left 440 Hz, right silent-but-marked (a constant), so the sides are told apart.
    std::vector<float> song = Sine(440.0, seconds, 44100, 2);
    for (std::size_t i = 1; i < song.size(); i += 2) song[i] = 0.25f;
    ASSERT_TRUE(WriteWav(path, song, 44100, 2, SF_FORMAT_FLOAT));
    MainForm->FUseDirac = true;
    ASSERT_TRUE(AudioPlayer->LoadSong(path, MainForm->SongSettings()));
  }
};

}  // namespace

TEST_F(RealtimeTest, ReadProceduresServeLargeRequestsAndPadTheEndWithZeros) {
  LoadStereo(5.0);  // 220,500 frames
  std::vector<float> buffer(150000, -1.0f);
  float* channels[1] = {buffer.data()};
  ASSERT_EQ(DiracReadLeft(channels, 150000, AudioPlayer), 150000);
  for (const std::size_t i : {1000u, 99999u, 100000u, 149999u})
    EXPECT_NEAR(buffer[i], 0.5 * std::sin(2 * M_PI * 440.0 * double(i) / 44100), 1e-6) << i;
  ASSERT_EQ(DiracReadLeft(channels, 150000, AudioPlayer), 150000);
  EXPECT_NEAR(buffer[70499], 0.5 * std::sin(2 * M_PI * 440.0 * (150000.0 + 70499.0) / 44100), 1e-6);
  EXPECT_TRUE(std::all_of(buffer.begin() + 70500, buffer.end(), [](float v) { return v == 0.0f; }));
  ASSERT_EQ(DiracReadLeft(channels, 1000, AudioPlayer), 1000);  // past the end: all zeros
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 1000, [](float v) { return v == 0.0f; }));
  ASSERT_EQ(DiracReadRight(channels, 500, AudioPlayer), 500);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 500, [](float v) { return v == 0.25f; }));
}

TEST_F(RealtimeTest, OutputDspFillsBlocksLargerThanItsBuffers) {
  LoadStereo(4.0);
  std::vector<float> block(2 * 60000, 1.0f);
  TAudioPlayer::DiracOutputDsp(0, 0, block.data(), DWORD(block.size() * 4), AudioPlayer);
  // The tone comes through on the left past the instances' latency, the marker on the right.
  EXPECT_GT(Rms(Channel(block, 2, 0), 52000, 8000), 0.3);
  double right = 0;
  for (std::size_t i = 52000; i < 60000; ++i) right += block[2 * i + 1];
  EXPECT_NEAR(right / 8000, 0.25, 0.03);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(RealtimeTest, WithoutInstancesTheLeftChannelPassesStraightThrough) {
  LoadStereo(2.0);
  AudioPlayer->FDiracReady = false;
  std::vector<float> block(2 * 1024, 0.0f);
  TAudioPlayer::DiracOutputDsp(0, 0, block.data(), DWORD(block.size() * 4), AudioPlayer);
  for (const std::size_t i : {0u, 100u, 1023u}) {
    EXPECT_NEAR(block[2 * i], 0.5 * std::sin(2 * M_PI * 440.0 * double(i) / 44100), 1e-6);
    EXPECT_EQ(block[2 * i + 1], 0.25f);
  }
  EXPECT_EQ(BASS_ChannelGetPosition(AudioPlayer->FDecodeRight, BASS_POS_BYTE), 0u);
}

TEST_F(RealtimeTest, AFailingBlockIsSilentAndShownOncePerEpisodeOnTheUiThread) {
  LoadStereo(3.0);
  DiracInstance* const left = DiracLeft;
  const auto runBlocks = [&](int count) {
    std::vector<float> block(2 * 512, 1.0f);
    std::thread playback([&] {
      for (int i = 0; i < count; ++i)
        TAudioPlayer::DiracOutputDsp(0, 0, block.data(), DWORD(block.size() * 4), AudioPlayer);
    });
    playback.join();
    return block;
  };
  DiracLeft = nullptr;  // DiracProcess now refuses the left side
  const std::vector<float> failed = runBlocks(20);
  EXPECT_TRUE(std::all_of(failed.begin(), failed.end(), [](float v) { return v == 0.0f; }));
  EXPECT_TRUE(boxes.empty());  // nothing is shown from the playback thread
  RunEvents(300);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "HQ Error X2a: Not Inited");
  EXPECT_EQ(boxes[0].caption, "hmm");
  // A good block ends the episode; the next failure (now on the right) is shown again.
  DiracLeft = left;
  runBlocks(1);
  DiracInstance* const right = DiracRight;
  DiracRight = nullptr;
  runBlocks(5);
  DiracRight = right;
  RunEvents(300);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "HQ Error X2b: Not Inited");
}

TEST_F(RealtimeTest, FactorsSurviveAChangeAndTheRightChannelIsAligned) {
  LoadStereo(4.0);
  std::vector<float> block(2 * 4096);
  for (int i = 0; i < 5; ++i)
    TAudioPlayer::DiracOutputDsp(0, 0, block.data(), DWORD(block.size() * 4), AudioPlayer);
  AudioPlayer->SetDiracFormant(true);
  AudioPlayer->SetPitch(0.0f);  // exactly 1.0: the formant factor is not handed over
  EXPECT_EQ(AudioPlayer->FPitchFactor, 1.0);
  AudioPlayer->SetPitch(-12.0f);
  EXPECT_EQ(AudioPlayer->FPitchFactor, 0.5);
  EXPECT_EQ(AudioPlayer->FFormantFactor, 2.0);
  AudioPlayer->SetTempo(1.25f);
  EXPECT_EQ(AudioPlayer->FTimeFactor, 1.25);
  EXPECT_EQ(BASS_ChannelGetPosition(AudioPlayer->FDecodeRight, BASS_POS_BYTE),
            BASS_ChannelGetPosition(AudioPlayer->FDecodeLeft, BASS_POS_BYTE));
  EXPECT_TRUE(AudioPlayer->FDiracReady);
  EXPECT_TRUE(boxes.empty());
  // The pitch is still an octave down after the tempo change: 220 Hz comes out.
  std::vector<float> out(2 * 44100);
  for (int i = 0; i < 4; ++i)
    TAudioPlayer::DiracOutputDsp(0, 0, out.data(), DWORD(out.size() * 4), AudioPlayer);
  EXPECT_NEAR(Cents(PeakFrequency(Channel(out, 2, 0), 0, 44100, 220.0 * 0.85, 220.0 * 1.15, 44100), 220.0), 0.0, 3.0);
}
