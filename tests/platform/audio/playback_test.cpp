// Playback through the test audio server, checked on what its monitor recorded.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio_fixtures.h"
#include "platform/audio/audio_layer.h"
#include "platform/audio/layer_state.h"
#include "platform/audio/playback_engine.h"
#include "playback_fixture.h"

using namespace audio_test;
using namespace std::chrono_literals;

namespace {

// A second of sine is heard whole, in tune and without a gap: on the device as it is
// after opening, and again once the device was closed for being idle (so that an idle
// program costs nothing), which the play opens again.
TEST_F(Playback, SinePlaysInTuneWithoutGaps) {
  const auto engine = tonalift::audio::currentEngine();
  ASSERT_TRUE(engine);
  const auto closesWithin = [&](std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (engine->outputOpen() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    // Asks once more after the loop, so the result is the state at the end, whether the device
    // closed or the time ran out.
    return !engine->outputOpen();
  };
  for (const bool fromIdle : {false, true}) {
    SCOPED_TRACE(fromIdle ? "the device closed while idle" : "the device open");
    // The first round plays on the device that SetUp opened; the second must first see it closed,
    // or it would not test the reopening.
    if (fromIdle) EXPECT_TRUE(closesWithin(3000ms)) << "the device closes while nothing plays";
    HSTREAM stream = open(sine(440.0, 1.0), 0, SF_FORMAT_PCM_16);
    MonitorRecorder recorder;
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    waitUntilStopped(stream);
    std::vector<float> heard = recorder.Stop();
    auto [begin, end] = audibleSpan(heard);
    EXPECT_NEAR((end - begin) / 44100.0, 1.0, 0.01);
    // Spans count frames and the recording holds two samples per frame, hence the factor 2 on both
    // ends.
    std::vector<float> left = Channel({heard.begin() + 2 * begin, heard.begin() + 2 * end}, 2, 0);
    EXPECT_NEAR(MedianSineFrequency(left, 44100), 440.0, 0.5);
    // Below 220 means that not one window was quiet. A full window holds more than two periods of
    // 440 Hz, about 100 frames each, so the sine's zero crossings do not pass for a gap.
    EXPECT_LT(longestGap(heard, begin, end), 220);
  }
  EXPECT_TRUE(closesWithin(3000ms)) << "and closes again once the song has ended";
}

TEST_F(Playback, OtherRatesAndMonoAreResampledAndSpread) {
  // 0.6 s at 22050 Hz are 13230 frames, which must become about 26460 at 44100 Hz. Played without
  // conversion they would last 0.3 s and sound at 880 Hz.
  HSTREAM stream = open(sine(440.0, 0.6, 1, 22050));
  MonitorRecorder recorder;
  ASSERT_TRUE(BASS_ChannelPlay(stream, false));
  waitUntilStopped(stream);
  std::vector<float> heard = recorder.Stop();
  auto [begin, end] = audibleSpan(heard);
  EXPECT_NEAR((end - begin) / 44100.0, 0.6, 0.01);
  std::vector<float> span(heard.begin() + 2 * begin, heard.begin() + 2 * end);
  EXPECT_NEAR(MedianSineFrequency(Channel(span, 2, 0), 44100), 440.0, 0.5);
  EXPECT_NEAR(MedianSineFrequency(Channel(span, 2, 1), 44100), 440.0, 0.5) << "mono on both sides";
}

TEST_F(Playback, TempoStreamPitchAndTempo) {
  struct Case {
    float tempo, pitch;
    // Pitch counts in semitones and tempo in percent, and neither may disturb the other: 12
    // semitones double 440 Hz to 880 Hz and keep 1.5 s, while 25 percent more tempo keeps 440 Hz
    // and shortens 1.5 s to 1.2 s.
    double hz, seconds;
  } cases[] = {{0.0f, 12.0f, 880.0, 1.5}, {25.0f, 0.0f, 440.0, 1.5 / 1.25}};
  for (const Case& c : cases) {
    HSTREAM source = open(sine(440.0, 1.5), BASS_STREAM_DECODE | BASS_STREAM_PRESCAN);
    HSTREAM tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE);
    ASSERT_NE(tempo, 0u);
    ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, c.tempo));
    ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_PITCH, c.pitch));
    EXPECT_FLOAT_EQ(BASS_FX_TempoGetRateRatio(tempo), 1.0f + c.tempo / 100.0f);
    // Length and position of the tempo stream count in the source's bytes, not in what is heard:
    // at 25 percent more tempo 1.2 s are heard, yet the position ends at the full 1.5 s length.
    EXPECT_EQ(BASS_ChannelGetLength(tempo, BASS_POS_BYTE), BASS_ChannelGetLength(source, BASS_POS_BYTE));
    MonitorRecorder recorder;
    ASSERT_TRUE(BASS_ChannelPlay(tempo, false));
    waitUntilStopped(tempo);
    EXPECT_EQ(BASS_ChannelGetPosition(tempo, BASS_POS_BYTE), BASS_ChannelGetLength(tempo, BASS_POS_BYTE));
    std::vector<float> heard = recorder.Stop();
    auto [begin, end] = audibleSpan(heard);
    EXPECT_NEAR((end - begin) / 44100.0, c.seconds, 0.03) << "tempo " << c.tempo;
    // Leaves out 4410 frames, a tenth of a second, at both ends, so that the onset and the ending
    // do not weigh on the measured frequency.
    std::vector<float> middle(heard.begin() + 2 * (begin + 4410), heard.begin() + 2 * (end - 4410));
    EXPECT_NEAR(MedianSineFrequency(Channel(middle, 2, 0), 44100), c.hz, c.hz * 0.003) << "pitch " << c.pitch;
    EXPECT_TRUE(BASS_StreamFree(tempo));
    // Asking about the freed handle reports it as stopped and sets the error code, so the next
    // line must read that code before another call can change it.
    EXPECT_EQ(BASS_ChannelIsActive(source), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE) << "FREESOURCE freed the source";
  }
}

