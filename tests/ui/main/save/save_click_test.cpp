// The SAVE button: what it proposes and stores, the song saved at the window's key and
// tempo on either engine while the window keeps running, and cancel, refusal and
// failure as the user meets them.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <QFile>
#include <algorithm>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine/SongTags.h"
#include "engine/render/render_fixture.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/main/PlayerActions.h"
#include "ui/main/SaveSong.h"
#include "ui/window_test_support.h"

namespace window_test {
namespace {

constexpr double kC5 = 523.2511306;

struct Asked {
  int fileQuestions = 0;
  int bitrateQuestions = 0;
  QString folder, proposedName;
  TMp3Choice offered;
  bool songIsMp3 = false;
};

class SaveClickTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    out = TestFolder(QString("saved-%1").arg(++run));
    Answer(QString(), 0);
  }
  void TearDown() override {
    if (SaveRunning()) CancelSave();
    RunEventsUntil([] { return !SaveRunning(); }, 20000);
    SetSaveQuestions(nullptr, nullptr);
    WindowTest::TearDown();
  }
  // The file question answers `target`, the MP3 question `bitrateIndex` (-1: cancel)
  // and the two tag choices.
  void Answer(const QString& target, int bitrateIndex, bool keepV1 = true, bool keepV2 = true) {
    SetSaveQuestions(
        [this, target](QWidget*, const QString& folder, const QString& proposed) {
          ++asked.fileQuestions;
          asked.folder = folder;
          asked.proposedName = proposed;
          return target;
        },
        [=, this](QWidget*, const TMp3Choice& current, bool songIsMp3) -> std::optional<TMp3Choice> {
          ++asked.bitrateQuestions;
          asked.offered = current;
          asked.songIsMp3 = songIsMp3;
          if (bitrateIndex < 0) return std::nullopt;
          return TMp3Choice{bitrateIndex, keepV1, keepV2};
        });
  }
  // Clicks SAVE and waits for the save to end; records the gauge's progress on the way.
  void SaveAndWait() {
    QTest::mouseClick(MainForm->Btn_Save, Qt::LeftButton);
    RunEventsUntil([&] {
      if (MainForm->SaveTrackBar->isVisible()) gaugeSeen = std::max(gaugeSeen, MainForm->SaveTrackBar->progress());
      return !SaveRunning();
    }, 30000);
  }
  void Transpose(int semitones) {
    for (int i = 0; i < semitones; ++i) MainForm->Btn_TransposeUpClick();
  }

  static inline int run = 0;
  QString out;
  Asked asked;
  qint64 gaugeSeen = 0;
};

QString Tone(double seconds) {
  const QString name = QString("save-tone-%1s.wav").arg(seconds);
  return SineSong(name, seconds, [](double) { return 440.0; });
}

// HQ engine, three semitones up and ten percent steps faster: the proposal names the
// change, the MP3 has the chosen bitrate, both settings are written, and the song
// sounds at 523.25 Hz and lasts 100/110 of its length.
TEST_F(SaveClickTest, HqSongSavedAsMp3AtTheWindowsKeyAndTempo) {
  const QString song = Tone(4.0);
  ASSERT_TRUE(LoadSong(song, true));
  ASSERT_EQ(MainForm->L_Tempo->text(), "100");  // too short for a tempo: percent steps
  Transpose(3);
  for (int i = 0; i < 10; ++i) MainForm->Btn_TempoUpClick();
  MainForm->FDestinationPath.clear();
  const QString target = out + "/saved.mp3";
  Answer(target, 3);
  SaveAndWait();

  EXPECT_EQ(asked.fileQuestions, 1);
  EXPECT_EQ(asked.folder, QFileInfo(song).absolutePath() + "/");
  EXPECT_EQ(asked.proposedName, "save-tone-4s (key +3, 110 %).mp3");
  EXPECT_EQ(asked.bitrateQuestions, 1);
  EXPECT_EQ(MainForm->FMP3BitrateIndex, 3);
  EXPECT_EQ(MainForm->FDestinationPath, out + "/");
  EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join('|').toStdString();
  EXPECT_GT(gaugeSeen, 0);
  EXPECT_FALSE(MainForm->SaveTrackBar->isVisible());

  const render_test::Decoded saved = render_test::Decode(target);
  ASSERT_EQ(saved.rate, 44100);
  EXPECT_NEAR(double(saved.frames()), 4.0 * 44100 * 100 / 110, 4.0 * 44100 * 100 / 110 * 0.005);
  EXPECT_NEAR(Cents(render_test::SavedSineFrequency(saved), kC5), 0.0, 3.0);
  // 256 kbps: about 32,000 bytes per second.
  const double seconds = double(saved.frames()) / 44100.0;
  EXPECT_NEAR(double(QFileInfo(target).size()) / seconds, 32000.0, 2000.0);
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList({"saved.mp3"}));

  // The next save starts in the folder saved to.
  Answer(QString(), 3);
  QTest::mouseClick(MainForm->Btn_Save, Qt::LeftButton);
  EXPECT_EQ(asked.folder, out + "/");
}

