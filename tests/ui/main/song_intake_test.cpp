// How songs get in: the LOAD dialog with its name rules and source folder, drops on
// the window, the pending-song timer, and what a failed load leaves.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <utility>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/SongFingerprint.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/widgets/skin_palette.h"
#include "platform/widgets/skin_widgets.h"
#include "platform/widgets/thread_timer.h"
#include "ui/practice/PracticeActions.h"
#include "ui/window_test_support.h"

#define REQUIRE_OUTPUT() \
  if (!AudioPlayer->FBassReady) GTEST_SKIP() << "no output device"

namespace window_test {
namespace {

// Answers the next LOAD dialog with `typed` (a full path), noting the folder it
// opened in, and clicks LOAD.
QString LoadThroughDialog(const QString& typed) {
  QString openedIn;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    openedIn = dialog->directory().absolutePath();
    EXPECT_EQ(dialog->windowTitle(), "Open audio file");
    dialog->selectFile(typed);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  QTest::mouseClick(MainForm->Btn_File, Qt::LeftButton);
  return openedIn;
}

// What the window answered to a drag and its drop: whether it took them, and the
// action it told the source (a source that hears Move deletes its file).
struct DropAnswer {
  bool entered = false;
  bool dropped = false;
  Qt::DropAction action = Qt::IgnoreAction;
};

DropAnswer Drop(const QStringList& paths, Qt::DropActions offered = Qt::CopyAction) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data->setUrls(urls);
  const QPoint centre = MainForm->rect().center();
  // The source proposes Move whenever it offers it (as Shift held down does).
  const Qt::KeyboardModifiers modifiers = offered & Qt::MoveAction ? Qt::ShiftModifier : Qt::NoModifier;
  DropAnswer answer;
  QDragEnterEvent enter(centre, offered, data, Qt::LeftButton, modifiers);
  QApplication::sendEvent(MainForm, &enter);
  answer.entered = enter.isAccepted();
  if (answer.entered) {
    QDropEvent drop(QPointF(centre), offered, data, Qt::LeftButton, modifiers);
    if (offered & Qt::MoveAction) EXPECT_EQ(drop.proposedAction(), Qt::MoveAction);
    QApplication::sendEvent(MainForm, &drop);
    answer.dropped = drop.isAccepted();
    answer.action = drop.dropAction();
  }
  delete data;
  return answer;
}

class SongIntake : public WindowTest {};

struct NameCase {
  const char* typed;   // what the user types in the dialog
  const char* opened;  // the file that is then loaded
};

class DialogNames : public WindowTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DialogNames, ExtensionRules) {
  REQUIRE_OUTPUT();
  const QString folder = TestFolder("names");
  const QString wav = SineSong("names/a-source.wav", 1.0, [](double) { return 440.0; });
  ASSERT_EQ(QProcess::execute("flac", {"-s", "-f", wav, "-o", folder + "/a.flac"}), 0);
  SineSong("names/LOUD.WAV", 1.0, [](double) { return 440.0; });
  SineMp3("names/tune.mp3", 1.0, 440.0);
  LoadThroughDialog(folder + "/" + GetParam().typed);
  ASSERT_TRUE(MainForm->FSongLoaded);
  EXPECT_EQ(MainForm->Btn_File->toolTip(), folder + "/" + GetParam().opened);
  EXPECT_EQ(MainForm->FSongFile, folder + "/" + GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(Table, DialogNames,
                         ::testing::Values(NameCase{"a.flac", "a.flac"}, NameCase{"LOUD.WAV", "LOUD.WAV"},
                                           NameCase{"tune", "tune.mp3"}));

// One filter for every song first, then one per format, each in any letter case.
TEST_F(SongIntake, DialogOffersAllSongsThenEachFormat) {
  REQUIRE_OUTPUT();
  QStringList filters;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    filters = dialog->nameFilters();
    dialog->reject();
  });
  QTest::mouseClick(MainForm->Btn_File, Qt::LeftButton);
  ASSERT_EQ(filters.size(), 12) << filters.join('|').toStdString();
  EXPECT_TRUE(filters[0].startsWith("All songs (*.mp3, *.wav, *.aif, *.aiff, *.aifc, *.flac, *.ogg, *.oga, *.opus, "
                                    "*.m4a, *.aac, *.wma, *.wv, *.mp4, *.m4v, *.mov, *.mkv, *.webm) (*.[mM][pP]3 "))
      << filters[0].toStdString();
  EXPECT_EQ(filters[4], "FLAC files (*.flac) (*.[fF][lL][aA][cC])");
  EXPECT_TRUE(filters[11].startsWith("Videos (*.mp4, *.m4v, *.mov, *.mkv, *.webm)")) << filters[11].toStdString();
}

