// Which names the program takes for songs: the rule that the command line, the
// hand-over, a drop and the LOAD dialog share.
#include <gtest/gtest.h>

#include "engine/SongFile.h"

TEST(IsSongFile, EveryFormatReadInAnyLetterCaseAndNothingElse) {
  const std::pair<const char*, bool> cases[] = {
      {"/music/song.mp3", true},  {"/music/Song.WAV", true},  {"tune.Mp3", true},      {"relative/a.flac.mp3", true},
      {"song.flac", true},        {"song.OGG", true},         {"song.oga", true},      {"song.opus", true},
      {"store/song.M4A", true},   {"lesson.mp4", true},       {"lesson.m4v", true},    {"lesson.MOV", true},
      {"lesson.mkv", true},       {"lesson.webm", true},      {"notes.txt", false},    {"song.aac", true},
      {"take.AIFF", true},        {"take.aif", true},         {"song.wma", true},      {"song.wv", true},
      {"song.ape", false},        {"song.mp3.txt", false},    {"mp3", false},          {"song.", false},
      {"/music.wav/song", false}, {"", false},
  };
  for (const auto& [path, song] : cases) EXPECT_EQ(IsSongFile(path), song) << path;
  // Every format the dialog offers is one the rule takes.
  for (const TSongFormat& format : SongFormats())
    for (const QString& suffix : format.suffixes) EXPECT_TRUE(IsSongFile("a." + suffix)) << suffix.toStdString();
}