// An MP3 song keeps the tags chosen when it is saved, and the choice is stored.
TEST_F(SaveClickTest, Mp3SongKeepsTheChosenTagsAndStoresTheChoice) {
  const QString song = SineMp3("save-tagged.mp3", 3.0, 440.0);
  {
    TagLib::MPEG::File file(QFile::encodeName(song).constData());
    file.ID3v2Tag(true)->setTitle("Tagged Song");
    file.ID3v1Tag(true)->setTitle("Tagged V1");
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2));
  }
  ASSERT_TRUE(LoadSong(song, false));
  Transpose(3);
  MainForm->FPreserveID3v1Tag = true;
  MainForm->FPreserveID3v2Tag = true;
  const QString target = out + "/tagged.mp3";
  Answer(target, 0, true, false);
  SaveAndWait();
  EXPECT_TRUE(asked.songIsMp3);
  EXPECT_TRUE(asked.offered.KeepId3v1);
  EXPECT_TRUE(asked.offered.KeepId3v2);
  EXPECT_TRUE(MainForm->FPreserveID3v1Tag);
  EXPECT_FALSE(MainForm->FPreserveID3v2Tag);
  TagLib::MPEG::File saved(QFile::encodeName(target).constData());
  ASSERT_TRUE(saved.isValid());
  ASSERT_TRUE(saved.hasID3v1Tag());
  EXPECT_EQ(saved.ID3v1Tag()->title(), "Tagged V1");
  ASSERT_TRUE(saved.hasID3v2Tag());  // the note of the key change only
  EXPECT_TRUE(saved.ID3v2Tag()->title().isEmpty());
  auto* note = TagLib::ID3v2::CommentsFrame::findByDescription(saved.ID3v2Tag(), kSaveNoteDescription);
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->text().to8Bit(true).starts_with("Tonalift: key +3 semitones")) << note->text().to8Bit(true);
  MainForm->FPreserveID3v2Tag = true;
}

// LQ engine into a WAV: no bitrate question, the tempo stream's key.
TEST_F(SaveClickTest, LqSongSavedAsWav) {
  ASSERT_TRUE(LoadSong(Tone(3.0), false));
  Transpose(3);
  const QString target = out + "/lq.wav";
  Answer(target, 0);
  SaveAndWait();
  EXPECT_EQ(asked.bitrateQuestions, 0);
  EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join('|').toStdString();
  const render_test::Decoded saved = render_test::Decode(target);
  ASSERT_EQ(saved.frames(), 3u * 44100u);
  EXPECT_NEAR(Cents(render_test::SavedSineFrequency(saved), kC5), 0.0, 3.0);
}

// With the voice taken out (V), SAVE saves the song as it is heard: the centred voice
// out, the tone panned aside kept.
TEST_F(SaveClickTest, SongSavedWithTheVoiceTakenOutAsHeard) {
  const QString song = TestFolder("voice-song") + "/voice.wav";
  ASSERT_TRUE(WriteWav(song, VoiceSong(2.0, 44100), 44100, 2));
  ASSERT_TRUE(LoadSong(song, false));
  tonalift::ui::toggleVoiceReduction(*MainForm);
  const QString target = out + "/voice-cut.wav";
  Answer(target, 0);
  SaveAndWait();
  tonalift::ui::toggleVoiceReduction(*MainForm);
  EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join('|').toStdString();
  const render_test::Decoded saved = render_test::Decode(target);
  ASSERT_EQ(saved.frames(), 2u * 44100u);
  std::vector<float> mid(saved.frames()), side(saved.frames());
  for (std::size_t f = 0; f < saved.frames(); ++f) {
    mid[f] = 0.5f * (saved.samples[2 * f] + saved.samples[2 * f + 1]);
    side[f] = 0.5f * (saved.samples[2 * f] - saved.samples[2 * f + 1]);
  }
  EXPECT_LT(ToneAmplitude(mid, 22050, 44100, kVoiceHz, 44100), 0.1 * kToneLevel);
  EXPECT_NEAR(ToneAmplitude(side, 22050, 44100, kAsideHz, 44100), 0.5 * kToneLevel, 0.06 * kToneLevel);
}

