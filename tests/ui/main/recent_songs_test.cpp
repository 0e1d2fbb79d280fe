// Recent songs: the window's list of ten (order, each once, the oldest dropped, kept
// in the store) and the desktop's recently-used list, written beside the entries of
// other programs.
#include <QDir>
#include <QFile>
#include <QUrl>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "platform/system/recently_used.h"
#include "ui/window_test_support.h"

namespace window_test {
namespace {

// Checks the list by itself, without a window: the order and limit after adding, then the text
// form it is stored in.
TEST(RecentSongList, MostRecentFirstEachOnceTenAtMost) {
  TRecentSongs recent;
  // Twelve songs go into a list of ten, so numbers 1 and 2 fall out and number 3 becomes the last.
  for (int n = 1; n <= 12; ++n) recent.Add(QStringLiteral("/m/%1.mp3").arg(n));
  ASSERT_EQ(recent.List().size(), TRecentSongs::kKept);
  EXPECT_EQ(recent.List().first(), "/m/12.mp3");
  EXPECT_EQ(recent.List().last(), "/m/3.mp3");
  recent.Add("/m/5.mp3");  // again: to the front, not twice
  EXPECT_EQ(recent.List().first(), "/m/5.mp3");
  EXPECT_EQ(recent.List().count("/m/5.mp3"), 1);
  EXPECT_EQ(recent.List().size(), TRecentSongs::kKept);

  TRecentSongs stored;
  // What Stored writes, Set must read back to the same list in the same order.
  stored.Set(recent.Stored());
  EXPECT_EQ(stored.List(), recent.List());
  stored.Set("/a.mp3\n/b.mp3\n/a.mp3\n\n/c.mp3");  // an edited store: duplicates and blank lines
  // The first occurrence of a path keeps its place, so /a.mp3 stays in front although it comes
  // again on the third line.
  EXPECT_EQ(stored.List(), QStringList({"/a.mp3", "/b.mp3", "/c.mp3"}));
}

class RecentSongs : public WindowTest {};

// Loads two songs, the first of them twice, and then looks for the result in three places: the
// window's list, the store and the desktop's file.
TEST_F(RecentSongs, LoadsGoToTheMenuTheStoreAndTheDesktopsList) {
  const QString xbel = tonalift::system::recentlyUsedFile();
  // Opening a file for writing does not create its folder, so the folder has to be made first.
  QDir().mkpath(QFileInfo(xbel).path());
  // Another program's entry, which must survive.
  QFile other(xbel);
  ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
  other.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/me/letter.txt" added="2024-01-01T10:00:00Z" modified="2024-01-01T10:00:00Z" visited="2024-01-01T10:00:00Z">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="text/plain"/>
      <bookmark:applications><bookmark:application name="Editor" exec="&apos;editor %u&apos;" modified="2024-01-01T10:00:00Z" count="1"/></bookmark:applications>
    </metadata></info>
  </bookmark>
</xbel>
)");
  // Closing flushes the text to disk, so the loads below find the complete file.
  other.close();

  // The space in the first name is deliberate input: in a file URL it has to be written as %20.
  const QString first = ClickSong("first song.wav", 5.0, 100.0), second = ClickSong("second.wav", 5.0, 110.0);
  ASSERT_TRUE(LoadSong(first, false));
  ASSERT_TRUE(LoadSong(second, false));
  ASSERT_TRUE(LoadSong(first, false));
  // Loading the first song again moves it ahead of the second. Only the front two are compared, so
  // songs from earlier loads may follow them.
  EXPECT_EQ(MainForm->FRecentSongs.List().mid(0, 2), QStringList({first, second}));

  // Kept in the store for the next start.
  TRecentSongs stored;
  // A new list is filled from the stored text, so the comparison tests what was saved and not what
  // the window holds in memory.
  MainForm->WriteToStore([&](TMyRegistry& registry) { stored.Set(registry.ReadString(QString(), "RecentSongs", "")); });
  EXPECT_EQ(stored.List().mid(0, 2), QStringList({first, second}));

  // Read straight after the loads, without running events, so the entries must already be on disk
  // when LoadSong returns.
  QFile written(xbel);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(written.readAll());
  EXPECT_TRUE(text.contains("file:///home/me/letter.txt")) << "another program's entry was lost";
  // toEncoded gives the percent-encoded form, in which the space of the first name is %20; the
  // plain path would not be found.
  EXPECT_TRUE(text.contains(QUrl::fromLocalFile(first).toEncoded())) << text.toStdString();
  EXPECT_TRUE(text.contains(QUrl::fromLocalFile(second).toEncoded()));
  EXPECT_TRUE(text.contains("name=\"Tonalift\""));
  EXPECT_TRUE(text.contains("audio/"));
  // The first song was loaded twice, so its second load must update the existing entry and not add
  // another.
  EXPECT_EQ(text.count(QUrl::fromLocalFile(first).toEncoded()), 1) << "a song loaded twice is one entry";
}

}  // namespace
}  // namespace window_test
