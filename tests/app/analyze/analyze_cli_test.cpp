// tonalift-render --analyze as scripts use it: the tab-separated table and the JSON
// array, a bad file among good ones, names of any bytes and with tabs or line breaks,
// the key after a transposition, the same results on one thread as on many, and wrong
// arguments.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <sndfile.h>
#include <unistd.h>

#include "app/analyze/analyze_support.h"
#include "support/fifo_guard.h"

using namespace analyze_test;

namespace {

// 44.1 kHz stereo and 48 kHz mono WAV, and an MP3. (The detectors' accuracy is
// measured by the benches; here a tempo within 2 % tells that the right song was read.)
const QVector<SongSpec> kSongs = {
    {"a_minor_120.wav", 120.0, "A minor", 44100, 2, 30.0},
    {"eb_major_97.5.wav", 97.5, "Eb major", 48000, 1, 30.0},
    {"f#_minor_140.mp3", 140.0, "F# minor", 44100, 2, 30.0},
    {"d_major_446.wav", 104.0, "D major", 44100, 2, 20.0, 446.0},
};

int LengthMs(const QString& wav) {
  SF_INFO info{};
  SNDFILE* file = sf_open(QFile::encodeName(wav).constData(), SFM_READ, &info);
  if (!file) return -1;
  sf_close(file);
  return int(std::lrint(double(info.frames) / info.samplerate * 1000.0));
}

class AnalyzeCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new QTemporaryDir;
    made = folder->isValid() && MakeSongs(folder->path(), kSongs);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(made) << "the songs could not be generated"; }
  static Outcome Analyze(const QStringList& args) { return RunRender(QStringList{"--analyze"} + args, folder->path()); }

  static QTemporaryDir* folder;
  static bool made;
};

QTemporaryDir* AnalyzeCli::folder = nullptr;
bool AnalyzeCli::made = false;

TEST_F(AnalyzeCli, TableHasAHeaderAndOneLinePerSongInTheOrderGiven) {
  const Outcome run = Analyze({kSongs[1].name, kSongs[0].name, kSongs[2].name, kSongs[3].name});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QStringList lines = run.lines();
  ASSERT_EQ(lines.size(), 5) << run.out.toStdString();
  EXPECT_EQ(lines[0], "path\tlength_ms\tbpm_label\tbpm\tkey\terror\ttuning");
  const int order[] = {1, 0, 2, 3};
  for (int row = 0; row < 4; ++row) {
    const SongSpec& song = kSongs[order[row]];
    SCOPED_TRACE(song.name.toStdString());
    const QStringList f = lines[row + 1].split('\t');
    ASSERT_EQ(f.size(), 7) << lines[row + 1].toStdString();
    EXPECT_EQ(f[0], song.name);
    if (song.name.endsWith(".wav")) EXPECT_EQ(f[1].toInt(), LengthMs(folder->filePath(song.name)));
    else EXPECT_NEAR(f[1].toInt(), LengthMs(folder->filePath(QString(song.name).chopped(4) + ".source.wav")), 60);
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d\\d$").match(f[3]).hasMatch()) << f[3].toStdString();
    EXPECT_NEAR(f[3].toDouble(), song.bpm, song.bpm * 0.02);
    // The label is the detected value rounded; the two decimals are rounded too, so at a
    // half (97.4999 shows 97.50) the label may be either neighbour.
    EXPECT_LE(std::fabs(f[2].toInt() - f[3].toDouble()), 0.5) << f[2].toStdString();
    EXPECT_EQ(f[4], song.key);
    EXPECT_EQ(f[5], "");
    // Whole cents with their sign: A = 440 Hz is 0, A = 446 Hz is +23.
    EXPECT_TRUE(QRegularExpression("^(0|[+-][1-9]\\d?)$").match(f[6]).hasMatch()) << f[6].toStdString();
    EXPECT_NEAR(f[6].toInt(), 1200.0 * std::log2(song.tuningHz / 440.0), 2.0);
  }
}