// A song named on the command line or handed over that is gone by the timer's tick is
// named in a message; a dropped one goes silently.
TEST_F(SongIntake, AMissingSongFromTheCommandLineIsNamed) {
  REQUIRE_OUTPUT();
  for (const bool named : {true, false}) {
    ClearMessages();
    MainForm->FAutoloadFile = TestFolder("names") + "/gone.flac";
    MainForm->FAutoloadNamesMissing = named;
    MainForm->AutoloadTimerTimer();
    if (!named) {
      EXPECT_TRUE(MessageTexts().isEmpty());
      continue;
    }
    ASSERT_EQ(MessageTexts().size(), 1);
    EXPECT_EQ(MessageTexts()[0], "The song \"" + MainForm->FAutoloadFile + "\" cannot be opened: there is no such file.");
  }
}

TEST_F(SongIntake, SourceFolderIsStoredLowerCasedAndFoundAgain) {
  REQUIRE_OUTPUT();
  const QString folder = TestFolder("Music/MixedCase");
  SineSong("Music/MixedCase/One.wav", 1.0, [](double) { return 440.0; });
  LoadThroughDialog(folder + "/One.wav");
  ASSERT_TRUE(MainForm->FSongLoaded);
  EXPECT_EQ(MainForm->FSourcePath, folder.toLower() + "/");

  // The next dialog opens in the folder itself, although its name is stored lower-cased.
  const QString openedIn = LoadThroughDialog(folder + "/One.wav");
  EXPECT_EQ(openedIn, folder);

  // Loading from the folder already stored, in other letters, changes nothing.
  MainForm->FSourcePath = folder.toUpper() + "/";
  LoadThroughDialog(folder + "/One.wav");
  EXPECT_EQ(MainForm->FSourcePath, folder.toUpper() + "/");
}

TEST_F(SongIntake, AFailedLoadLeavesNoSong) {
  REQUIRE_OUTPUT();
  ASSERT_TRUE(LoadSong(SineSong("fine.wav", 2.0, [](double) { return 440.0; }), false));
  MainForm->OpenSong(TestFolder("names") + "/missing.mp3");
  EXPECT_FALSE(MainForm->FSongLoaded);
  EXPECT_TRUE(MainForm->Btn_File->toolTip().isEmpty());
  EXPECT_EQ(MainForm->L_Tempo->text(), "-");
  EXPECT_EQ(MainForm->L_SongPosition->text(), "0:00.00");
  QTest::mouseClick(MainForm->Btn_Play, Qt::LeftButton);
  EXPECT_FALSE(AudioPlayer->FPlaying);
  EXPECT_EQ(MainForm->Btn_Play->captionColor(), QColor(Qt::white));
  EXPECT_FALSE(MainForm->MP3DisplayTimer->enabled());
}

// A song handed over while a load's message is shown (the HQ engine refusing a 5.1
// song) is opened and played then, and stays the song once the message is closed;
// the refused song's memory is kept.
TEST_F(SongIntake, ASongHandedOverWhileALoadsMessageIsShownStaysTheSong) {
  REQUIRE_OUTPUT();
  const QString surround = SineSong("surround.wav", 3.0, [](double) { return 440.0; }, /*channels=*/6);
  const QString handedOver = SineSong("handed-over.wav", 3.0, [](double) { return 550.0; });
  ASSERT_TRUE(LoadSong(surround, /*hq=*/false));
  tonalift::practice::addMarker(*MainForm, "intro", 1000);
  MainForm->FDiracToUse = true;
  bool handed = false;
  OnMessage = [&](const MessageRecord&) {
    if (std::exchange(handed, true)) return;
    MainForm->FAutoloadFile = handedOver;
    MainForm->AutoloadTimerTimer();
  };
  MainForm->FAutoloadFile = surround;
  MainForm->AutoloadTimerTimer();
  OnMessage = nullptr;
  MainForm->FDiracToUse = false;

  EXPECT_EQ(MessageTexts(), QStringList{"Only mono/stereo files are currently supported!"});
  EXPECT_TRUE(MainForm->FSongLoaded);
  EXPECT_EQ(MainForm->FSongFile, handedOver);
  EXPECT_EQ(MainForm->Btn_File->toolTip(), handedOver);
  EXPECT_TRUE(AudioPlayer->FPlaying);
  TSongMemories memories;
  MainForm->WriteToStore([&](TMyRegistry& registry) { memories.Load(registry); });
  const std::optional<TSongMemory> stored = memories.Find(SongFingerprint(surround));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->Markers, (std::vector<TMarker>{{"intro", 1000}}));
}

