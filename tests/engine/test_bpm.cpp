// BPM detection after a load: the tempo label's progress and result, a song without
// a beat, and a load that arrives while a detection runs.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <cmath>
#include <sndfile.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"

namespace {

class BpmTest : public EngineTest {
 protected:
  // Loads as the main window's OpenSong does and records every text of the label
  // until detection has ended.
  QStringList LoadAndWatch(const QString& path, bool hq) {
    MainForm->L_Tempo->setText("-");
    MainForm->FUseDirac = hq;
    AudioPlayer->FTempoPercent = 0;
    AudioPlayer->FPitchSemitones = 0;
    EXPECT_TRUE(AudioPlayer->LoadSong(path, MainForm->SongSettings()));
    MainForm->FSongFile = path;
    return WatchLabel();
  }
  QStringList WatchLabel() {
    QStringList texts{MainForm->L_Tempo->text()};
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (MainForm->L_Tempo->text() != texts.last()) texts << MainForm->L_Tempo->text();
    });
    watch.start(0);
    RunEventsUntil([&] { return texts.last() != "-" && !texts.last().endsWith('%'); }, 30000);
    return texts;
  }
};

}  // namespace

TEST_F(BpmTest, LabelShowsProgressThenTheDetectedTempo) {
  CreateEngine();
  const QString song = Path("groove.wav");
  ASSERT_TRUE(WriteWav(song, Groove(120.0, 24.0), 44100, 2, SF_FORMAT_PCM_16));
  const QStringList texts = LoadAndWatch(song, false);
  ASSERT_GE(texts.size(), 4) << texts.join(' ').toStdString();
  EXPECT_EQ(texts.first(), "-");
  EXPECT_EQ(texts.last(), "120") << texts.join(' ').toStdString();
  std::vector<int> percents;
  for (const QString& t : texts.mid(1, texts.size() - 2)) {
    ASSERT_TRUE(t.endsWith('%')) << t.toStdString();
    percents.push_back(t.chopped(1).toInt());
  }
  EXPECT_GE(percents.size(), 2u);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_NE(AudioPlayer->FBPMChannel, 0u);
  EXPECT_NEAR(AudioPlayer->FBPM, 120.0f, 0.5f);

  // One step faster on the LQ engine: the translation gives the BPM at the new rate.
  AudioPlayer->SetTempo(100.0f / AudioPlayer->FBPM);
  AudioPlayer->ShowTempo();
  EXPECT_EQ(MainForm->L_Tempo->text(), "121");
  // Discarding the BPM switches the label to percent.
  AudioPlayer->SetTempo(0.0f);
  AudioPlayer->ResetBPM();
  EXPECT_EQ(AudioPlayer->FBPMChannel, 0u);
  EXPECT_EQ(AudioPlayer->FBPM, 100.0f);
  EXPECT_EQ(MainForm->L_Tempo->text(), "100");
}

TEST_F(BpmTest, HqShowsTheTempoAtTheTimeFactor) {
  CreateEngine();
  const QString song = Path("groove.wav");
  ASSERT_TRUE(WriteWav(song, Groove(120.0, 20.0), 44100, 2, SF_FORMAT_PCM_16));
  const QStringList texts = LoadAndWatch(song, true);
  ASSERT_EQ(texts.last(), "120") << texts.join(' ').toStdString();
  const float bpm = AudioPlayer->FBPM;
  AudioPlayer->SetTempo(bpm / (bpm + 1));
  AudioPlayer->ShowTempo();
  EXPECT_EQ(MainForm->L_Tempo->text(), "121");
}

TEST_F(BpmTest, ASilentSongEndsAtOneHundred) {
  CreateEngine();
  const QString song = Path("silence.wav");
  ASSERT_TRUE(WriteWav(song, std::vector<float>(44100 * 2 * 12, 0.0f), 44100, 2, SF_FORMAT_PCM_16));
  for (const bool hq : {false, true}) {
    const QStringList texts = LoadAndWatch(song, hq);
    EXPECT_EQ(texts.last(), "100") << texts.join(' ').toStdString();
    EXPECT_EQ(AudioPlayer->FBPMChannel, 0u);
    EXPECT_EQ(AudioPlayer->FBPM, 100.0f);
  }
}

TEST_F(BpmTest, ALoadDuringDetectionKeepsTheNewSongsResult) {
  CreateEngine();
  const QString groove = Path("groove.wav");
  const QString silence = Path("silence.wav");
  ASSERT_TRUE(WriteWav(groove, Groove(120.0, 40.0), 44100, 2, SF_FORMAT_PCM_16));
  ASSERT_TRUE(WriteWav(silence, std::vector<float>(44100 * 2 * 12, 0.0f), 44100, 2, SF_FORMAT_PCM_16));
  MainForm->FUseDirac = false;
  ASSERT_TRUE(AudioPlayer->LoadSong(groove, MainForm->SongSettings()));
  MainForm->FSongFile = groove;
  MainForm->L_Tempo->setText("-");
  // As soon as the first song's detection reports progress, load the second.
  bool reloaded = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!reloaded && MainForm->L_Tempo->text().endsWith('%')) {
      reloaded = true;
      MainForm->L_Tempo->setText("-");
      EXPECT_TRUE(AudioPlayer->LoadSong(silence, MainForm->SongSettings()));
      MainForm->FSongFile = silence;
    }
  });
  watch.start(0);
  const QStringList texts = WatchLabel();
  watch.stop();
  ASSERT_TRUE(reloaded);
  // The label ends on the second song's result and stays there.
  EXPECT_EQ(texts.last(), "100") << texts.join(' ').toStdString();
  RunEventsUntil([&] { return false; }, 300);
  EXPECT_EQ(MainForm->L_Tempo->text(), "100");
  EXPECT_EQ(AudioPlayer->FBPMChannel, 0u);
  EXPECT_EQ(AudioPlayer->FBPM, 100.0f);
}

TEST_F(BpmTest, APendingDetectionDoesNotRunInsideTheNextLoad) {
  CreateEngine();
  const QString groove = Path("groove.wav");
  const QString quiet = Path("quiet_mono.wav");
  ASSERT_TRUE(WriteWav(groove, Groove(120.0, 12.0), 44100, 2, SF_FORMAT_PCM_16));
  ASSERT_TRUE(WriteWav(quiet, std::vector<float>(22050 * 400, 0.0f), 22050, 1, SF_FORMAT_PCM_16));
  MainForm->FUseDirac = false;
  ASSERT_TRUE(AudioPlayer->LoadSong(groove, MainForm->SongSettings()));
  MainForm->FSongFile = groove;
  // The next load converts for a while and lets the 40 ms timer's tick through.
  MainForm->L_Tempo->setText("-");
  bool progressDuringLoad = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (MainForm->L_Tempo->text() != "-") progressDuringLoad = true;
  });
  watch.start(0);
  QElapsedTimer clock;
  clock.start();
  MainForm->FUseDirac = true;
  ASSERT_TRUE(AudioPlayer->LoadSong(quiet, MainForm->SongSettings()));
  watch.stop();
  ASSERT_GT(clock.elapsed(), 120);  // the conversion outlasted the 40 ms timer's interval
  EXPECT_FALSE(progressDuringLoad);
  EXPECT_EQ(AudioPlayer->FBPMChannel, 0u);
  MainForm->FSongFile = quiet;
  const QStringList texts = WatchLabel();
  EXPECT_EQ(texts.last(), "100") << texts.join(' ').toStdString();
}
