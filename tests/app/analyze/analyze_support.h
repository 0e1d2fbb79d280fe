// Songs of known tempo and key made by the demo song generator, and tonalift-render
// --analyze run on them, for the batch analysis tests.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace analyze_test {

struct SongSpec {
  QString name;  // file name; ".mp3" is encoded from the generated WAV with lame
  double bpm;
  QString key;
  int rate = 44100;
  int channels = 2;
  double seconds = 12.0;
  double tuningHz = 440.0;  // the pitch of A4
};

// Generates every song into `folder` at once; false when one failed.
bool MakeSongs(const QString& folder, const QVector<SongSpec>& songs);

// Builds the songs `names` of the analysis bench's evaluation set (its MIDI songs
// `seconds` long) into `folder`, as WAV and MP3; kept like the generated songs, by the
// set's scripts and the arguments. False when the build failed.
bool MakeEvalSongs(const QString& folder, const QStringList& names, double seconds);

struct Outcome {
  int exitCode = -1;
  QString out, err;
  QStringList lines() const;  // the output's lines, without the last newline
};

// Runs tonalift-render with `args` in the working folder `folder`.
Outcome RunRender(const QStringList& args, const QString& folder = QString());

}  // namespace analyze_test
