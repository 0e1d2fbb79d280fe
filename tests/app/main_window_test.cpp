/*
 * Builds the real main window inside the test process and checks how it loads and saves settings,
 * takes its start arguments, moves, closes and reports errors. Settings are read while the form is
 * constructed, so a test prepares the store file first, calls Create, and then compares the form's
 * fields, the store's text and the message boxes collected in boxes. Tests that end the event loop
 * go through RunLoopWith, which bounds the wait. The box list, the answer given to questions and
 * the store's location come with the shared fixture.
 */
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

#include "app/FileVersionInfo.h"
#include "app/TL_About.h"
#include "app/TL_Main.h"
#include "app/forms.h"
#include "app_test_support.h"
#include "platform/system/registry_accessor.h"
#include "support/fifo_guard.h"

namespace {

using app_test::ShellTest;

const QString kKey = "SOFTWARE\\Corvane\\Tonalift";

class MainWindowTest : public ShellTest {
 protected:
  // An accessor apart from the form's own MyRegistry, so what it reads shows what reached the
  // store and not what the form's fields hold.
  RegistryAccessor Store() {
    RegistryAccessor accessor;
    accessor.SetRoot(RegistryRoot::CurrentUser);
    accessor.OpenKey(kKey, true);
    return accessor;
  }
  // The form is built but not shown; tests that need a visible window call show themselves.
  std::unique_ptr<TMainForm> Create(const QStringList& arguments = {}) {
    return std::make_unique<TMainForm>(arguments);
  }
};

// One setting: its name, how the store holds it, and its field.
struct Setting {
  const char* name;
  // Picks the type the test writes. Booleans are held as integers, so only String takes a path of
  // its own.
  enum Kind { String, Integer, Boolean } kind;
  // What the field holds when the store has no such value.
  QVariant absent;
  // What the field holds when the value exists with the wrong type. This can differ from absent:
  // DiracLambda is 3 when absent but 0 when unreadable.
  QVariant unreadable;
  QVariant stored;    // written with the setting's own type
  QVariant expected;  // what the field then holds
  std::function<QVariant(const TMainForm&)> field;
};

// Each expected value differs from the absent one, so a setting that was never read cannot pass.
// DiracFormant stores 7 to show that a number other than 1 also reads as true.
const Setting kSettings[] = {
    {"AudioDeviceName", Setting::String, "", "", "Speakers", "Speakers",
     [](const TMainForm& f) { return QVariant(f.FAudioDeviceName); }},
    {"DiracToUse", Setting::Boolean, true, true, 0, false, [](const TMainForm& f) { return QVariant(f.FDiracToUse); }},
    {"DiracFormant", Setting::Boolean, false, true, 7, true,
     [](const TMainForm& f) { return QVariant(f.FDiracFormant); }},
    {"DiracLambda", Setting::Integer, 3, 0, 5, 5, [](const TMainForm& f) { return QVariant(f.FDiracLambda); }},
    {"DiracQuality", Setting::Integer, 1, 0, 2, 2, [](const TMainForm& f) { return QVariant(f.FDiracQuality); }},
    {"SourcePath", Setting::String, "", "", "/home/me/Music", "/home/me/Music",
     [](const TMainForm& f) { return QVariant(f.FSourcePath); }},
    {"DestinationPath", Setting::String, "", "", "/home/me/Out", "/home/me/Out",
     [](const TMainForm& f) { return QVariant(f.FDestinationPath); }},
    {"MP3BitrateIndex", Setting::Integer, 0, 0, 4, 4, [](const TMainForm& f) { return QVariant(f.FMP3BitrateIndex); }},
    {"PreserveID3v1Tag", Setting::Boolean, true, true, 0, false,
     [](const TMainForm& f) { return QVariant(f.FPreserveID3v1Tag); }},
    {"PreserveID3v2Tag", Setting::Boolean, true, true, 0, false,
     [](const TMainForm& f) { return QVariant(f.FPreserveID3v2Tag); }},
    {"RememberKeyAndTempo", Setting::Boolean, false, false, 1, true,
     [](const TMainForm& f) { return QVariant(f.FRememberKeyAndTempo); }},
};

// Runs 11 settings through 3 states, a fresh form for each of the 33 combinations. Checking the
// other ten fields every time catches a value that lands in the wrong field.
TEST_F(MainWindowTest, SettingsTableAbsentUnreadableStored) {
  for (const Setting& setting : kSettings) {
    for (const char* state : {"absent", "unreadable", "stored"}) {
      // Starting without a file leaves at most one setting in the store, which the check of the
      // others depends on.
      QFile::remove(StoreFile());
      RegistryAccessor store = Store();
      QVariant expected = setting.absent;
      if (state == QLatin1String("unreadable")) {
        // The other type: a string where a number is expected, and the reverse.
        if (setting.kind == Setting::String) {
          store.WriteInteger(setting.name, 1);
        } else {
          store.WriteString(setting.name, "1");
        }
        expected = setting.unreadable;
      } else if (state == QLatin1String("stored")) {
        if (setting.kind == Setting::String) {
          store.WriteString(setting.name, setting.stored.toString());
        } else {
          store.WriteInteger(setting.name, setting.stored.toInt());
        }
        expected = setting.expected;
      }
      // Taken after the test's own writes and before the form exists, so a difference later can
      // only come from loading.
      const QByteArray before = StoreText();
      const auto form = Create();
      EXPECT_EQ(setting.field(*form), expected) << setting.name << " " << state;
      // Every other setting is absent.
      for (const Setting& other : kSettings) {
        if (&other == &setting) continue;
        EXPECT_EQ(other.field(*form), other.absent) << other.name << " with " << setting.name;
      }
      EXPECT_EQ(StoreText(), before) << "reading wrote to the store";
    }
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, FirstStartCreatesTheEmptyKeyAndWritesNothing) {
  const auto form = Create();
  // The whole text is compared, so a default written back during the start would show as an extra
  // line below the key.
  EXPECT_EQ(StoreText(), "Tonalift Registry Version 1\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Tonalift]\n");
  EXPECT_TRUE(form->FDiracToUse);
  EXPECT_FALSE(form->FDiracFormant);
  EXPECT_EQ(form->FDiracLambda, 3);
  EXPECT_EQ(form->FDiracQuality, 1);
  EXPECT_TRUE(form->FAudioDeviceName.isEmpty());
  EXPECT_TRUE(form->FSourcePath.isEmpty());
  EXPECT_FALSE(form->FPlayerCreated);
  EXPECT_TRUE(form->MyRegistry->CanCreate);
  EXPECT_FALSE(form->MyRegistry->SaveNewKey);
  EXPECT_TRUE(boxes.empty());
}

// A damaged store is kept aside and told once; the settings come back from the copy
// the last write left, or, without one, are absent.
TEST_F(MainWindowTest, DamagedStoreIsKeptAsideToldAndRestoredFromTheLastWrite) {
  // Unlike a newly made store, this one has no version line. Its 5 tells the sources apart: a
  // field of 5 would come from the damaged text, 3 is the default, and 4 is the value written
  // below.
  const QByteArray damaged = "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Tonalift]\n\"DiracLambda\"=dword:5\n";
  // Lists the folder anew on each call; the wildcard covers the part of the name that varies.
  const auto keptFiles = [&] {
    return QDir(ConfigFolder() + "/Tonalift").entryList({"registry.reg.damaged-*"}, QDir::Files);
  };
  WriteStoreText(damaged);
  {
    const auto form = Create();
    EXPECT_EQ(form->FDiracLambda, 3);
    EXPECT_TRUE(form->FDiracToUse);
    EXPECT_EQ(keptFiles().size(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("default settings")) << boxes[0].text.toStdString();
    // These two writes leave the copy that the second start restores from. The first start had
    // none, so it fell back to the defaults.
    form->WriteSetting("DiracLambda", 4);
    form->WriteSetting("DiracToUse", false);
  }
  boxes.clear();
  // With the first kept file gone, the single one counted below must come from the second damage.
  QFile::remove(ConfigFolder() + "/Tonalift/" + keptFiles().front());
  WriteStoreText(damaged);
  const auto form = Create();
  EXPECT_EQ(form->FDiracLambda, 4);
  EXPECT_FALSE(form->FDiracToUse);
  ASSERT_EQ(keptFiles().size(), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.contains("restored")) << boxes[0].text.toStdString();
  EXPECT_TRUE(boxes[0].text.contains(keptFiles().front())) << boxes[0].text.toStdString();
  EXPECT_EQ(Store().ReadInteger("DiracLambda"), 4);  // the store itself is whole again
}

TEST_F(MainWindowTest, WriteSettingStoresEachTypeAndEndsWithCanCreateOff) {
  const auto form = Create();
  form->WriteSetting("SourcePath", QString("/music"));
  // It was on after loading, as the first-start test shows; a write leaves it off.
  EXPECT_FALSE(form->MyRegistry->CanCreate);
  form->WriteSetting("DiracToUse", false);
  form->WriteSetting("DiracFormant", true);
  form->WriteSetting("DiracLambda", 5);
  form->WriteSetting("MP3BitrateIndex", qlonglong(2));
  // A double and, above, a 64-bit integer are both stored as plain integers, so they read back
  // through ReadInteger.
  form->WriteSetting("DiracQuality", 2.0);
  RegistryAccessor store = Store();
  EXPECT_EQ(store.ReadString("SourcePath"), "/music");
  EXPECT_EQ(store.ReadInteger("DiracToUse"), 0);
  EXPECT_EQ(store.ReadInteger("DiracFormant"), 1);
  EXPECT_EQ(store.ReadInteger("DiracLambda"), 5);
  EXPECT_EQ(store.ReadInteger("MP3BitrateIndex"), 2);
  EXPECT_EQ(store.ReadInteger("DiracQuality"), 2);
  EXPECT_TRUE(boxes.empty());

  // The next start reads what was written.
  const auto next = Create();
  EXPECT_EQ(next->FSourcePath, "/music");
  EXPECT_FALSE(next->FDiracToUse);
  EXPECT_TRUE(next->FDiracFormant);
  EXPECT_EQ(next->FDiracLambda, 5);
}

TEST_F(MainWindowTest, FailedWriteWarnsOnceAndTheNewValueStays) {
  // A file where the store's folder belongs: the store can be neither created nor written.
  QFile blocker(ConfigFolder() + "/Tonalift");
  // Opening for writing creates the empty file that takes the folder's name.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  const auto form = Create();
  EXPECT_TRUE(boxes.empty()) << "loading is silent";
  EXPECT_EQ(form->FDiracLambda, 3);

  // The field is changed before the write, so the last check shows that a failure does not roll it
  // back.
  form->FSourcePath = "/new/folder";
  form->WriteSetting("SourcePath", form->FSourcePath);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].icon, MessageIcon::Warning);
  EXPECT_EQ(boxes[0].buttons, MessageButtons::Ok);
  // The system's own error text, given when a part of a path that should be a folder is a regular
  // file.
  EXPECT_TRUE(boxes[0].text.contains("Not a directory")) << boxes[0].text.toStdString();
  EXPECT_EQ(form->FSourcePath, "/new/folder");
}

// The warning of a failed write lets the window's events run, and one of them may write
// too (a song handed over, a marker made): the first write still ends safely.
TEST_F(MainWindowTest, AWriteMadeWhileAFailedWriteIsReportedLeavesTheFirstWhole) {
  QFile blocker(ConfigFolder() + "/Tonalift");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const auto form = Create();
  bool nested = false;
  SetMessageBoxHandler([&](const MessageRecord& record) {
    boxes.push_back(record);
    // The nested write fails too and brings its own box, so without this flag the handler would
    // call itself without end.
    if (!nested) {
      nested = true;
      form->WriteSetting("DestinationPath", QStringLiteral("/elsewhere"));
    }
    return MessageAnswer::Ok;
  });
  form->WriteSetting("SourcePath", QStringLiteral("/new/folder"));
  EXPECT_TRUE(nested);
  EXPECT_FALSE(boxes.empty());
  form->WriteSetting("SourcePath", QStringLiteral("/newer/folder"));  // the store is usable after
}

// Counts the opens of one file in a folder, by its name, from creation until Count.
class OpenCounter {
 public:
  // The folder must already exist for the watch to attach. IN_NONBLOCK lets Count stop when the
  // queue is empty instead of waiting for another event.
  OpenCounter(const QString& folder, const QString& name) : name_(QFile::encodeName(name)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Closes are watched too: the kernel merges identical events that follow each other.
    inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN | IN_CLOSE);
  }
  ~OpenCounter() { close(fd_); }
  // Empties the event queue and adds to a running total, so a second call returns the earlier
  // opens as well.
  int Count() {
    // The events are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[65536];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // An event about the folder itself has no name and a len of 0. The name may be padded with
        // zero bytes, so it is compared as a C string and not by len.
        if ((event->mask & IN_OPEN) && event->len > 0 && name_ == event->name) ++opens_;
        // Each record is the fixed header followed by len bytes of name; a step of the header
        // alone would land inside the name.
        at += sizeof(inotify_event) + event->len;
      }
    }
    return opens_;
  }

 private:
  QByteArray name_;
  int fd_ = -1;
  int opens_ = 0;
};

