// Streams start, pause, resume, restart and stop without clicks: the playback thread
// ramps them in and out. Checked on what the test audio server's monitor recorded,
// and on the DSP procedures, which never run after a pause, stop or free returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

#include "audio_fixtures.h"
#include "playback_fixture.h"

using namespace audio_test;
using namespace std::chrono_literals;

namespace {

constexpr double kHz = 440.0;
constexpr float kAmplitude = 0.8f;

// The largest |x[n] - x[n-1]| of one channel.
float largestStep(const std::vector<float>& frames, int channel) {
  float largest = 0.0f;
  for (size_t f = 1; f < frames.size() / 2; ++f)
    largest = std::max(largest, std::fabs(frames[2 * f + channel] - frames[2 * f - 2 + channel]));
  return largest;
}

// How many frames each rise from 10 % to 90 % of `full`, and each fall back, of the
// left channel's envelope (its peak within one period around each frame) takes.
std::vector<long> edgeLengths(const std::vector<float>& frames, float full) {
  const long count = static_cast<long>(frames.size() / 2), half = 60;
  std::vector<float> envelope(static_cast<size_t>(count));
  for (long f = 0; f < count; ++f)
    for (long i = std::max(0L, f - half); i < std::min(count, f + half + 1); ++i)
      envelope[static_cast<size_t>(f)] = std::max(envelope[static_cast<size_t>(f)], std::fabs(frames[2 * i]));
  std::vector<long> lengths;
  bool loud = false;
  long crossed = -1;  // where the envelope last left the band between 10 % and 90 %
  for (long f = 0; f < count; ++f) {
    const float e = envelope[static_cast<size_t>(f)];
    if (!loud && e <= 0.1f * full) crossed = f;
    if (loud && e >= 0.9f * full) crossed = f;
    if (!loud && e >= 0.9f * full) {
      lengths.push_back(f - crossed);
      loud = true;
    } else if (loud && e <= 0.1f * full) {
      lengths.push_back(f - crossed);
      loud = false;
    }
  }
  return lengths;
}

struct DspCount {
  std::atomic<int> calls{0};
  std::atomic<long> frames{0};  // all frames the procedure was given
};

void countFrames(HDSP, DWORD, void*, DWORD length, void* user) {
  auto* count = static_cast<DspCount*>(user);
  ++count->calls;
  count->frames += static_cast<long>(length / 8);
}

using Declick = Playback;

TEST_F(Declick, PauseResumeRestartAndStopRampInsteadOfJumping) {
  HSTREAM stream = open(sine(kHz, 3.0, 2, 44100, kAmplitude));
  MonitorRecorder recorder;
  ASSERT_TRUE(BASS_ChannelPlay(stream, false));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(BASS_ChannelPause(stream));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(BASS_ChannelPlay(stream, false));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(BASS_ChannelPlay(stream, true));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(BASS_ChannelStop(stream));
  std::this_thread::sleep_for(200ms);  // the output's lead
  std::vector<float> heard = recorder.Stop();

  // A cut or an onset at full level would step by up to the amplitude itself.
  const float sineStep = static_cast<float>(2.0 * std::numbers::pi * kHz * kAmplitude / 44100.0);
  EXPECT_LT(largestStep(heard, 0), 1.2f * sineStep);
  EXPECT_LT(largestStep(heard, 1), 1.2f * sineStep);
  // Start, pause, resume and stop at least (the restart's dip may not reach 10 %);
  // a hard cut falls within a half period (50 frames), the ramp over about 200.
  const std::vector<long> edges = edgeLengths(heard, kAmplitude);
  EXPECT_GE(edges.size(), 4u);
  for (long length : edges) EXPECT_GT(length, 120) << "frames from 10 % to 90 % of full level";
  const auto [begin, end] = audibleSpan(heard);
  EXPECT_GT(longestGap(heard, begin, end), 44100 / 10) << "the pause was silent";
}

// The stream's position moves on by exactly what the DSP procedure was given, the
// fade-out's frames included (taken from what the output still held, or made after it).
TEST_F(Declick, NoDspCallAfterPauseStopOrFreeReturns) {
  struct Case {
    const char* name;
    std::function<bool(HSTREAM)> takeOut;
    bool freed;
  } cases[] = {{"pause", BASS_ChannelPause, false}, {"stop", BASS_ChannelStop, false}, {"free", BASS_StreamFree, true}};
  for (const Case& c : cases) {
    HSTREAM stream = open(sine(kHz, 2.0));
    DspCount count;
    ASSERT_NE(BASS_ChannelSetDSP(stream, countFrames, &count, 0), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(c.takeOut(stream)) << c.name;
    const int calls = count.calls;
    const long frames = count.frames;
    if (!c.freed) {
      EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), static_cast<QWORD>(frames) * 4) << c.name << ", 16-bit";
    }
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(count.calls, calls) << c.name;
    if (!c.freed) BASS_StreamFree(stream);
  }
}

// On the playback thread waiting for a fade would wait for itself: a pause from a
// DSP procedure of another stream takes the stream out at once.
TEST_F(Declick, PauseFromAnotherStreamsDspProcedureReturns) {
  struct Remote {
    std::atomic<HSTREAM> target{0};
    std::atomic<bool> done{false}, paused{false};
  } remote;
  auto pauseTarget = [](HDSP, DWORD, void*, DWORD, void* user) {
    auto* r = static_cast<Remote*>(user);
    if (r->target != 0 && !r->done) {
      r->paused = BASS_ChannelPause(r->target);
      r->done = true;
    }
  };
  HSTREAM host = open(sine(kHz, 2.0));
  HSTREAM target = open(sine(2 * kHz, 2.0));
  DspCount count;
  ASSERT_NE(BASS_ChannelSetDSP(host, pauseTarget, &remote, 0), 0u);
  ASSERT_NE(BASS_ChannelSetDSP(target, countFrames, &count, 0), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(host, false));
  ASSERT_TRUE(BASS_ChannelPlay(target, false));
  std::this_thread::sleep_for(200ms);
  remote.target = target;
  for (int i = 0; i < 200 && !remote.done; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(remote.done);
  EXPECT_TRUE(remote.paused);
  EXPECT_EQ(BASS_ChannelIsActive(target), BASS_ACTIVE_PAUSED);
  const int calls = count.calls;
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(count.calls, calls);
  EXPECT_EQ(BASS_ChannelIsActive(host), BASS_ACTIVE_PLAYING);
}

}  // namespace
