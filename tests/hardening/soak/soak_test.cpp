// Soak: the HQ engine playing through the test audio server while the key or the
// tempo changes every 200 ms, with seeks and loads in between. Nothing crashes, no
// message appears, the layer reports no dropped output block, and the resident
// memory stays within a small bound of where it stood after the warm-up.
//
// TONALIFT_SOAK_SECONDS sets the length (default 60 s; run it longer by hand).
#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <cstdio>
#include <sndfile.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine/engine_fixture.h"
#include "hardening/support/program_windows.h"
#include "platform/audio/output_backend.h"
#include "platform/widgets/skin_widgets.h"

namespace {

constexpr int kStepMs = 200;
constexpr double kWarmUpSeconds = 15;
constexpr double kRssBoundMb = 24;

double ResidentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

// A tone of six harmonics with a 1 kHz click on every beat at 120 BPM.
QString ClickedTone(const QString& path, double seconds, int rate, int channels) {
  std::vector<float> samples = Harmonics(220.0, seconds, rate, channels);
  const std::size_t frames = samples.size() / std::size_t(channels);
  for (std::size_t i = 0; i < frames; ++i) {
    const double inBeat = std::fmod(double(i) / rate, 0.5);
    if (inBeat < 0.01)
      for (int c = 0; c < channels; ++c)
        samples[i * std::size_t(channels) + std::size_t(c)] += 0.4f * float(std::sin(2 * M_PI * 1000.0 * inBeat));
  }
  return WriteWav(path, samples, rate, channels, SF_FORMAT_PCM_16) ? path : QString();
}

TEST(Soak, HqPlaysThroughChangesSeeksAndLoadsWithoutGrowingOrDropping) {
  if (!hardening::EnsureProgram()) GTEST_SKIP() << "no test audio server (PULSE_SERVER unset)";
  const double seconds = qEnvironmentVariableIsSet("TONALIFT_SOAK_SECONDS")
                             ? qEnvironmentVariable("TONALIFT_SOAK_SECONDS").toDouble()
                             : 60.0;
  const QStringList songs = {ClickedTone(hardening::Folder() + "/stereo44k.wav", 40.0, 44100, 2),
                             ClickedTone(hardening::Folder() + "/mono48k.wav", 25.0, 48000, 1)};
  ASSERT_FALSE(songs[0].isEmpty());
  ASSERT_FALSE(songs[1].isEmpty());
  MainForm->FDiracToUse = true;

  int loads = 0, seeks = 0, changes = 0;
  const auto load = [&] {
    MainForm->OpenSong(songs[loads++ % songs.size()]);
    ASSERT_TRUE(MainForm->FSongLoaded);
    ASSERT_TRUE(MainForm->FUseDirac);
    MainForm->Btn_PlayClick();
  };
  load();
  const std::uint64_t underrunsBefore = tonalift::audio::outputUnderruns();
  double warmRss = 0, peakRss = 0;
  unsigned random = 12345;
  QElapsedTimer clock;
  clock.start();
  std::uint64_t underrunsSoFar = underrunsBefore;
  std::string drops;  // where output blocks were dropped, for the failure message
  for (int step = 0; clock.elapsed() < seconds * 1000; ++step) {
    // One action every 200 ms by the clock; a change itself pauses the song for a
    // moment, so a late one follows the one before at once.
    RunEventsUntil([&] { return clock.elapsed() >= qint64(step) * kStepMs; }, kStepMs);
    ASSERT_TRUE(hardening::Messages().empty()) << hardening::Messages()[0].text.toStdString();
    random = random * 1103515245u + 12345u;
    const char* action = "change";
    if (step % 40 == 39) {
      action = "load";
      load();
    } else if (step % 9 == 4) {
      action = "seek";
      MainForm->TrackBarMouseDown();
      MainForm->TrackBar->setPosition(qint64((random >> 8) % unsigned(std::max<qint64>(AudioPlayer->FSongLength - 3000, 1))));
      MainForm->TrackBarMouseUp();
      ++seeks;
    } else {
      // Key and tempo walk up and down within their ranges.
      const int phase = (step / 2) % 16;
      const bool up = phase < 4 || phase >= 12;
      if (step % 2 == 0) up ? MainForm->Btn_TransposeUpClick() : MainForm->Btn_TransposeDownClick();
      else up ? MainForm->Btn_TempoUpClick() : MainForm->Btn_TempoDownClick();
      ++changes;
    }
    if (!AudioPlayer->FPlaying) MainForm->Btn_PlayClick();  // after the end of the song
    if (const std::uint64_t now = tonalift::audio::outputUnderruns(); now != underrunsSoFar) {
      drops += " " + std::to_string(now - underrunsSoFar) + " around the " + action + " at " +
               std::to_string(clock.elapsed()) + " ms;";
      underrunsSoFar = now;
    }
    const double rss = ResidentMb();
    if (warmRss == 0 && clock.elapsed() >= kWarmUpSeconds * 1000) warmRss = rss;
    peakRss = std::max(peakRss, rss);
  }
  MainForm->Btn_StopClick();
  const std::uint64_t dropped = tonalift::audio::outputUnderruns() - underrunsBefore;
  const double endRss = ResidentMb();
  std::printf("soak: %.0f s, %d changes, %d seeks, %d loads; RSS after warm-up %.1f MB, peak %.1f MB, end %.1f MB; "
              "dropped output blocks %llu\n",
              clock.elapsed() / 1000.0, changes, seeks, loads, warmRss, peakRss, endRss,
              static_cast<unsigned long long>(dropped));
  EXPECT_EQ(dropped, 0u) << drops;
  if (warmRss > 0) {
    EXPECT_LT(peakRss - warmRss, kRssBoundMb);
  }
  EXPECT_TRUE(hardening::Messages().empty());
}

}  // namespace