TEST_F(MainWindowTest, TheStoreIsReadOnceAtStart) {
  // Creates the folder the watch needs, and comes before the counter so that its own opens are not
  // counted.
  Store().WriteString("SourcePath", "/music");
  OpenCounter opens(ConfigFolder() + "/Tonalift", "registry.reg");
  const auto form = Create();
  EXPECT_EQ(form->FSourcePath, "/music");
  // Counted before the writes and reads below, which use the same file.
  EXPECT_EQ(opens.Count(), 1) << "the start-up load read the store more than once";
  // Each write still goes through at once, keeping what the store held.
  form->WriteSetting("DiracLambda", 4);
  EXPECT_EQ(Store().ReadInteger("DiracLambda"), 4);
  EXPECT_EQ(Store().ReadString("SourcePath"), "/music");
}

TEST_F(MainWindowTest, AFifoInPlaceOfTheStoreGivesAbsentValuesWithoutWaiting) {
  // No form has run yet to make the folder, and the FIFO needs it.
  QDir().mkpath(ConfigFolder() + "/Tonalift");
  FifoGuard fifo(QFile::encodeName(StoreFile()).toStdString());
  ASSERT_TRUE(fifo.made());
  const auto form = Create();
  // A blocking open of a FIFO for reading waits until a writer comes, so a start that opened the
  // store that way would hang here.
  EXPECT_FALSE(fifo.ReleasedAReader()) << "the start waited on the FIFO";
  EXPECT_EQ(form->FDiracLambda, 3);
  EXPECT_TRUE(boxes.empty()) << "loading is silent";
  // A write says why, and leaves the FIFO where it is.
  form->WriteSetting("DiracLambda", 4);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.contains("Not a regular file")) << boxes[0].text.toStdString();
  // Existing without being a regular file means that the write did not replace the FIFO with a new
  // store.
  EXPECT_TRUE(QFileInfo(StoreFile()).exists() && !QFileInfo(StoreFile()).isFile());
}

