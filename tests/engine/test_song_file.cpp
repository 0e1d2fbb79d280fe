// Which names the program takes for songs: the rule that the command line, the
// hand-over, a drop and the LOAD dialog share.
#include <gtest/gtest.h>

#include "engine/SongFile.h"

TEST(IsSongFile, Mp3AndWavInAnyLetterCaseAndNothingElse) {
  const std::pair<const char*, bool> cases[] = {
      {"/music/song.mp3", true},   {"/music/Song.WAV", true},    {"tune.Mp3", true},
      {"relative/a.flac.mp3", true}, {"notes.txt", false},        {"song.flac", false},
      {"song.mp3.txt", false},     {"mp3", false},               {"song.", false},
      {"/music.wav/song", false},  {"", false},
  };
  for (const auto& [path, song] : cases) EXPECT_EQ(IsSongFile(path), song) << path;
}