// FLAC, Ogg Vorbis and Opus: no bitrate question, the key in tune, and the note of the
// change among the file's comments.
TEST_F(SaveClickTest, SongSavedAsFlacOggAndOpusCarriesTheNote) {
  ASSERT_TRUE(LoadSong(Tone(3.0), false));
  Transpose(3);
  for (const char* extension : {"flac", "ogg", "opus"}) {
    SCOPED_TRACE(extension);
    const QString target = out + "/saved." + extension;
    Answer(target, 0);
    SaveAndWait();
    EXPECT_EQ(asked.bitrateQuestions, 0);
    EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join('|').toStdString();
    const render_test::Decoded saved = render_test::Decode(target);
    ASSERT_GT(saved.frames(), 22050u * 3);
    EXPECT_NEAR(Cents(render_test::SavedSineFrequency(saved), kC5), 0.0, 3.0);
    TagLib::FileRef file(QFile::encodeName(target).constData());
    ASSERT_FALSE(file.isNull());
    const TagLib::StringList comments = file.file()->properties()["COMMENT"];
    EXPECT_TRUE(std::any_of(comments.begin(), comments.end(),
                            [](const TagLib::String& c) { return c.startsWith("Tonalift: key +3 semitones"); }))
        << comments.toString().to8Bit();
  }
}

// Cancel while saving: no file, no message, the song still loaded and playable.
TEST_F(SaveClickTest, CancelLeavesNoFile) {
  ASSERT_TRUE(LoadSong(Tone(10.0), true));
  Transpose(2);
  MainForm->FDiracQuality = 3;
  Answer(out + "/cancelled.wav", 0);
  QTest::mouseClick(MainForm->Btn_Save, Qt::LeftButton);
  ASSERT_TRUE(SaveRunning());
  RunEvents(100);
  // The window answers while the worker renders.
  MainForm->Btn_PlayClick();
  EXPECT_TRUE(AudioPlayer->FPlaying);
  MainForm->Btn_StopClick();
  CancelSave();
  ASSERT_TRUE(RunEventsUntil([] { return !SaveRunning(); }, 20000));
  EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join('|').toStdString();
  EXPECT_FALSE(MainForm->SaveTrackBar->isVisible());
  EXPECT_TRUE(MainForm->FSongLoaded);
}

// The loaded song's own file is refused with a message before anything is rendered.
TEST_F(SaveClickTest, SavingOntoTheLoadedSongIsRefused) {
  const QString song = Tone(2.0);
  ASSERT_TRUE(LoadSong(song, true));
  Transpose(1);
  const QByteArray before = render_test::FileBytes(song);
  Answer(song, 0);
  QTest::mouseClick(MainForm->Btn_Save, Qt::LeftButton);
  EXPECT_FALSE(SaveRunning());
  ASSERT_EQ(MessageTexts().size(), 1);
  EXPECT_TRUE(MessageTexts().first().startsWith("The song cannot be saved onto its own file!"));
  EXPECT_EQ(render_test::FileBytes(song), before);
}

// A target that cannot be written ends in one error box with the reason.
TEST_F(SaveClickTest, FailingTargetShowsTheReason) {
  ASSERT_TRUE(LoadSong(Tone(2.0), false));
  Answer(out + "/no/such/folder/out.wav", 0);
  SaveAndWait();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Messages().front().text.contains("No such file or directory")) << Messages().front().text.toStdString();
  EXPECT_EQ(Messages().front().caption, ApplicationTitle);
  EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// Cancelling either question, or SAVE without a song, does nothing.
TEST_F(SaveClickTest, NothingHappensWithoutAChoiceOrASong) {
  ASSERT_TRUE(LoadSong(Tone(2.0), true));
  Answer(QString(), 0);
  QTest::mouseClick(MainForm->Btn_Save, Qt::LeftButton);
  EXPECT_EQ(asked.fileQuestions, 1);
  Answer(out + "/x.mp3", -1);
  QTest::mouseClick(MainForm->Btn_Save, Qt::LeftButton);
  EXPECT_EQ(asked.bitrateQuestions, 1);
  EXPECT_FALSE(SaveRunning());
  MainForm->UnloadSong();
  QTest::mouseClick(MainForm->Btn_Save, Qt::LeftButton);
  EXPECT_EQ(asked.fileQuestions, 2);
  EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_TRUE(MessageTexts().isEmpty());
}

}  // namespace
}  // namespace window_test
