// HQ key and tempo changes made without a pause, heard through the audio server: the
// running instances take the new factors while the song plays on, the new key is in
// tune and heard soon after the change, the sound never stops and the join has no
// click; quick changes are heard one after another as they come.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cmath>
#include <sndfile.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"

namespace {

constexpr double kToneHz = 440.0;
constexpr std::size_t kWindow = 441;  // 10 ms

class HqLiveTest : public EngineTest {
 protected:
  // A steady sine on the HQ engine with changes made without a pause, at `semitones`
  // and `timeFactor` before it plays.
  void LoadTone(double seconds, float semitones, float timeFactor) {
    CreateEngine();
    const QString path = Path("tone.wav");
    ASSERT_TRUE(WriteWav(path, Sine(kToneHz, seconds, 44100, 2), 44100, 2, SF_FORMAT_FLOAT));
    MainForm->FDiracLiveChanges = true;
    ASSERT_TRUE(Load(path, true));
    AudioPlayer->SetPitch(semitones);
    AudioPlayer->SetTempo(timeFactor);
  }
};

// The frequency in each 10 ms window from `first` on, 0 where it is near silent.
std::vector<double> WindowFrequencies(const std::vector<float>& left, std::size_t first) {
  std::vector<double> hz;
  for (std::size_t at = first; at + kWindow <= left.size(); at += kWindow)
    hz.push_back(Rms(left, at, kWindow) > 0.05 ? SineFrequency(left, at, kWindow, kMonitorRate) : 0.0);
  return hz;
}

// The longest run of near-silent 10 ms windows between the first and the last loud one.
std::size_t LongestGapWindows(const std::vector<double>& hz) {
  std::size_t longest = 0, run = 0;
  bool loudSeen = false;
  for (double f : hz) {
    if (f > 0.0) {
      if (loudSeen) longest = std::max(longest, run);
      loudSeen = true;
      run = 0;
    } else {
      ++run;
    }
  }
  return longest;
}

struct LiveCase {
  const char* name;
  float fromSemitones, toSemitones;
  float fromTime, toTime;
  bool formant = false;
  // The loudest share above 2.5 kHz allowed around the join. An octave jump moves the
  // stretcher's whole spectrum at once and reads -58 to -65 dB; a resume on a hard
  // edge of the song reads -32 dB, a click of the join is held by the step check.
  double highShareLimitDb = -60.0;
};

void PrintTo(const LiveCase& c, std::ostream* out) { *out << c.name; }

class HqLiveChange : public HqLiveTest, public ::testing::WithParamInterface<LiveCase> {};

}  // namespace