// Left inverted against right, or everything replaced by another tone.
TEST_F(Playback, DspProceduresAreHeard) {
  // The length is in bytes: length / 4 is the number of float samples, and steps of 2 from 0 reach
  // the left ones.
  auto invertLeft = [](HDSP, DWORD, void* buffer, DWORD length, void*) {
    auto* s = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / 4; i += 2) s[i] = -s[i];
  };
  // The phase lives with the caller and comes in through the user pointer, so the tone runs on
  // smoothly from one buffer to the next instead of starting over. It has to outlive the playback.
  auto replace = [](HDSP, DWORD, void* buffer, DWORD length, void* user) {
    auto* phase = static_cast<double*>(user);
    auto* s = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / 4; i += 2) {
      s[i] = s[i + 1] = 0.4f * static_cast<float>(std::sin(*phase));
      *phase += 2.0 * M_PI * 1000.0 / 44100.0;
    }
  };
  {
    HSTREAM stream = open(sine(440.0, 0.5));
    ASSERT_NE(BASS_ChannelSetDSP(stream, invertLeft, nullptr, 0), 0u);
    MonitorRecorder recorder;
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    waitUntilStopped(stream);
    std::vector<float> heard = recorder.Stop();
    auto [begin, end] = audibleSpan(heard);
    // Half a second is about 22050 frames; a much shorter recording would say too little for the
    // sums below.
    ASSERT_GT(end - begin, 20000);
    double sum = 0.0, energy = 0.0;
    for (long f = begin; f < end; ++f) {
      sum += heard[2 * f] + heard[2 * f + 1];
      energy += std::fabs(heard[2 * f]);
    }
    EXPECT_LT(std::fabs(sum), 1e-3 * energy) << "left is minus right";
  }
  {
    double phase = 0.0;
    HSTREAM stream = open(sine(440.0, 0.5));
    ASSERT_NE(BASS_ChannelSetDSP(stream, replace, &phase, 10000), 0u);
    MonitorRecorder recorder;
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    waitUntilStopped(stream);
    std::vector<float> heard = recorder.Stop();
    auto [begin, end] = audibleSpan(heard);
    std::vector<float> span(heard.begin() + 2 * begin, heard.begin() + 2 * end);
    EXPECT_NEAR(MedianSineFrequency(Channel(span, 2, 0), 44100), 1000.0, 1.0);
  }
}

