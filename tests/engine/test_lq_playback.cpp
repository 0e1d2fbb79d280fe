// The LQ engine heard through the audio server: pitch and tempo of the tempo stream,
// set before the first Play and while it plays.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cmath>
#include <sndfile.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"
#include "platform/audio/output_backend.h"

namespace {

// Plays a 440 Hz tone with Dirac switched off and judges pitch and tempo by the result. LoadTone
// writes the tone and loads it with both settings at zero; the tests then play it and let events
// run before measuring. Speed comes from PositionRate, pitch from HeardFrequency, which records
// the sink.
class LqTest : public EngineTest {
 protected:
  void LoadTone(double seconds) {
    CreateEngine();
    const QString path = Path("tone.wav");
    ASSERT_TRUE(WriteWav(path, Sine(440.0, seconds, 44100, 2), 44100, 2, SF_FORMAT_PCM_16));
    MainForm->FUseDirac = false;
    AudioPlayer->FTempoPercent = 0;
    AudioPlayer->FPitchSemitones = 0;
    ASSERT_TRUE(AudioPlayer->LoadSong(path, MainForm->SongSettings()));
  }
  double HeardFrequency(double expected) {
    MonitorRecorder recorder(sink->name);
    RunEvents(1100);
    const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
    if (left.size() < 44100) return 0;
    // Only the last 44100 frames are searched, leaving out the start of the take. The band reaches
    // 15 percent either side: 748 to 1012 Hz for 880, so a tone still at 440 Hz cannot pass as the
    // peak.
    return PeakFrequency(left, left.size() - 44100, 44100, expected * 0.85, expected * 1.15, kMonitorRate);
  }
};

}  // namespace

TEST_F(LqTest, PitchAndTempoSetBeforeTheFirstPlayTakeEffect) {
  LoadTone(14.0);  // room for two more takes of the rate
  AudioPlayer->SetPitch(12.0f);
  AudioPlayer->SetTempo(75.0f);
  EXPECT_EQ(AudioPlayer->FPitchSemitones, 12.0f);
  EXPECT_EQ(AudioPlayer->FTempoPercent, 75.0f);
  AudioPlayer->Play();
  ASSERT_TRUE(AudioPlayer->FPlaying);
  RunEvents(400);
  // 75 percent faster is a rate of 1.75, here within 1 percent; at that rate the 14 s song lasts 8
  // s.
  EXPECT_NEAR(PositionRate(1500), 1.75, 0.0175);
  EXPECT_NEAR(Cents(HeardFrequency(880.0), 880.0), 0.0, 3.0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(LqTest, PitchAndTempoChangeWhilePlaying) {
  LoadTone(20.0);  // room for two more takes of the rate
  AudioPlayer->Play();
  RunEvents(300);
  AudioPlayer->SetPitch(-12.0f);
  RunEvents(300);
  EXPECT_NEAR(Cents(HeardFrequency(220.0), 220.0), 0.0, 3.0);
  AudioPlayer->SetTempo(75.0f);
  RunEvents(500);
  // Read before the measurement, so that a failure message counts just the underruns since then.
  const auto underruns = tonalift::audio::outputUnderruns();
  EXPECT_NEAR(PositionRate(2000), 1.75, 0.0175) << "underruns " << tonalift::audio::outputUnderruns() - underruns;
  AudioPlayer->SetTempo(0.0f);
  AudioPlayer->SetPitch(0.0f);
  RunEvents(300);
  EXPECT_NEAR(PositionRate(1000), 1.0, 0.01);
  EXPECT_NEAR(Cents(HeardFrequency(440.0), 440.0), 0.0, 3.0);
}

TEST_F(LqTest, PauseStopAndTheRefusalsOfAStoppedStream) {
  LoadTone(4.0);
  AudioPlayer->Pause();  // paused already: nothing happens
  EXPECT_FALSE(AudioPlayer->FPlaying);
  AudioPlayer->Play();
  ASSERT_TRUE(AudioPlayer->FPlaying);
  RunEvents(300);
  QElapsedTimer clock;
  clock.start();
  AudioPlayer->Pause();
  // Pause holds its caller for at least 100 ms, and the stream is already paused when it returns.
  EXPECT_GE(clock.elapsed(), 100);
  EXPECT_FALSE(AudioPlayer->FPlaying);
  EXPECT_EQ(BASS_ChannelIsActive(AudioPlayer->FOutStream), BASS_ACTIVE_PAUSED);
  AudioPlayer->Stop();
  EXPECT_EQ(BASS_ChannelIsActive(AudioPlayer->FOutStream), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ChannelGetPosition(AudioPlayer->FOutStream, BASS_POS_BYTE), 0u);
  // A stopped tempo stream takes no tempo or pitch.
  AudioPlayer->SetTempo(10.0f);
  // The fields must keep the zeros that LoadTone set.
  AudioPlayer->SetPitch(3.0f);
  EXPECT_EQ(AudioPlayer->FTempoPercent, 0.0f);
  EXPECT_EQ(AudioPlayer->FPitchSemitones, 0.0f);
}
