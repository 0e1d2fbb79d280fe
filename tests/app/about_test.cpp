/*
 * Checks the about dialog through its public widgets: the fixed layout, the technology list, the
 * timer that hides that list, the OK button and the version line. The dialog tests each build
 * their own TAboutForm, so no state passes from one to the next. The ones that click or wait rely
 * on Qt's event loop to deliver timer ticks.
 */
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/TL_About.h"
#include "app_test_support.h"

namespace {

using app_test::ShellTest;
using AboutTest = ShellTest;

QStringList Lines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

TEST_F(AboutTest, DialogAsDesigned) {
  TAboutForm about(nullptr);
  EXPECT_EQ(about.windowTitle(), " about Tonalift");
  EXPECT_EQ(about.size(), QSize(408, 288));
  EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(about.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(about.L_ProductName->text(), "Tonalift");
  EXPECT_EQ(about.Panel->geometry(), QRect(4, 4, 400, 248));
  EXPECT_TRUE(about.Btn_OK->isDefault());
  EXPECT_EQ(about.Btn_OK->text(), "OK");
  EXPECT_EQ(about.Btn_Technology->text(), "Technology");
  EXPECT_FALSE(about.ProgramIcon->pixmap().isNull()) << "the artwork resource is missing";
  EXPECT_EQ(about.ProgramIcon->geometry(), QRect(6, 62, 386, 136));
}

TEST_F(AboutTest, TechnologyListHasThirteenLinesInItsOrder) {
  TAboutForm about(nullptr);
  const QStringList lines = Lines(about.TechnologyListBox);
  // This has to be ASSERT: it ends the test on a wrong count, before the fixed indexes up to 12
  // below could run past the end of the list.
  ASSERT_EQ(lines.size(), 13);
  EXPECT_EQ(lines[0], "Technology:");
  for (int empty : {1, 4, 8, 11}) EXPECT_TRUE(lines[empty].isEmpty()) << empty;
  for (int credit : {2, 3, 5, 6, 7, 9, 10}) EXPECT_FALSE(lines[credit].isEmpty()) << credit;
  EXPECT_TRUE(lines[2].contains("Qt"));
  EXPECT_TRUE(lines[9].startsWith("Time Stretch/Pitch Shift technology"));
  EXPECT_TRUE(lines[9].contains("Rubber Band"));
  EXPECT_TRUE(lines[10].contains("Particular Programs"));
  EXPECT_EQ(lines[12], "LAME MP3 encoding library");
  // The three lines are joined so that a library may be named in any of them without failing the
  // test.
  const QString audio = lines[5] + lines[6] + lines[7];
  for (const char* library : {"mpg123", "libsndfile", "soxr", "SDL2", "SoundTouch", "Queen Mary"}) {
    EXPECT_TRUE(audio.contains(library)) << library;
  }
}

TEST_F(AboutTest, TechnologyShowsTheListForTenSeconds) {
  TAboutForm about(nullptr);
  // A child widget counts as visible only once its window is shown, so without this the later
  // visibility checks could not pass.
  about.show();
  EXPECT_FALSE(about.TechnologyListBox->isVisible());
  EXPECT_EQ(about.HideTimer->interval(), 10000);
  EXPECT_FALSE(about.HideTimer->isActive());

  QTest::mouseClick(about.Btn_Technology, Qt::LeftButton);
  EXPECT_TRUE(about.TechnologyListBox->isVisible());
  EXPECT_EQ(about.TechnologyListBox->geometry(), about.Panel->contentsRect());
  EXPECT_TRUE(about.HideTimer->isActive());

  // A second click while the list shows does not restart the ten seconds.
  QTest::qWait(60);
  // After the wait less than the full 10000 ms remains. A restart by the second click would push
  // the value back up above `left` and fail the comparison.
  const int left = about.HideTimer->remainingTime();
  QTest::mouseClick(about.Btn_Technology, Qt::LeftButton);
  EXPECT_LE(about.HideTimer->remainingTime(), left);

  // The timer's tick hides the list and stops the timer (shortened here).
  about.HideTimer->setInterval(30);
  // start() begins a fresh countdown with the 30 ms interval. The wait below processes events so
  // that the tick can arrive, and returns as soon as the list is hidden, or fails after 2 seconds.
  about.HideTimer->start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !about.TechnologyListBox->isVisible(); }, 2000));
  EXPECT_FALSE(about.HideTimer->isActive());
}

TEST_F(AboutTest, OkClosesWithTheOkResult) {
  TAboutForm about(nullptr);
  // exec() blocks until the dialog closes, so the click is queued beforehand and fires once the
  // dialog's own event loop runs.
  QTimer::singleShot(0, [&] { QTest::mouseClick(about.Btn_OK, Qt::LeftButton); });
  EXPECT_EQ(about.exec(), QDialog::Accepted);
}

TEST_F(AboutTest, VersionLineEndsInYearAndFileVersion) {
  // The year is passed in, which keeps the expected text independent of the day the test runs.
  const QString line = AboutVersionLine(2031, "1.2.1.301");
  EXPECT_TRUE(line.endsWith("2031 - Version 1.2.1.301")) << line.toStdString();
  // Some text has to stand before the year.
  EXPECT_FALSE(line.startsWith("2031"));
}

}  // namespace
