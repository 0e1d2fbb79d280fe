// A pause or a stop is heard at once however far the playback thread runs ahead of
// the device: the stream is taken back out of what the device has not read, the other
// streams mixed there play on as they were, and a paused stream resumes with exactly
// the frames that were taken back. Checked on what the test audio server played.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "audio_fixtures.h"
#include "playback_fixture.h"

using namespace audio_test;
using namespace std::chrono_literals;

namespace {

// The lead the HQ engine plays with: the playback thread 340 ms ahead of the device,
// mixing runs of 186 ms. The layer's defaults come back afterwards.
class HqLead {
 public:
  HqLead() {
    BASS_SetConfig(BASS_CONFIG_BUFFER, 340);
    BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 186);
  }
  ~HqLead() {
    BASS_SetConfig(BASS_CONFIG_BUFFER, 58);
    BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 0);
  }
};

// The recording's frame that the sink played at `ns` on the steady clock.
long playedFrameAt(const MonitorRecorder& recorder, std::int64_t ns) {
  return static_cast<long>(static_cast<double>(ns - recorder.PlayedAtNs(0)) * kMonitorRate / 1e9);
}

// Milliseconds from `ns` to when the sink played the last frame of `left` above
// `threshold` before at least 100 ms that are not.
double msToQuiet(const MonitorRecorder& recorder, const std::vector<float>& left, std::int64_t ns, float threshold) {
  const long quiet = kMonitorRate / 10;
  long last = std::max(playedFrameAt(recorder, ns), 0L);
  for (long f = last; f < static_cast<long>(left.size()); ++f) {
    if (std::fabs(left[static_cast<size_t>(f)]) > threshold)
      last = f;
    else if (f - last >= quiet)
      return static_cast<double>(recorder.PlayedAtNs(static_cast<size_t>(last)) - ns) / 1e6;
  }
  return 1e9;
}

const long kHeardWithinMs = 150;

}  // namespace

// The left channel is constant, so that it shows the gain of the fades; the right one
// a slow ramp, so that every frame, divided by that gain, tells its place in the file.
// A pause resumes with every frame once; a stop goes on past what was taken back.
TEST_F(Playback, APauseOrStopIsHeardAtOnceHoweverLongTheLead) {
  const HqLead lead;
  const double seconds = 2.0;
  const Signal signal = makeSignal(44100, 2, seconds, [&](int c, double t) {
    return c == 0 ? 0.5f : static_cast<float>(0.1 + 0.8 * t / seconds);
  });
  const float step = static_cast<float>(0.8 / (seconds * 44100));
  struct Case {
    const char* name;
    std::function<bool(DWORD)> takeOut;
    bool resumesWhereHeard;
  } cases[] = {{"pause", BASS_ChannelPause, true}, {"stop", BASS_ChannelStop, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HSTREAM stream = open(signal);
    MonitorRecorder recorder;
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    std::this_thread::sleep_for(700ms);
    const std::int64_t click = MonitorRecorder::NowNs();
    ASSERT_TRUE(c.takeOut(stream));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    waitUntilStopped(stream);
    const std::vector<float> heard = recorder.Stop();
    EXPECT_LT(msToQuiet(recorder, Channel(heard, 2, 0), click, 0.02f), kHeardWithinMs);

    // The ramp's values in the order heard, the silence between left out.
    std::vector<float> ramp;
    for (size_t f = 0; f < heard.size() / 2; ++f)
      if (heard[2 * f] > 1e-7f) ramp.push_back(heard[2 * f + 1] * 0.5f / heard[2 * f]);
    ASSERT_GT(ramp.size(), 44100u);
    float largestJump = 0.0f, largestFall = 0.0f;
    for (size_t i = 1; i < ramp.size(); ++i) {
      largestJump = std::max(largestJump, ramp[i] - ramp[i - 1]);
      largestFall = std::max(largestFall, ramp[i - 1] - ramp[i]);
    }
    EXPECT_LT(largestFall, 4 * step) << "no frame repeated";
    if (c.resumesWhereHeard) {
      EXPECT_LT(largestJump, 4 * step) << "no frame lost";
      EXPECT_NEAR(static_cast<double>(ramp.size()), seconds * 44100, 50.0);
    } else {
      EXPECT_GT(largestJump, 0.05f * 44100 * step) << "what was taken back is not heard after the stop";
    }
    BASS_StreamFree(stream);
  }
}

// A stream paused while another plays: the other is heard as it was mixed, without a
// step, while the paused one is gone at once.
TEST_F(Playback, OtherStreamsPlayOnUnchangedThroughAPause) {
  const HqLead lead;
  constexpr float kLevel = 0.3f;
  HSTREAM playsOn = open(sine(440.0, 3.0, 2, 44100, kLevel));
  HSTREAM paused = open(sine(1000.0, 3.0, 2, 44100, kLevel));
  MonitorRecorder recorder;
  ASSERT_TRUE(BASS_ChannelPlay(playsOn, false));
  ASSERT_TRUE(BASS_ChannelPlay(paused, false));
  std::this_thread::sleep_for(800ms);
  const std::int64_t click = MonitorRecorder::NowNs();
  ASSERT_TRUE(BASS_ChannelPause(paused));
  std::this_thread::sleep_for(700ms);
  const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  const long at = playedFrameAt(recorder, click);
  const auto ms = [](long n) { return static_cast<size_t>(n * kMonitorRate / 1000); };
  ASSERT_GT(at, static_cast<long>(ms(300)));
  ASSERT_LT(static_cast<size_t>(at) + ms(550), left.size());
  const size_t after = static_cast<size_t>(at) + ms(kHeardWithinMs);
  EXPECT_LT(ToneAmplitude(left, after, ms(400), 1000.0, kMonitorRate), 0.003) << "the paused stream is gone";
  EXPECT_NEAR(ToneAmplitude(left, after, ms(400), 440.0, kMonitorRate), kLevel, 0.005) << "the other plays on";
  // Both sines' steepest slopes together bound every step while both play.
  const double steepest = 2 * M_PI * (440.0 + 1000.0) * kLevel / 44100;
  EXPECT_LT(LargestStep(left, static_cast<size_t>(at) - ms(200), after + ms(400)), 1.2 * steepest);
  BASS_StreamFree(playsOn);
  BASS_StreamFree(paused);
}