// The same song as FLAC, Opus, M4A and the sound of a video: the same length, tempo and key.
TEST_F(AnalyzeCli, EveryFormatGivesWhatItsSourceGives) {
  const QString source = kSongs[0].name;
  const QList<QStringList> conversions = {
      {"flac", "-c:a", "flac"},
      {"opus", "-c:a", "libopus", "-b:a", "160k"},
      {"m4a", "-c:a", "aac", "-b:a", "192k"},
      {"mp4", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5", "-shortest", "-c:v", "libx264", "-c:a", "aac"},
  };
  QStringList files;
  for (const QStringList& c : conversions) {
    const QString name = "converted." + c[0];
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(folder->path());
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y", "-i", source} + c.mid(1) + QStringList{name});
    ASSERT_TRUE(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0) << name.toStdString();
    files << name;
  }
  const Outcome run = Analyze(QStringList{source} + files);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
  const QStringList lines = run.lines();
  ASSERT_EQ(lines.size(), files.size() + 2);
  const QStringList original = lines[1].split('\t');
  for (int i = 0; i < files.size(); ++i) {
    const QStringList f = lines[i + 2].split('\t');
    SCOPED_TRACE(files[i].toStdString());
    ASSERT_EQ(f.size(), 7);
    EXPECT_EQ(f[1], original[1]) << "the length in milliseconds";
    EXPECT_NEAR(f[3].toDouble(), original[3].toDouble(), 0.5);
    EXPECT_EQ(f[4], original[4]);
    EXPECT_EQ(f[5], "");
    EXPECT_NEAR(f[6].toInt(), original[6].toInt(), 1);
  }
}

TEST_F(AnalyzeCli, JsonHoldsTheSameFields) {
  const Outcome table = Analyze({"--transpose", "3", kSongs[0].name, kSongs[1].name});
  const Outcome run = Analyze({"--json", "--transpose", "3", kSongs[0].name, kSongs[1].name});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
  ASSERT_TRUE(document.isArray());
  const QJsonArray songs = document.array();
  ASSERT_EQ(songs.size(), 2);
  const QStringList rows = table.lines();
  ASSERT_EQ(rows.size(), 3);
  for (int i = 0; i < 2; ++i) {
    const QJsonObject song = songs[i].toObject();
    const QStringList f = rows[i + 1].split('\t');
    EXPECT_EQ(song.keys().size(), 8) << QJsonDocument(song).toJson().toStdString();
    EXPECT_EQ(song["path"].toString(), f[0]);
    EXPECT_EQ(song["length_ms"].toInt(), f[1].toInt());
    EXPECT_EQ(song["bpm_label"].toInt(), f[2].toInt());
    EXPECT_DOUBLE_EQ(song["bpm"].toDouble(), f[3].toDouble());
    EXPECT_EQ(song["key"].toString(), f[4]);
    EXPECT_EQ(song["transpose"].toInt(), 3);
    EXPECT_EQ(song["key_transposed"].toString(), f[5]);
    EXPECT_EQ(song["tuning"].toInt(), f[7].toInt());
  }
  EXPECT_EQ(songs[0].toObject()["key_transposed"].toString(), "C minor");
  EXPECT_EQ(songs[1].toObject()["key_transposed"].toString(), "F# major");
}

TEST_F(AnalyzeCli, TransposeNamesTheKeyItLandsIn) {
  struct Case {
    int semitones;
    const char* header;
    const char* key;
  };
  const Case cases[] = {{3, "key_+3", "C minor"}, {-2, "key_-2", "G minor"}, {12, "key_+12", "A minor"},
                        {-12, "key_-12", "A minor"}, {5, "key_+5", "D minor"}, {0, "key_+0", "A minor"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.semitones);
    const Outcome run = Analyze({"--transpose", QString::number(c.semitones), kSongs[0].name});
    ASSERT_EQ(run.exitCode, 0);
    const QStringList lines = run.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString("path\tlength_ms\tbpm_label\tbpm\tkey\t%1\terror\ttuning").arg(c.header));
    const QStringList f = lines[1].split('\t');
    ASSERT_EQ(f.size(), 8);
    EXPECT_EQ(f[4], "A minor");
    EXPECT_EQ(f[5], c.key);
  }
}