TEST_F(MainWindowTest, FirstArgumentWithASongExtensionWaitsInTheSlot) {
  // The extension is matched without regard to case, and the path is kept as given, backslashes
  // included. Only the first argument counts: "first.txt" before "second.mp3" gives nothing.
  // "/music/mp3" has no dot and so no extension. None of these files is created by the test, so
  // the slot is filled from the name alone.
  const struct {
    QStringList arguments;
    QString autoload;
  } cases[] = {
      {{"/music/Song.MP3"}, "/music/Song.MP3"},
      {{"C:\\Music\\Song.mp3"}, "C:\\Music\\Song.mp3"},
      {{"/music/take.Wav"}, "/music/take.Wav"},
      {{"/music/Song.ogg"}, "/music/Song.ogg"},
      {{"/music/lesson.MKV"}, "/music/lesson.MKV"},
      {{"/music/cover.jpg"}, ""},
      {{"/music/first.wav", "/music/second.mp3"}, "/music/first.wav"},
      {{"/music/first.txt", "/music/second.mp3"}, ""},
      {{"/music/mp3"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    const auto form = Create(c.arguments);
    EXPECT_EQ(form->FAutoloadFile, c.autoload) << c.arguments.join(' ').toStdString();
    // The timer runs exactly when the slot holds a file.
    EXPECT_EQ(form->AutoloadTimer->isActive(), !c.autoload.isEmpty());
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, FramelessFixedWindowCentredOnTheScreen) {
  auto form = Create();
  // The global pointer follows the form's lifetime: it is set by the time construction ends and
  // null again once the form is destroyed.
  EXPECT_EQ(MainForm, form.get());
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form->size(), QSize(518, 150));
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_EQ(form->windowTitle(), " Tonalift");
  const QRect area = form->screen()->availableGeometry();
  // Centres are whole pixels, so halving odd and even sizes can differ by a pixel each way; the
  // sum of both may reach 2.
  EXPECT_LE((form->geometry().center() - area.center()).manhattanLength(), 2);
  form.reset();
  EXPECT_EQ(MainForm, nullptr);
}

TEST_F(MainWindowTest, MovingNearAnEdgeSnapsToIt) {
  const auto form = Create();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const QRect area = form->screen()->availableGeometry();
  // 12 pixels from the left edge is near enough to snap, while 40 from the top is not, so only x
  // changes.
  form->move(area.left() + 12, area.top() + 40);
  // Polled, since the snap need not be finished when move returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->pos() == QPoint(area.left(), area.top() + 40); }, 2000))
      << form->pos().x() << "," << form->pos().y();
  form->move(area.left() + 40, area.top() + 40);
  // Gives a late snap time to happen, so an unchanged position means that none came.
  QTest::qWait(300);
  EXPECT_EQ(form->pos(), QPoint(area.left() + 40, area.top() + 40));
}

TEST_F(MainWindowTest, MinimizeImageMinimizes) {
  const auto form = Create();
  form->show();
  form->Img_MinimizeClick();
  EXPECT_TRUE(form->isMinimized());
}

TEST_F(MainWindowTest, FloatingPointModeLastsAsLongAsTheWindow) {
  const FloatMode before = CurrentFloatMode();
  {
    const auto form = Create();
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_EQ(CurrentFloatMode().x87ControlWord & ~0x40, 0x133F);
#endif
    // volatile keeps the compiler from working out the results beforehand, so lrint uses the mode
    // in force at run time. Halves go to the even neighbour, 0.5 to 0 and 1.5 to 2; rounding up
    // would give 1 and 2, cutting off 0 and 1.
    volatile double half = 0.5;
    EXPECT_EQ(std::lrint(half), 0);
    EXPECT_EQ(std::lrint(half * 3), 2);
  }
  // Read after the block has destroyed the form, so both control words must be back at their
  // values from before it.
  const FloatMode after = CurrentFloatMode();
  EXPECT_EQ(after.x87ControlWord, before.x87ControlWord);
  EXPECT_EQ(after.mxcsr, before.mxcsr);
}

TEST_F(MainWindowTest, MissingManualIsReportedWithItsPath) {
  const auto form = Create();
  form->Btn_HelpClick();
  ASSERT_EQ(boxes.size(), 1u);
  // The manual is looked for beside the running program, here the folder of the test program.
  const QString path = QCoreApplication::applicationDirPath() + "/OperatingManual";
  EXPECT_EQ(boxes[0].text, "File \"" + path + "\" not found");
  EXPECT_EQ(boxes[0].caption, " Error");
  EXPECT_EQ(boxes[0].buttons, MessageButtons::Ok);
}

// Runs the event loop with `action` as its first event; the loop's result, or -1
// when nothing ended it within two seconds.
int RunLoopWith(const std::function<void()>& action) {
  // A zero timer fires only once exec is running. An exit called before that would have no effect
  // on the loop.
  QTimer::singleShot(0, action);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  guard.start(2000);
  return QCoreApplication::exec();
}

TEST_F(MainWindowTest, ExitAnsweredNoChangesNothing) {
  const auto form = Create();
  form->show();
  answer = MessageAnswer::No;
  int after = 0;
  // The three results stay distinct: 0 would mean that the program closed, -1 that the guard ran
  // out, and 7 that the loop was still alive 100 ms after the answer. Setting after to 1 shows
  // that the click handler returned.
  EXPECT_EQ(RunLoopWith([&] {
              form->Img_ExitClick();
              after = 1;
              QTimer::singleShot(100, [] { QCoreApplication::exit(7); });
            }),
            7);
  EXPECT_EQ(after, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Close Tonalift?");
  EXPECT_EQ(boxes[0].caption, " Tonalift");
  EXPECT_EQ(boxes[0].buttons, MessageButtons::YesNo);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowTest, ExitAnsweredYesEndsTheLoopAfterTheWait) {
  const auto form = Create();
  form->show();
  answer = MessageAnswer::Yes;
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(RunLoopWith([&] { form->PMF_ExitClick(); }), 0);
  // The clock starts before the loop, so this lower bound fails if the loop ends at once after the
  // answer.
  EXPECT_GE(clock.elapsed(), 200);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(MainWindowTest, CloseFromTheSystemEndsAtOnceWithoutAQuestion) {
  const auto form = Create();
  form->show();
  // Closing the window directly does not go through the question that the exit image asks, yet the
  // loop still ends with 0.
  EXPECT_EQ(RunLoopWith([&] { form->close(); }), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, AboutShowsTheVersionLine) {
  const auto form = Create();
  form->show();
  QString line;
  QString title;
  // Btn_AboutClick does not return until the dialog closes, so this is queued beforehand and runs
  // inside the dialog's own loop. The texts are copied out because the dialog is gone afterwards.
  // If no dialog is open, both strings stay empty and the checks below fail.
  QTimer::singleShot(0, [&] {
    auto* about = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
    if (!about) return;
    line = about->L_Version->text();
    title = about->windowTitle();
    about->accept();
  });
  form->Btn_AboutClick();
  EXPECT_EQ(title, " about Tonalift");
  // Test programs carry no version block.
  EXPECT_EQ(form->VersionInfo->FileVersion, "<info not available>");
  EXPECT_TRUE(line.endsWith(QString::number(QDate::currentDate().year()) + " - Version <info not available>"))
      << line.toStdString();
  EXPECT_TRUE(form->findChildren<TAboutForm*>().isEmpty()) << "the dialog is freed when it closes";
}

}  // namespace
