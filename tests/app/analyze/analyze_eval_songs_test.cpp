// tonalift-render --analyze on songs of the analysis bench's evaluation set (General
// MIDI songs with drums, bass, chords and melody, rendered through FluidSynth, and a
// game's tracker module, as WAV and MP3): the tempo label (the window's detection) at
// the slow and fast ends of the default range, with syncopated drums and with a tempo
// change, and the key where it is known, the same for both copies. The set's build
// script makes the songs (the MIDI songs 40 s long) for the test.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "analyze_support.h"

using namespace analyze_test;

namespace {

struct EvalSong {
  const char* name;  // the song's name in the set
  double bpm;        // its tempo (of the longest steady stretch)
  const char* key;   // nullptr: not known
  double seconds = 40.0;  // the MIDI songs' length, shorter than the set's to keep the test fast
};

// Slow and fast ends (a ballad at the slowest tempo of the range), slow songs whose hi-hats play eighth notes (ballads, syncopated
// hip-hop), a fast song without a backbeat, syncopated drums, and
// two songs whose tempo changes (the first tempo holds longest); a game's tracker
// module whose steady beat stood out little from the onsets between its beats; fast
// backbeats that the tracker follows at half their tempo (drum'n'bass, a drum
// machine's demo song); a bossa nova whose clave the tracker follows, at the set's
// length (its 40 s excerpt is too short for its beat to stand out); a tracker module
// followed at 2:3 of its tempo, every other beat of that grid empty (built with the
// full-length songs, so that its rendering runs beside the bossa's).
const EvalSong kSongs[] = {
    {"midi50-shuffle-70-D-major", 70.0, "D major"},   {"midi31-punk-188-C#-minor", 188.0, "C# minor"},
    {"midi13-swing-184-G-major", 184.0, "G major"},   {"midi40-hiphop-88-E-minor", 88.0, "E minor"},
    {"midi46-funk-114-Bb-minor", 114.0, "Bb minor"},  {"midi08-pop-122.5-Ab-major", 122.5, "Ab major"},
    {"midi12-swing-160-C-minor", 160.0, "C minor"},   {"midi24-ballad-64-C-major", 64.0, "C major"},
    {"midi27-ballad-76-A-minor", 76.0, "A minor"},    {"midi39-hiphop-84-A-major", 84.0, "A major"},
    {"mod-sorcerer", 125.0, nullptr},                 {"midi37-dnb-174-G-major", 174.0, "G major"},
    {"h2-GM_kit_demo1-174", 174.0, nullptr},          {"midi23-ballad-60-F-major", 60.0, "F major"},
    {"midi55-bossa-132-C#-minor", 132.0, "C# minor", 120.0},
    {"mod-the_big_march_in_space", 160.0, nullptr, 120.0},
};

TEST(AnalyzeEvalSongs, ShowsEachSongsTempoAndKeyForTheWavAndTheMp3Copy) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const double seconds : {40.0, 120.0}) {
    QStringList names;
    for (const EvalSong& song : kSongs)
      if (song.seconds == seconds) names << song.name;
    ASSERT_TRUE(MakeEvalSongs(folder.path(), names, seconds)) << "the songs could not be built";
  }

  QStringList args{"--analyze"};
  for (const EvalSong& song : kSongs) args << QString(song.name) + ".wav" << QString(song.name) + ".mp3";
  const Outcome run = RunRender(args, folder.path());
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QStringList lines = run.lines();
  ASSERT_EQ(lines.size(), 1 + 2 * int(std::size(kSongs))) << run.out.toStdString();
  for (std::size_t i = 0; i < std::size(kSongs); ++i) {
    const EvalSong& song = kSongs[i];
    SCOPED_TRACE(song.name);
    const QStringList wav = lines[int(1 + 2 * i)].split('\t');
    const QStringList mp3 = lines[int(2 + 2 * i)].split('\t');
    ASSERT_GE(wav.size(), 5);
    ASSERT_GE(mp3.size(), 5);
    EXPECT_LE(std::fabs(wav[2].toDouble() - song.bpm), 0.5) << "label " << wav[2].toStdString();
    EXPECT_EQ(mp3[2], wav[2]) << "the MP3 copy";
    if (song.key == nullptr) continue;
    EXPECT_EQ(wav[4], song.key);
    EXPECT_EQ(mp3[4], song.key) << "the MP3 copy";
  }
}

}  // namespace