// Unreadable files give a line with the reason where they stand; the others are
// analysed as when alone; the exit code tells that something failed.
TEST_F(AnalyzeCli, ABadFileAmongGoodOnesGetsItsErrorLine) {
  QFile text(folder->filePath("notes.wav"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a song\n");
  text.close();
  QFile empty(folder->filePath("empty.mp3"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  ASSERT_TRUE(QDir(folder->path()).mkpath("a folder"));
  const Outcome alone = Analyze({kSongs[0].name, kSongs[1].name});
  ASSERT_EQ(alone.exitCode, 0);

  const QStringList files = {"notes.wav", kSongs[0].name, "missing.wav", "empty.mp3", "a folder", kSongs[1].name};
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "tsv");
    const Outcome run = Analyze(QStringList{"--jobs", "3"} + (json ? QStringList{"--json"} : QStringList{}) + files);
    EXPECT_EQ(run.exitCode, 1);
    if (json) {
      const QJsonArray songs = QJsonDocument::fromJson(run.out.toUtf8()).array();
      ASSERT_EQ(songs.size(), files.size()) << run.out.toStdString();
      for (int i = 0; i < files.size(); ++i) {
        const QJsonObject song = songs[i].toObject();
        EXPECT_EQ(song["path"].toString(), files[i]);
        const bool good = i == 1 || i == 5;
        EXPECT_EQ(song.contains("error"), !good) << files[i].toStdString();
        EXPECT_EQ(song.keys().size(), good ? 6 : 2) << files[i].toStdString();
      }
      continue;
    }
    const QStringList lines = run.lines();
    ASSERT_EQ(lines.size(), files.size() + 1) << run.out.toStdString();
    const QStringList good = alone.lines();
    EXPECT_EQ(lines[2], good[1]);
    EXPECT_EQ(lines[6], good[2]);
    for (const int bad : {1, 3, 4, 5}) {
      const QStringList f = lines[bad].split('\t');
      ASSERT_EQ(f.size(), 7) << lines[bad].toStdString();
      EXPECT_EQ(f[0], files[bad - 1]);
      EXPECT_EQ(f.mid(1, 4), QStringList(4, QString()));
      EXPECT_FALSE(f[5].isEmpty());
      EXPECT_EQ(f[6], "");
    }
    EXPECT_EQ(lines[3].section('\t', 5, 5), "no such file");
    EXPECT_EQ(lines[5].section('\t', 5, 5), "a folder, not a song");
  }
}

// Names are taken as bytes (a Latin-1 name, not valid UTF-8, made by the shell's
// printf) and every name keeps to its own line and field: a tab, line break or
// backslash in it is escaped in the table; the JSON holds the name itself.
TEST_F(AnalyzeCli, AnyNameIsAnalysedAndKeepsToItsField) {
  const QByteArray song = QFile::encodeName(folder->filePath(kSongs[0].name));
  const QByteArray base = QFile::encodeName(folder->path()) + '/';
  const QStringList names = {"tab\there.wav", "new\nline.wav", "back\\slash.wav"};
  for (const QString& name : names) ASSERT_EQ(::link(song.constData(), (base + name.toUtf8()).constData()), 0);
  ASSERT_EQ(::link(song.constData(), (base + "caf\xe9.wav").constData()), 0);
  const QString expected = Analyze({kSongs[0].name}).lines()[1].section('\t', 1);
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "tsv");
    QProcess process;
    process.setWorkingDirectory(folder->path());
    process.start("sh", QStringList{"-c", "exec \"$0\" --analyze $1 \"$(printf 'caf\\351.wav')\" \"$2\" \"$3\" \"$4\"",
                                    QStringLiteral(TONALIFT_BINARY_DIR "/app/render/tonalift-render"),
                                    json ? "--json" : "--jobs 1"} +
                                    names);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QByteArray out = process.readAllStandardOutput();
    if (json) {
      const QJsonArray songs = QJsonDocument::fromJson(out).array();
      ASSERT_EQ(songs.size(), 4) << out.toStdString();
      EXPECT_EQ(songs[0].toObject()["path"].toString(), QString::fromUtf8("caf\xe9.wav"));  // as UTF-8 can show it
      for (int i = 1; i < 4; ++i) EXPECT_EQ(songs[i].toObject()["path"].toString(), names[i - 1]);
      continue;
    }
    const QByteArrayList lines = out.split('\n');
    ASSERT_EQ(lines.size(), 6) << out.toStdString();  // the header, four songs, the end
    const QByteArrayList paths = {"caf\xe9.wav", "tab\\there.wav", "new\\nline.wav", "back\\\\slash.wav"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(lines[i + 1].left(lines[i + 1].indexOf('\t')), paths[i]);
      EXPECT_EQ(QString::fromUtf8(lines[i + 1].mid(lines[i + 1].indexOf('\t') + 1)), expected);
    }
  }
  for (const QString& name : names) ::unlink((base + name.toUtf8()).constData());
  ::unlink((base + "caf\xe9.wav").constData());
}

