// Songs remembered: a song's loop, markers, key, tempo step and engine come back when
// it is loaded again, found by its audio even after a rename; key, tempo step and
// engine only with "remember key and tempo per song" on. The store keeps 200 songs
// and lets the one used longest ago go.
#include <QFile>
#include <QLabel>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/SongFingerprint.h"
#include "engine/TL_AudioPlayer.h"
#include "ui/main/PlayerActions.h"
#include "ui/practice/PracticeActions.h"
#include "ui/window_test_support.h"

namespace window_test {
namespace {

// The memories as a program started now would read them from the store.
TSongMemories ReadAfterRestart() {
  TSongMemories memories;
  MainForm->WriteToStore([&](TMyRegistry& registry) { memories.Load(registry); });
  return memories;
}

class SongMemory : public WindowTest {
 protected:
  void TearDown() override {
    MainForm->FRememberKeyAndTempo = false;
    WindowTest::TearDown();
  }
  // A click song played with a loop, two markers, +2 semitones and 23 cents, 3 steps faster,
  // then left for another song; returns its path.
  QString PractisedSong(const QString& name, double bpm) {
    const QString path = ClickSong(name, 20.0, bpm);
    EXPECT_TRUE(LoadSong(path, /*hq=*/false));
    AudioPlayer->SetLoopStart(2000);
    AudioPlayer->SetLoopEnd(4000);
    EXPECT_TRUE(AudioPlayer->SetLoopOn(true));
    AudioPlayer->FMarkers.Set({{"verse", 1000}, {"chorus", 5000}});
    MainForm->Btn_TransposeUpClick();
    MainForm->Btn_TransposeUpClick();
    MainForm->SetCents(23);
    MainForm->SetTempoStep(3);
    EXPECT_EQ(MainForm->FTempoStep, 3);
    EXPECT_TRUE(LoadSong(ClickSong("other.wav", 20.0, 90.0), /*hq=*/false));
    return path;
  }
};

TEST_F(SongMemory, ComesBackAfterARestartAndARenameWithKeyAndTempoWhenAskedFor) {
  MainForm->FRememberKeyAndTempo = true;
  const QString practised = PractisedSong("practised.wav", 120.0);
  const QString renamed = TestFolder("moved") + "/renamed.wav";
  ASSERT_TRUE(QFile::rename(practised, renamed));

  const std::optional<TSongMemory> stored = ReadAfterRestart().Find(SongFingerprint(renamed));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->LoopStartMs, 2000);
  EXPECT_EQ(stored->LoopEndMs, 4000);
  EXPECT_TRUE(stored->LoopOn);
  EXPECT_EQ(stored->Markers, (std::vector<TMarker>{{"verse", 1000}, {"chorus", 5000}}));
  EXPECT_EQ(stored->Transpose, 2);
  EXPECT_EQ(stored->Cents, 23);
  EXPECT_EQ(stored->TempoStep, 3);
  EXPECT_FALSE(stored->UseDirac);