// The left channel is constant, so that it shows the gain of the fades around the
// pause; the right channel is a slow ramp, so that every frame, divided by that gain,
// tells its position in the file.
TEST_F(Playback, PauseThenPlayResumesWithoutLoss) {
  const double seconds = 1.2;
  Signal signal = makeSignal(44100, 2, seconds, [&](int c, double t) {
    return c == 0 ? 0.5f : static_cast<float>(0.1 + 0.8 * t / seconds);
  });
  HSTREAM stream = open(signal);
  // The procedure is a lambda without captures, so its counter has to be static. It is atomic
  // because the test reads it while playback may be calling the procedure.
  static std::atomic<int> dspCalls{0};
  ASSERT_NE(BASS_ChannelSetDSP(stream, [](HDSP, DWORD, void*, DWORD, void*) { ++dspCalls; }, nullptr, 0), 0u);
  MonitorRecorder recorder;
  ASSERT_TRUE(BASS_ChannelPlay(stream, false));
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(BASS_ChannelPause(stream));
  // Read after the pause has returned, so that calls made up to then are counted and any later one
  // shows as a difference.
  const int callsAtPause = dspCalls;
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(dspCalls, callsAtPause) << "no DSP call while paused";
  ASSERT_TRUE(BASS_ChannelPlay(stream, false));
  waitUntilStopped(stream);
  std::vector<float> heard = recorder.Stop();

  // The ramp's values, in the order heard, with the pause's silence left out. The
  // fades never reach a gain of exactly 0, so every frame of the file is there.
  std::vector<float> ramp;
  // The left sample over 0.5 is the fade's gain, so the right one is divided by it. With left at
  // 0.05 the gain is 0.1, and a right sample of 0.03 stands for 0.3 on the ramp.
  for (size_t f = 0; f < heard.size() / 2; ++f)
    if (heard[2 * f] > 1e-7f) ramp.push_back(heard[2 * f + 1] * 0.5f / heard[2 * f]);
  ASSERT_GT(ramp.size(), 1000u);
  const float step = static_cast<float>(0.8 / (seconds * 44100));
  float worstJump = 0.0f;
  for (size_t i = 1; i < ramp.size(); ++i) worstJump = std::max(worstJump, std::fabs(ramp[i] - ramp[i - 1]));
  // Neighbouring frames differ by one step, about 0.000015. Ten lost frames would show as a jump
  // of 11 steps, and ten repeated ones as a fall of 9, which the absolute value catches too. The
  // count of 52920 frames, give or take 50, is the second check.
  EXPECT_LT(worstJump, 4 * step) << "no frame lost or repeated around the pause";
  EXPECT_NEAR(static_cast<double>(ramp.size()), seconds * 44100, 50.0);
  const auto [begin, end] = audibleSpan(heard);
  // 8820 frames are 200 ms, well below the 300 ms pause, which leaves room for the fades and for
  // what the sleep does not time exactly.
  EXPECT_GT(longestGap(heard, begin, end), 44100 / 5) << "the pause was heard";
}