// A FIFO named like a song is refused at once; it holds back none of the songs after
// it, although they are printed in the order given.
TEST_F(AnalyzeCli, AFifoIsRefusedWithoutWaitingForAWriter) {
  FifoGuard fifo(QFile::encodeName(folder->filePath("fifo.wav")).toStdString());
  ASSERT_TRUE(fifo.made());
  const Outcome run = Analyze({"fifo.wav", kSongs[0].name});
  EXPECT_FALSE(fifo.ReleasedAReader()) << "the analysis waited on the FIFO";
  EXPECT_EQ(run.exitCode, 1);
  const QStringList lines = run.lines();
  ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
  EXPECT_TRUE(lines[1].startsWith("fifo.wav\t")) << lines[1].toStdString();
  EXPECT_EQ(lines[1].section('\t', 5, 5), "not a regular file") << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith(kSongs[0].name + "\t")) << lines[2].toStdString();
}

// The detectors of different threads share nothing: every song comes out as on one.
TEST_F(AnalyzeCli, ManyJobsGiveWhatOneJobGives) {
  QStringList files;
  for (int round = 0; round < 3; ++round)
    for (const SongSpec& song : kSongs) files << song.name;
  const Outcome one = Analyze(QStringList{"--jobs", "1"} + files);
  const Outcome many = Analyze(QStringList{"--jobs", "9"} + files);
  ASSERT_EQ(one.exitCode, 0);
  ASSERT_EQ(many.exitCode, 0);
  EXPECT_EQ(many.out, one.out);
  const QStringList lines = one.lines();
  for (int i = 5; i < lines.size(); ++i) EXPECT_EQ(lines[i], lines[i - 4]);
}

TEST_F(AnalyzeCli, WrongArgumentsExitWithTwo) {
  const QList<QStringList> cases = {{},
                                    {"--jobs", "0", kSongs[0].name},
                                    {"--jobs", "many", kSongs[0].name},
                                    {kSongs[0].name, "--jobs"},
                                    {"--transpose", "13", kSongs[0].name},
                                    {"--transpose", "-13", kSongs[0].name},
                                    {"--engine", "hq", kSongs[0].name}};
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Outcome run = Analyze(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("Usage: tonalift-render --analyze"));
  }
  const Outcome help = Analyze({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* text : {"bpm_label", "--json", "--jobs N", "--transpose N", "Exit codes"})
    EXPECT_TRUE(help.out.contains(text)) << text;
  // After "--", a name that looks like an option is a file.
  const Outcome dashed = Analyze({"--", "--json"});
  EXPECT_EQ(dashed.exitCode, 1);
  EXPECT_TRUE(dashed.out.startsWith("path\t")) << dashed.out.toStdString();
  EXPECT_TRUE(dashed.out.contains("--json\t\t\t\t\tno such file"));
}

}  // namespace