TEST_P(HqLiveChange, LandsInTuneSoonWithoutAGapOrAClick) {
  const LiveCase c = GetParam();
  LoadTone(5.0, c.fromSemitones, c.fromTime);
  AudioPlayer->SetDiracFormant(c.formant);
  AudioPlayer->SetPitch(c.fromSemitones);
  MonitorRecorder recorder(sink->name);
  AudioPlayer->Play();
  RunEvents(900);
  // The recording's length when the change is made: what is heard from then on is
  // at most that far in, the recorder's own latency included.
  const std::size_t changeAt = recorder.Frames();
  const std::int64_t changeNs = MonitorRecorder::NowNs();
  AudioPlayer->SetPitch(c.toSemitones);
  AudioPlayer->SetTempo(c.toTime);
  EXPECT_TRUE(AudioPlayer->FPlaying);
  RunEvents(1100);
  const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  ASSERT_GT(changeAt, 22050u);
  ASSERT_GT(left.size(), changeAt + 44100);

  const double before = kToneHz * std::pow(2.0, c.fromSemitones / 12.0);
  const double after = kToneHz * std::pow(2.0, c.toSemitones / 12.0);
  const std::vector<double> hz = WindowFrequencies(left, 0);
  EXPECT_EQ(LongestGapWindows(hz), 0u) << "the sound stopped";

  // Pitch after the change, over the last half second.
  const double heard = PeakFrequency(left, left.size() - 22050, 22050, after * 0.9, after * 1.1, kMonitorRate);
  EXPECT_NEAR(Cents(heard, after), 0.0, 1.0);

  // Time to the new key, from the change to when the sink played the first 10 ms
  // window from which on every window is within 10 cents of it (a window is too
  // short for a finer reading, so this is up to one window late). The engine adds no
  // wait: the instances resample after the stretch, so their next block has the new
  // key; before it is heard come the blocks mixed already (the lead, two of the
  // device's periods) and what the device holds at the server (one period).
  if (c.fromSemitones != c.toSemitones) {
    std::size_t landed = hz.size();
    for (std::size_t w = hz.size(); w-- > changeAt / kWindow;) {
      if (std::fabs(Cents(hz[w], after)) > 10.0) break;
      landed = w;
    }
    const double ms = double(recorder.PlayedAtNs(landed * kWindow) - changeNs) / 1e6;
    RecordProperty("ms_to_new_key", std::to_string(ms));
    EXPECT_LE(ms, 100.0) << "new key heard " << ms << " ms after the change";
  }

  // No click: no step beyond the sound's own slope at either key (the half second
  // before the change is heard and the half second after the join), no burst of
  // high frequencies around the change.
  const std::size_t from = changeAt - 22050, joined = changeAt + 22050;
  const float ownSlope = std::max(LargestStep(left, from, changeAt), LargestStep(left, joined, joined + 22050));
  EXPECT_GT(ownSlope, 0.5 * 2.0 * M_PI * std::min(before, after) * 0.5 / kMonitorRate);  // the tone is there
  const float step = LargestStep(left, changeAt, joined);
  EXPECT_LE(step, 1.5f * ownSlope) << "own slope " << ownSlope;
  double loudest = -300.0;
  for (std::size_t at = from; at + 2048 <= joined; at += 1024)
    loudest = std::max(loudest, HighShareDb(left, at, 2048, 2500.0, kMonitorRate));
  RecordProperty("high_share_db", std::to_string(loudest));
  EXPECT_LE(loudest, c.highShareLimitDb);
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HqLiveChange,
    ::testing::Values(LiveCase{"Up1", 0, 1, 1, 1}, LiveCase{"Down1", 0, -1, 1, 1}, LiveCase{"BackFromUp", 1, 0, 1, 1},
                      LiveCase{"BackFromDown5", -5, 0, 1, 1}, LiveCase{"ResetFrom12", 12, 0, 1, 1, false, -55.0},
                      LiveCase{"Faster", 3, 3, 1, 120.0f / 121.0f}, LiveCase{"KeyAndSlower", 0, 2, 1, 120.0f / 119.0f},
                      LiveCase{"Up3Formant", 0, 3, 1, 1, true}, LiveCase{"BackFromUp3Formant", 3, 0, 1, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HqLiveTest, QuickChangesAreHeardOneAfterAnother) {
  LoadTone(5.0, 0.0f, 1.0f);
  MonitorRecorder recorder(sink->name);
  AudioPlayer->Play();
  RunEvents(700);
  for (int n = 1; n <= 4; ++n) {
    AudioPlayer->SetPitch(float(n));
    RunEvents(150);
  }
  RunEvents(600);
  const std::vector<double> hz = WindowFrequencies(Channel(recorder.Stop(), 2, 0), 0);
  EXPECT_EQ(LongestGapWindows(hz), 0u);
  // The keys heard, each counted once it held for 50 ms: 0, 1, 2, 3, 4 in order.
  std::vector<int> keys;
  int run = 0, runKey = 99;
  for (double f : hz) {
    const int key = f > 0.0 ? int(std::lround(12.0 * std::log2(f / kToneHz))) : 99;
    run = key == runKey ? run + 1 : 1;
    runKey = key;
    if (run == 5 && key != 99 && (keys.empty() || keys.back() != key)) keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(boxes.empty());
}
