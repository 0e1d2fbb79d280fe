// The HQ engine resuming after a key or tempo change, heard through the audio server:
// the new instances start inside the song, primed with the audio before the resume
// point, so the first blocks after the pause are as free of high frequencies as the
// steady chord. Started on a hard edge, a fresh instance bursts above 2.5 kHz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sndfile.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"
#include "support/takes.h"

namespace {

const std::vector<double> kResumeChord = {220.0, 261.63, 329.63};  // A minor
constexpr std::size_t kShareWindow = 2048;                          // 46 ms
constexpr std::size_t kShareHop = 256;
// Primed, the resumes measure -99 to -102 dB; unprimed, the best of three takes -38
// at 11 -> 12 and -80 to -91 for the other changes.
constexpr double kCleanDb = -90.0;

struct ResumeCase {
  const char* name;
  float fromSemitones, toSemitones;
  float toTime;  // the time factor after the change (1.0 before it)
};

void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }

class HqResume : public EngineTest, public ::testing::WithParamInterface<ResumeCase> {};

}  // namespace

TEST_P(HqResume, StartsAsCleanAsTheSteadyChord) {
  const ResumeCase c = GetParam();
  CreateEngine();
  const QString path = Path("chord.wav");
  ASSERT_TRUE(WriteWav(path, Tones(kResumeChord, 0.2, FramesOf(4.0, 44100), 44100, 2), 44100, 2, SF_FORMAT_FLOAT));
  ASSERT_TRUE(Load(path, true));
  // Up to three changes, each from the case's first key: under a full suite the
  // server now and then takes the resumed stream in with a cut (seen once in a few
  // runs, at the resume, on one change only), where instances started on a hard edge
  // of the song burst at every change.
  const int kTakes = ListeningTakes(3);
  for (int take = 1;; ++take) {
    AudioPlayer->SetPitch(c.fromSemitones);
    AudioPlayer->SetTempo(1.0f);
    MonitorRecorder recorder(sink->name);
    AudioPlayer->Play();
    RunEvents(700);
    // The change as the window makes it while the song plays: pause, new instances, play.
    const std::size_t changeAt = recorder.Frames();
    AudioPlayer->Pause();
    if (c.toSemitones != c.fromSemitones) AudioPlayer->SetPitch(c.toSemitones);
    if (c.toTime != 1.0f) AudioPlayer->SetTempo(c.toTime);
    AudioPlayer->Play();
    RunEvents(600);
    const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
    AudioPlayer->Pause();
    ASSERT_GT(changeAt, kShareWindow);
    ASSERT_GT(left.size(), changeAt + 44100 / 2);

    // Every window with sound throughout from a quarter second before the change on
    // (the chord's last steady blocks and the fade into the pause), the one from the
    // first frame of the resumed sound, and those after it. A window that is mostly
    // the pause's silence holds little more than a fade's own ramp, whose spread shows
    // above 2.5 kHz against so little sound.
    const auto soundThroughout = [&](std::size_t at) {
      for (std::size_t piece = at; piece < at + kShareWindow; piece += kShareWindow / 8)
        if (Rms(left, piece, kShareWindow / 8) < 0.01) return false;
      return true;
    };
    std::size_t resumed = changeAt;
    for (std::size_t quiet = 0; resumed < left.size() && !(quiet >= 2205 && std::fabs(left[resumed]) > 0.005f); ++resumed)
      quiet = std::fabs(left[resumed]) > 0.005f ? 0 : quiet + 1;
    double loudest = -300.0;
    std::size_t loudestAt = 0, windows = 0;
    for (std::size_t at = changeAt - 44100 / 4; at + kShareWindow <= left.size(); at += kShareHop) {
      if (at > resumed && at < resumed + kShareHop) at = resumed;
      if (at != resumed && !soundThroughout(at)) continue;
      ++windows;
      const double share = HighShareDb(left, at, kShareWindow, 2500.0, kMonitorRate);
      if (share > loudest) loudest = share, loudestAt = at;
    }
    RecordProperty("high_share_db", std::to_string(loudest));
    EXPECT_GT(windows, 44100u / 2 / kShareHop) << "too little sound heard";
    const double atMs = (double(loudestAt) - double(changeAt)) / 44.1;
    if (loudest <= kCleanDb || take == kTakes) {
      EXPECT_LE(loudest, kCleanDb) << "at " << atMs << " ms from the change, in each of " << kTakes << " changes";
      break;
    }
    std::cout << "change " << take << ": " << loudest << " dB at " << atMs << " ms from it\n";
  }
  EXPECT_TRUE(boxes.empty());
}

// Jumps whose resumes burst with an unprimed start (the figures at kCleanDb): the top
// of the range, both sides of the unshifted key, and a tempo step. Jumps to lower keys
// burst far less unprimed and show nothing more.
INSTANTIATE_TEST_SUITE_P(Changes, HqResume,
                         ::testing::Values(ResumeCase{"Up11To12", 11, 12, 1.0f}, ResumeCase{"Up0To1", 0, 1, 1.0f},
                                           ResumeCase{"DownTo0", 1, 0, 1.0f}, ResumeCase{"UpTo0", -1, 0, 1.0f},
                                           ResumeCase{"TempoStep", 3, 3, 120.0f / 121.0f}),
                         [](const auto& info) { return std::string(info.param.name); });