TEST_F(SongIntake, DropsOfAnythingButOneSongAreIgnored) {
  const QString a = SineSong("drop-a.wav", 1.0, [](double) { return 440.0; });
  const QString b = SineSong("drop-b.wav", 1.0, [](double) { return 440.0; });
  const QString other = SineSong("drop-c.txt", 1.0, [](double) { return 440.0; });
  const QString folder = TestFolder("a-folder");
  MainForm->FAutoloadFile = "unchanged";
  for (const QStringList& paths : {QStringList{a, b}, QStringList{folder}, QStringList{other}}) {
    Drop(paths);
    EXPECT_EQ(MainForm->FAutoloadFile, "unchanged") << paths.join(", ").toStdString();
    EXPECT_FALSE(MainForm->AutoloadTimer->isActive());
  }
}

TEST_F(SongIntake, ADroppedSongOpensAndPlaysOnTheNextTick) {
  REQUIRE_OUTPUT();
  const QString song = SineMp3("Dropped.Mp3", 3.0, 440.0);
  MainForm->FSourcePath = "/kept/";
  Drop({song});
  EXPECT_EQ(MainForm->FAutoloadFile, song);
  EXPECT_TRUE(MainForm->AutoloadTimer->isActive());
  EXPECT_FALSE(MainForm->FSongLoaded && MainForm->FSongFile == song);
  ASSERT_TRUE(RunEventsUntil([] { return AudioPlayer->FPlaying; }, 2500));
  EXPECT_EQ(MainForm->FSongFile, song);
  EXPECT_FALSE(MainForm->AutoloadTimer->isActive());
  EXPECT_EQ(MainForm->Btn_Play->captionColor(), SkinColour::PlayingCaption);
  EXPECT_EQ(MainForm->FSourcePath, "/kept/");
}

// A drop is taken as a copy only: a file manager that heard Move would delete the
// user's song. A source that offers nothing but Move is not taken at all.
TEST_F(SongIntake, DropsAreTakenAsCopiesOnly) {
  const QString song = SineMp3("Moved.mp3", 1.0, 440.0);
  const struct {
    Qt::DropActions offered;
    bool taken;
  } cases[] = {
      {Qt::CopyAction, true},
      {Qt::MoveAction | Qt::CopyAction, true},
      {Qt::MoveAction | Qt::CopyAction | Qt::LinkAction, true},
      {Qt::MoveAction, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.offered));
    MainForm->FAutoloadFile.clear();
    const DropAnswer answer = Drop({song}, c.offered);
    EXPECT_EQ(answer.entered, c.taken);
    if (c.taken) {
      EXPECT_TRUE(answer.dropped);
      EXPECT_EQ(answer.action, Qt::CopyAction);
    }
    EXPECT_EQ(MainForm->FAutoloadFile, c.taken ? song : QString());
  }
}

TEST_F(SongIntake, APendingPathThatIsNoFileIsDroppedSilently) {
  REQUIRE_OUTPUT();
  const QString folder = TestFolder("looks-like.mp3");
  MainForm->FSongFile.clear();
  Drop({folder});
  EXPECT_TRUE(MainForm->AutoloadTimer->isActive());
  MainForm->AutoloadTimerTimer();
  EXPECT_FALSE(MainForm->AutoloadTimer->isActive());
  EXPECT_TRUE(MainForm->FSongFile.isEmpty());
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace window_test
