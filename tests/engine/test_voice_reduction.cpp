// The voice reduction heard through the test audio server on both engines: a song of
// a centred 880 Hz "voice", a 330 Hz tone hard left and a centred 60 Hz "bass". Turned
// on while it plays, the voice drops out of the mid signal while the bass stays in it
// and the side signal (everything panned aside) stays as it was; turned off, all comes
// back; neither switch clicks or leaves a gap. A mono song is left as it is.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"
#include "platform/audio/output_backend.h"
#include "support/takes.h"

namespace {

constexpr int kVoiceRate = 44100;
// What is heard is judged in windows of half a second, a whole number of periods of
// every tone, so that each one's amplitude reads without the others leaking in.
constexpr double kWindowSeconds = 0.5;
// Each state is held this long; the windows sit well inside them, clear of the
// output's lead (up to 340 ms on HQ) and of the switch's warm-up and fade.
constexpr int kStateMs = 1500;

struct Heard {
  std::vector<float> mid, side, left;
};

Heard Split(const std::vector<float>& stereo) {
  Heard heard;
  for (std::size_t f = 0; 2 * f + 1 < stereo.size(); ++f) {
    heard.mid.push_back(0.5f * (stereo[2 * f] + stereo[2 * f + 1]));
    heard.side.push_back(0.5f * (stereo[2 * f] - stereo[2 * f + 1]));
    heard.left.push_back(stereo[2 * f]);
  }
  return heard;
}

// The tones' amplitudes in the window `seconds` after `onset`.
struct Levels {
  double voice, bass, aside, asideLeft;
};

Levels LevelsAt(const Heard& heard, std::size_t onset, double seconds) {
  const std::size_t from = onset + FramesOf(seconds, kMonitorRate), count = FramesOf(kWindowSeconds, kMonitorRate);
  return {ToneAmplitude(heard.mid, from, count, kVoiceHz, kMonitorRate),
          ToneAmplitude(heard.mid, from, count, kBassHz, kMonitorRate),
          ToneAmplitude(heard.side, from, count, kAsideHz, kMonitorRate),
          ToneAmplitude(heard.left, from, count, kAsideHz, kMonitorRate)};
}

double Db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

// The largest second difference (the sharpness a click shows as) over [first, last).
float LargestBend(const std::vector<float>& mono, std::size_t first, std::size_t last) {
  float largest = 0.0f;
  for (std::size_t i = std::max<std::size_t>(first, 2); i < last && i < mono.size(); ++i)
    largest = std::max(largest, std::fabs(mono[i] - 2.0f * mono[i - 1] + mono[i - 2]));
  return largest;
}

class VoiceReductionTest : public EngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Off, on, off again, each for kStateMs, as heard; taken again (up to three takes)
  // while a dropout falls into it.
  std::vector<float> TakeOffOnOff() {
    const int kTakes = ListeningTakes(3);
    for (int take = 1;; ++take) {
      EXPECT_TRUE(AudioPlayer->SeekTo(0));
      const ServerUnderruns server(stream);
      const std::uint64_t ours = tonalift::audio::outputUnderruns();
      MonitorRecorder recorder(sink->name);
      RunEvents(100);
      AudioPlayer->Play();
      RunEvents(kStateMs);
      AudioPlayer->SetVoiceReduction(true);
      EXPECT_TRUE(AudioPlayer->VoiceReductionOn());
      RunEvents(kStateMs);
      AudioPlayer->SetVoiceReduction(false);
      RunEvents(kStateMs + 500);
      std::vector<float> heard = recorder.Stop();
      AudioPlayer->Pause();
      const bool clean = server.count() == 0 && tonalift::audio::outputUnderruns() == ours;
      if (clean || take == kTakes) {
        EXPECT_TRUE(clean) << "a dropout in each of " << kTakes << " takes";
        return heard;
      }
      std::cout << "take " << take << " had a dropout\n";
      RunEvents(300);
    }
  }
};

}  // namespace