// How a loaded song is left ready at its start: played and paused at once.
TEST_F(Playback, PlayDirectlyFollowedByPauseplaysNothing) {
  HSTREAM source = open(sine(440.0, 1.0), BASS_STREAM_DECODE | BASS_STREAM_PRESCAN);
  HSTREAM tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE);
  MonitorRecorder recorder;
  // Thirty rounds 7 ms apart span some 210 ms, so that a pause arriving at varying moments of the
  // playback's work gets its chance to let something through.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(BASS_ChannelPlay(tempo, false));
    ASSERT_TRUE(BASS_ChannelPause(tempo));
    std::this_thread::sleep_for(7ms);
  }
  EXPECT_EQ(BASS_ChannelIsActive(tempo), BASS_ACTIVE_PAUSED);
  // Position 0 shows that the rounds did not move the song forward, not merely that they were
  // silent.
  EXPECT_EQ(BASS_ChannelGetPosition(tempo, BASS_POS_BYTE), 0u);
  std::vector<float> heard = recorder.Stop();
  // audibleSpan gives {0, 0} when no frame exceeds the threshold, so an end of 0 means silence.
  // The threshold is a twentieth of the default, to catch faint clicks as well.
  EXPECT_EQ(audibleSpan(heard, 0.001f).second, 0) << "nothing was heard";
}

TEST_F(Playback, LoopingMemoryStreamLoops) {
  // 0.25 s of 440 Hz are exactly 110 periods, so the end joins the start in phase, and a correct
  // loop leaves neither a gap nor a shift in the measured frequency.
  Signal signal = sine(440.0, 0.25);
  writeWav(dir_.file("loop.wav"), signal, SF_FORMAT_FLOAT);
  std::vector<unsigned char> bytes = readBytes(dir_.file("loop.wav"));
  HSTREAM stream = BASS_StreamCreateFile(true, bytes.data(), 0, bytes.size(), BASS_SAMPLE_FLOAT | BASS_SAMPLE_LOOP);
  ASSERT_NE(stream, 0u);
  MonitorRecorder recorder;
  ASSERT_TRUE(BASS_ChannelPlay(stream, false));
  std::this_thread::sleep_for(1000ms);
  // After 1 s a stream that did not loop would have stopped long ago, at 0.25 s.
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
  ASSERT_TRUE(BASS_ChannelStop(stream));
  std::vector<float> heard = recorder.Stop();
  auto [begin, end] = audibleSpan(heard);
  EXPECT_GT((end - begin) / 44100.0, 0.8) << "four times the file's length";
  EXPECT_LT(longestGap(heard, begin, end), 220) << "loops without a gap";
  std::vector<float> span(heard.begin() + 2 * begin, heard.begin() + 2 * end);
  EXPECT_NEAR(MedianSineFrequency(Channel(span, 2, 0), 44100), 440.0, 0.5);
}

TEST_F(Playback, VolumeAttributeScalesAfterTheDsp) {
  HSTREAM stream = open(sine(440.0, 0.4));
  static std::atomic<float> dspPeak{0.0f};
  ASSERT_NE(BASS_ChannelSetDSP(stream, [](HDSP, DWORD, void* buffer, DWORD length, void*) {
    auto* s = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / 4; ++i) dspPeak = std::max(dspPeak.load(), std::fabs(s[i]));
  }, nullptr, 0), 0u);
  ASSERT_TRUE(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, 0.5f));
  float volume = 0.0f;
  ASSERT_TRUE(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_VOL, &volume));
  EXPECT_FLOAT_EQ(volume, 0.5f);
  MonitorRecorder recorder;
  ASSERT_TRUE(BASS_ChannelPlay(stream, false));
  waitUntilStopped(stream);
  std::vector<float> heard = recorder.Stop();
  float peak = 0.0f;
  for (float s : heard) peak = std::max(peak, std::fabs(s));
  // The procedure must see the sine at its full 0.5, while the sink plays 0.5 * 0.5 = 0.25. Were
  // the volume applied first, the procedure would see 0.25 already.
  EXPECT_NEAR(dspPeak.load(), 0.5f, 0.01f);
  EXPECT_NEAR(peak, 0.25f, 0.01f);
}

}  // namespace
