// The batch analysis shows every song's tempo as the main window's tempo label shows
// it after loading the song, on both engines: the same length, span and detection,
// down to the detector's value. Songs at tempi across the range, a song without a
// beat (no tempo: the label falls back to 100, the analysis says "-"), one too short
// for the detection span, WAV at two rates and MP3.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <sndfile.h>

#include "app/TL_Main.h"
#include "app/analyze/analyze_support.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine/engine_fixture.h"

using namespace analyze_test;

namespace {

const QVector<SongSpec> kSongs = {
    {"slow_74.wav", 74.0, "D major", 44100, 2, 14.0},
    {"mid_123.5.mp3", 123.5, "B minor", 44100, 2, 14.0},
    {"fast_176.wav", 176.0, "Bb major", 48000, 1, 14.0},
    {"short_131.wav", 131.0, "E minor", 44100, 2, 3.0},
};

class AnalyzeMatchesEngine : public EngineTest {
 protected:
  // The tempo label's text once detection after loading `path` has ended.
  QString LabelAfterLoad(const QString& path, bool hq) {
    MainForm->L_Tempo->setText("-");
    MainForm->FUseDirac = hq;
    AudioPlayer->FTempoPercent = 0;
    EXPECT_TRUE(AudioPlayer->LoadSong(path, MainForm->SongSettings()));
    MainForm->FSongFile = path;
    RunEventsUntil([&] { return MainForm->L_Tempo->text() != "-" && !MainForm->L_Tempo->text().endsWith('%'); },
                   30000);
    return MainForm->L_Tempo->text();
  }
};

TEST_F(AnalyzeMatchesEngine, TempoIsTheLabelsTempo) {
  CreateEngine();
  ASSERT_TRUE(MakeSongs(dir->path(), kSongs));
  // A held chord: no beat.
  const QString chord = Path("chord.wav");
  ASSERT_TRUE(WriteWav(chord, Harmonics(220.0, 12.0, 44100, 2), 44100, 2, SF_FORMAT_PCM_16));

  QStringList files;
  for (const SongSpec& song : kSongs) files << Path(song.name);
  files << chord;
  const Outcome run = RunRender(QStringList{"--analyze"} + files);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QStringList lines = run.lines();
  ASSERT_EQ(lines.size(), files.size() + 1);

  for (int i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].toStdString());
    const QStringList f = lines[i + 1].split('\t');
    ASSERT_EQ(f.size(), 7);
    for (const bool hq : {false, true}) {
      SCOPED_TRACE(hq ? "HQ" : "LQ");
      const QString label = LabelAfterLoad(files[i], hq);
      EXPECT_EQ(f[1].toInt(), AudioPlayer->FSongLength);
      if (AudioPlayer->FBPMChannel == 0) {
        // No tempo found: the label shows its percent fallback.
        EXPECT_EQ(label, "100");
        EXPECT_EQ(f[2], "-");
        EXPECT_EQ(f[3], "-");
        continue;
      }
      char exact[32];
      std::snprintf(exact, sizeof exact, "%.2f", double(AudioPlayer->FBPM));
      EXPECT_EQ(f[2], label);
      EXPECT_EQ(f[3], exact);
    }
  }
  // The songs with a beat have a tempo; the chord and the short song have none.
  for (int i : {1, 2, 3}) EXPECT_NE(lines[i].split('\t')[2], "-") << lines[i].toStdString();
  for (int i : {4, 5}) EXPECT_EQ(lines[i].split('\t')[2], "-") << lines[i].toStdString();
}

}  // namespace