TEST_P(VoiceReductionTest, TakesTheCentredVoiceOutAndBackWithoutAClickOrAGap) {
  if (!NeedsServer()) return;
  CreateEngine();
  const QString path = Path("voice.wav");
  ASSERT_TRUE(WriteWav(path, VoiceSong(8.0, kVoiceRate), kVoiceRate, 2, SF_FORMAT_FLOAT));
  ASSERT_TRUE(Load(path, GetParam()));
  ASSERT_TRUE(AudioPlayer->CanReduceVoice());
  EXPECT_FALSE(AudioPlayer->VoiceReductionOn());  // off after a load

  const std::vector<float> stereo = TakeOffOnOff();
  const Heard heard = Split(stereo);
  const auto loud = std::find_if(heard.left.begin(), heard.left.end(), [](float s) { return std::fabs(s) > 0.01f; });
  ASSERT_NE(loud, heard.left.end()) << "nothing was heard";
  const auto onset = std::size_t(loud - heard.left.begin());
  const double state = kStateMs / 1000.0;
  const Levels before = LevelsAt(heard, onset, 0.4);
  const Levels reduced = LevelsAt(heard, onset, 0.6 + state);
  const Levels after = LevelsAt(heard, onset, 0.6 + 2 * state);
  std::cout << "voice (mid 880 Hz) " << Db(reduced.voice / before.voice) << " dB, bass (mid 60 Hz) "
            << Db(reduced.bass / before.bass) << " dB, aside (side 330 Hz) " << Db(reduced.aside / before.aside)
            << " dB, the aside tone on its own channel " << Db(reduced.asideLeft / before.asideLeft) << " dB\n";

  EXPECT_NEAR(before.voice, kToneLevel, 0.2 * kToneLevel);
  EXPECT_LT(Db(reduced.voice / before.voice), -20.0);
  EXPECT_NEAR(Db(reduced.bass / before.bass), 0.0, 1.0);
  EXPECT_NEAR(Db(reduced.aside / before.aside), 0.0, 1.0);
  // Off again, the song is as it was.
  EXPECT_NEAR(Db(after.voice / before.voice), 0.0, 0.5);
  EXPECT_NEAR(Db(after.bass / before.bass), 0.0, 0.5);
  EXPECT_NEAR(Db(after.aside / before.aside), 0.0, 0.5);

  // No click: from the onset's fade on, no frame bends more sharply than the song does
  // before the switch (its loudest tone, the voice, bends most; a step of a hundredth
  // of full scale would bend six times as much).
  const std::size_t end = onset + FramesOf(0.6 + 2 * state + kWindowSeconds, kMonitorRate);
  const std::size_t settled = onset + FramesOf(0.05, kMonitorRate), steady = onset + FramesOf(0.4, kMonitorRate);
  for (const std::vector<float>* channel : {&heard.left, &heard.side}) {
    const float own = LargestBend(*channel, steady, steady + FramesOf(kWindowSeconds, kMonitorRate));
    EXPECT_LT(LargestBend(*channel, settled, end), 1.5f * own);
  }
  // No gap: the bass and the aside tone are heard in every 10 ms.
  const std::size_t tenMs = FramesOf(0.01, kMonitorRate);
  for (std::size_t at = settled; at + tenMs <= end; at += tenMs)
    ASSERT_GT(Rms(heard.left, at, tenMs), 0.05) << "quiet at " << double(at - onset) / kMonitorRate << " s";
  EXPECT_TRUE(boxes.empty());
}

// A mono song has no centre to tell apart, nor has a stereo file whose two channels
// are the same: the reduction cannot be turned on (for the latter, once the BPM
// detection's pass has read the song), while a stereo song keeps it.
TEST_P(VoiceReductionTest, IsOfferedOnlyWhereTheChannelsDiffer) {
  CreateEngine();
  const std::vector<float> mono = Sine(kVoiceHz, 3.0, kVoiceRate, 1), alike = Sine(kVoiceHz, 3.0, kVoiceRate, 2);
  struct Song {
    const char* name;
    const std::vector<float>& frames;
    int channels;
    bool offered;
  };
  const std::vector<float> stereo = VoiceSong(3.0, kVoiceRate);
  for (const Song& song : {Song{"mono.wav", mono, 1, false}, Song{"alike.wav", alike, 2, false},
                           Song{"stereo.wav", stereo, 2, true}}) {
    const QString path = Path(song.name);
    ASSERT_TRUE(WriteWav(path, song.frames, kVoiceRate, song.channels));
    ASSERT_TRUE(Load(path, GetParam()));
    ASSERT_TRUE(RunEventsUntil([] { return AudioPlayer->FPeaks.Complete(); }, 20000)) << song.name;
    EXPECT_EQ(AudioPlayer->CanReduceVoice(), song.offered) << song.name;
    AudioPlayer->SetVoiceReduction(true);
    EXPECT_EQ(AudioPlayer->VoiceReductionOn(), song.offered) << song.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, VoiceReductionTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Hq" : "Lq"); });