  ASSERT_TRUE(LoadSong(renamed, /*hq=*/false));
  EXPECT_TRUE(AudioPlayer->LoopOn());
  EXPECT_EQ(AudioPlayer->LoopStartMs(), 2000);
  EXPECT_EQ(AudioPlayer->LoopEndMs(), 4000);
  EXPECT_EQ(AudioPlayer->FMarkers.List().size(), 2u);
  EXPECT_EQ(MainForm->FTranspose, 2);
  EXPECT_EQ(MainForm->FCents, 23);
  EXPECT_EQ(MainForm->L_Transpose->text(), "2");
  EXPECT_FLOAT_EQ(AudioPlayer->FPitchSemitones, 2.23f) << "the key heard is the key remembered, cents and all";
  EXPECT_EQ(MainForm->FTempoStep, 3);  // once the tempo was detected
  EXPECT_EQ(MainForm->L_Tempo->text(), "123");
}

// A named marker is in the store as soon as it is made, not only when the song is
// left: a program that ends without leaving it (killed, crashed) keeps it.
// What a killed program would lose otherwise: each is in the store once it is made.
TEST_F(SongMemory, MarkersAndTheLoopAreStoredAsSoonAsTheyAreMade) {
  const QString path = ClickSong("marked.wav", 20.0, 110.0);
  ASSERT_TRUE(LoadSong(path, /*hq=*/false));
  const auto stored = [&] { return ReadAfterRestart().Find(SongFingerprint(path)).value_or(TSongMemory{}); };
  tonalift::practice::addMarker(*MainForm, "bridge", 3000);
  EXPECT_EQ(stored().Markers, (std::vector<TMarker>{{"bridge", 3000}}));

  tonalift::practice::markLoop(*MainForm, 8000, 4000);  // a drag on the waveform, right to left
  EXPECT_EQ(stored().LoopStartMs, 4000);
  EXPECT_EQ(stored().LoopEndMs, 8000);
  EXPECT_FALSE(stored().LoopOn);
  tonalift::ui::toggleLoop(*MainForm);  // L
  EXPECT_TRUE(stored().LoopOn);
  tonalift::practice::moveLoopEnd(*MainForm, 9000);  // B's handle dragged
  EXPECT_EQ(stored().LoopEndMs, 9000);
  tonalift::ui::seekTo(*MainForm, 5000);
  tonalift::ui::markLoopStart(*MainForm);  // [
  EXPECT_EQ(stored().LoopStartMs, 5000);
  tonalift::ui::toggleLoop(*MainForm);
  EXPECT_FALSE(stored().LoopOn);
}

TEST_F(SongMemory, WithoutTheSettingKeyAndTempoStartFromTheSongsOwn) {
  MainForm->FRememberKeyAndTempo = false;
  const QString practised = PractisedSong("practised-plain.wav", 100.0);
  ASSERT_TRUE(LoadSong(practised, /*hq=*/false));
  EXPECT_TRUE(AudioPlayer->LoopOn());
  EXPECT_EQ(AudioPlayer->LoopStartMs(), 2000);
  EXPECT_EQ(AudioPlayer->FMarkers.List().size(), 2u);
  EXPECT_EQ(MainForm->FTranspose, 0);
  EXPECT_EQ(MainForm->FCents, 0);
  EXPECT_EQ(MainForm->FTempoStep, 0);
  EXPECT_EQ(MainForm->L_Tempo->text(), "100");
}

// A corrected tempo is the song's own from then on, stored at once, with or without
// the setting; a remembered step is a step of it.
TEST_F(SongMemory, ACorrectedTempoComesBackBeforeTheRememberedStep) {
  for (const bool keyAndTempo : {true, false}) {
    SCOPED_TRACE(keyAndTempo ? "key and tempo remembered" : "key and tempo not remembered");
    MainForm->FRememberKeyAndTempo = keyAndTempo;
    // Two songs with sounds of their own: a song with another's sound is found as it.
    const double bpm = keyAndTempo ? 120.0 : 130.0;
    const QString song = ClickSong(keyAndTempo ? "corrected.wav" : "corrected-plain.wav", 18.0, bpm);
    ASSERT_TRUE(LoadSong(song, /*hq=*/false));
    const float corrected = AudioPlayer->FBPM / 2.0f;
    MainForm->ScaleSongTempo(0.5);
    const std::optional<TSongMemory> atOnce = ReadAfterRestart().Find(SongFingerprint(song));
    ASSERT_TRUE(atOnce.has_value()) << "stored as soon as it is made";
    EXPECT_FLOAT_EQ(atOnce->SongBpm, corrected);
    MainForm->SetTempoStep(3);
    EXPECT_EQ(MainForm->L_Tempo->text(), QString::number(bpm / 2 + 3));
    ASSERT_TRUE(LoadSong(ClickSong("other.wav", 20.0, 90.0), /*hq=*/false));
    EXPECT_FALSE(MainForm->FSongBpm.has_value());

    const std::optional<TSongMemory> stored = ReadAfterRestart().Find(SongFingerprint(song));
    ASSERT_TRUE(stored.has_value());
    EXPECT_FLOAT_EQ(stored->SongBpm, corrected);
    ASSERT_TRUE(LoadSong(song, /*hq=*/false));
    EXPECT_FLOAT_EQ(AudioPlayer->FBPM, corrected);
    EXPECT_EQ(MainForm->L_Tempo->text(), QString::number(bpm / 2 + (keyAndTempo ? 3 : 0)));
  }
}

TEST_F(SongMemory, KeepsTwoHundredSongsAndDropsTheOneUsedLongestAgo) {
  TSongMemories memories;
  const auto song = [](int n) { return QStringLiteral("song-%1").arg(n); };
  const auto remember = [&](int n) {
    TSongMemory memory;
    memory.Transpose = n % 12;
    MainForm->WriteToStore([&](TMyRegistry& registry) { memories.Remember(registry, song(n), memory); });
  };
  for (int n = 0; n < TSongMemories::kSlots; ++n) remember(n);
  remember(0);  // used again: now the most recent
  remember(TSongMemories::kSlots);
  for (const TSongMemories& m : {memories, ReadAfterRestart()}) {
    EXPECT_TRUE(m.Find(song(0)).has_value());
    EXPECT_FALSE(m.Find(song(1)).has_value()) << "the one used longest ago";
    EXPECT_TRUE(m.Find(song(2)).has_value());
    ASSERT_TRUE(m.Find(song(TSongMemories::kSlots)).has_value());
    EXPECT_EQ(m.Find(song(TSongMemories::kSlots - 1))->Transpose, (TSongMemories::kSlots - 1) % 12);
  }
}

}  // namespace
}  // namespace window_test
