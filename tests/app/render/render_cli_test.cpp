// tonalift-render as scripts use it: help, argument errors and exit codes, the saved
// song's key and tempo, the progress line on a terminal, refusing to overwrite the
// input, names of any bytes, and interrupts and a file size limit that leave nothing
// behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/stat.h>

#include "engine/render/render_fixture.h"

using namespace render_test;

namespace {

const auto* const layer = ::testing::AddGlobalTestEnvironment(new LayerEnvironment);

const QString kProgram = QStringLiteral(TONALIFT_BINARY_DIR "/app/render/tonalift-render");

struct Outcome {
  int exitCode = -1;
  QString out, err;
};

Outcome Render(const QStringList& args) {
  QProcess process;
  process.start(kProgram, args);
  process.waitForFinished(60000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

class RenderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << kProgram.toStdString();
  }
  QString Path(const QString& name) const { return dir.filePath(name); }
  QString Song(double seconds = 3.0) {
    const QString path = Path("song.wav");
    return WriteWav(path, Sine(440.0, seconds, 44100, 2), 44100, 2) ? path : QString();
  }
  QTemporaryDir dir;
};

TEST_F(RenderCli, HelpDescribesTheOptionsAndExitCodes) {
  const Outcome run = Render({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* text : {"Usage: tonalift-render IN OUT", "--transpose", "--cents", "--tempo-steps", "--tempo-percent",
                           "--engine hq|lq", "--quality 0-3", "--lambda 0-5", "--formant", "--bitrate", "Exit codes"})
    EXPECT_TRUE(run.out.contains(text)) << text;
}

// Every wrong use ends with exit code 2, the reason and the usage, and writes nothing.
TEST_F(RenderCli, LoadsNoWindowToolkit) {
  QProcess ldd;
  ldd.start(QStringLiteral("ldd"), {kProgram});
  ASSERT_TRUE(ldd.waitForFinished(30000));
  const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
  EXPECT_TRUE(libraries.contains("libQt6Core")) << libraries.toStdString();
  EXPECT_FALSE(libraries.contains("libQt6Gui")) << libraries.toStdString();
  EXPECT_FALSE(libraries.contains("libQt6Widgets")) << libraries.toStdString();
}

TEST_F(RenderCli, WrongArgumentsExitWithTwo) {
  const QString song = Song(1.0);
  const QString out = Path("out.wav");
  const QList<QStringList> cases = {
      {},
      {song},
      {song, out, "--transpose", "13"},
      {song, out, "--transpose", "x"},
      {song, out, "--cents", "51"},
      {song, out, "--cents", "-7.5"},
      {song, out, "--engine", "mq"},
      {song, out, "--quality", "4"},
      {song, out, "--lambda", "6"},
      {song, out, "--bitrate", "100"},
      {song, out, "--tempo-steps", "1", "--tempo-percent", "2"},
      {song, out, "--tempo-percent", "-90"},
      {song, out, "--frobnicate"},
      {song, Path("out.aac")},
      {song, out, "--format", "flac"},
      {song, "--out-dir", Path("none")},
      {song, "--out-dir", dir.path(), "--format", "aac"},
      {song, "--out-dir", dir.path(), "--jobs", "0"},
      {song, out, "--threads", "0"},
      {song, song, "--out-dir", dir.path()},
  };
  for (const QStringList& args : cases) {
    const Outcome run = Render(args);
    EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains("Usage:")) << run.err.toStdString();
  }
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"song.wav"}));
}

TEST_F(RenderCli, MissingOrUnreadableInputExitsWithOne) {
  EXPECT_EQ(Render({Path("none.wav"), Path("out.wav")}).exitCode, 1);
  QFile bad(Path("bad.mp3"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write(QByteArray(2048, 'z'));
  bad.close();
  const Outcome run = Render({Path("bad.mp3"), Path("out.wav")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(run.err.isEmpty());
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"bad.mp3"}));
}

TEST_F(RenderCli, OutputOntoTheInputExitsWithThreeAndKeepsIt) {
  const QString song = Song(1.0);
  const QByteArray before = FileBytes(song);
  const Outcome run = Render({song, song, "--transpose", "3"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(FileBytes(song), before);
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"song.wav"}));
}

// Three semitones up into an MP3 at a chosen bitrate, on either engine.
TEST_F(RenderCli, TransposedMp3IsAt523Hz) {
  const QString song = Song(4.0);
  for (const char* engine : {"hq", "lq"}) {
    const QString out = Path(QString("up3-%1.mp3").arg(engine));
    const Outcome run = Render({song, out, "--transpose", "3", "--engine", engine, "--bitrate", "256", "--quality", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << "no progress line when stderr is not a terminal";
    const Decoded saved = Decode(out);
    ASSERT_EQ(saved.frames(), 4u * 44100u);
    EXPECT_NEAR(Cents(SavedSineFrequency(saved), 523.2511306), 0.0, 3.0) << engine;
  }
}

// The cents tune beside the semitones: 440 Hz three semitones up and 37 cents down.
TEST_F(RenderCli, FineTunedWavIsThatManyCentsAway) {
  const QString song = Song(4.0);
  const double expected = 440.0 * std::pow(2.0, (3 - 0.37) / 12.0);
  for (const char* engine : {"hq", "lq"}) {
    const QString out = Path(QString("tuned-%1.wav").arg(engine));
    const Outcome run = Render({song, out, "--transpose", "3", "--cents", "-37", "--engine", engine});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_NEAR(Cents(SavedSineFrequency(Decode(out)), expected), 0.0, 1.0) << engine;
  }
}

// Several songs in several formats into a folder, three at a time: one report line each
// in the order given (a missing song among them), every output in tune and complete, no
// temporary file left.
TEST_F(RenderCli, SeveralInputsIntoAFolderInTheOrderGiven) {
  const QString wav = Song(3.0);
  QStringList inputs = {wav};
  for (const char* extension : {"flac", "m4a", "opus", "ogg"}) {
    const QString song = Path(QString("song-%1.%1").arg(extension));
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-i", wav, song});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << extension;
    inputs << song;
  }
  inputs.insert(2, Path("missing.wav"));
  ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
  const QString out = Path("out");
  const Outcome run =
      Render(inputs + QStringList{"--out-dir", out, "--format", "flac", "--jobs", "3", "--transpose", "3"});
  EXPECT_EQ(run.exitCode, 1) << "one input is missing";
  const QStringList lines = run.out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), inputs.size() + 1) << run.out.toStdString();
  EXPECT_EQ(lines[0], "input\toutput\tresult");
  for (int i = 0; i < inputs.size(); ++i) {
    const QStringList f = lines[i + 1].split('\t');
    ASSERT_EQ(f.size(), 3) << lines[i + 1].toStdString();
    EXPECT_EQ(f[0], inputs[i]);
    EXPECT_EQ(f[1], out + "/" + QFileInfo(inputs[i]).completeBaseName() + ".flac");
    if (i == 2) {
      EXPECT_EQ(f[2], "no such file");
      continue;
    }
    EXPECT_EQ(f[2], "saved");
    const Decoded saved = Decode(f[1]);
    EXPECT_EQ(saved.frames(), 3u * 44100u) << f[1].toStdString();
    EXPECT_NEAR(Cents(SavedSineFrequency(saved), 523.2511306), 0.0, 5.0) << f[1].toStdString();
  }
  EXPECT_EQ(FolderEntries(out).size(), inputs.size() - 1) << FolderEntries(out).join(' ').toStdString();
}

// --tempo-steps counts steps of the detected tempo: 10 steps on a 120 BPM song.
TEST_F(RenderCli, TempoStepsFollowTheDetectedBpm) {
  const QString song = Path("groove.wav");
  ASSERT_TRUE(WriteWav(song, Groove(120.0, 15.0), 44100, 2));
  const Outcome run = Render({song, Path("faster.wav"), "--tempo-steps", "10", "--engine", "lq"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const double seconds = double(Decode(Path("faster.wav")).frames()) / 44100.0;
  EXPECT_NEAR(seconds, 15.0 * 120.0 / 130.0, 15.0 * 120.0 / 130.0 * 0.005);
}

TEST_F(RenderCli, TempoPercentOnTheHqEngine) {
  const QString song = Song(4.0);
  ASSERT_EQ(Render({song, Path("slower.wav"), "--tempo-percent", "-20"}).exitCode, 0);
  EXPECT_NEAR(double(Decode(Path("slower.wav")).frames()), 4.0 * 44100 / 0.8, 4.0 * 44100 / 0.8 * 0.005);
}

// On a terminal the progress is one line, rewritten up to 100 %.
TEST_F(RenderCli, ProgressLineOnATerminal) {
  const QString song = Song(2.0);
  QProcess process;
  // `script` gives the program a terminal as its standard error.
  process.start("script", {"-qfec", QString("'%1' '%2' '%3' --engine lq").arg(kProgram, song, Path("out.wav")),
                           "/dev/null"});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0);
  const QString shown = QString::fromLocal8Bit(process.readAllStandardOutput());
  EXPECT_TRUE(shown.contains("\rtonalift-render: 100 %")) << shown.toStdString();
  EXPECT_TRUE(QFileInfo(Path("out.wav")).isFile());
}

// File names are taken as the bytes they are: a Latin-1 name (not valid UTF-8) in and
// out, with the tempo detected on it. The shell's printf makes the bytes.
TEST_F(RenderCli, NamesAreTakenAsBytes) {
  ASSERT_TRUE(WriteWav(Path("groove.wav"), Groove(120.0, 15.0), 44100, 2));
  const QByteArray folder = QFile::encodeName(dir.path()) + '/';
  ASSERT_EQ(::rename((folder + "groove.wav").constData(), (folder + "caf\xe9.wav").constData()), 0);
  QProcess process;
  process.setWorkingDirectory(dir.path());
  process.start("sh", {"-c", "exec \"$0\" \"$(printf 'caf\\351.wav')\" \"$(printf 'caf\\351 +10.mp3')\" --tempo-steps 10 "
                             "--engine lq",
                       kProgram});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  struct stat saved {};
  ASSERT_EQ(::stat((folder + "caf\xe9 +10.mp3").constData(), &saved), 0);
  EXPECT_GT(saved.st_size, 10000);
  for (const char* name : {"caf\xe9.wav", "caf\xe9 +10.mp3"}) ASSERT_EQ(::unlink((folder + name).constData()), 0);
  EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());
}

// Ctrl+C, and every other signal that would end the program, stops the render after
// its current block: exit code 130, the older file kept, no temporary file left.
TEST_F(RenderCli, InterruptLeavesNothing) {
  const QString song = Song(10.0);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU}) {
    SCOPED_TRACE(strsignal(signal));
    QFile old(Path("out.mp3"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older file");
    old.close();
    QProcess process;
    process.start(kProgram, {song, Path("out.mp3"), "--transpose", "3", "--quality", "3"});
    ASSERT_TRUE(process.waitForStarted());
    // Until the temporary file appears the render has not started.
    for (int i = 0; i < 400 && FolderEntries(dir.path()).size() < 3; ++i) QThread::msleep(5);
    ::kill(pid_t(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130) << process.readAllStandardError().toStdString();
    EXPECT_EQ(FileBytes(Path("out.mp3")), "older file");
    EXPECT_EQ(FolderEntries(dir.path()), QStringList({"out.mp3", "song.wav"}));
  }
}

// A file size limit (ulimit -f) is a write that fails with its reason, not the end of
// the program: exit code 1, the older file kept, no temporary file left.
TEST_F(RenderCli, FileSizeLimitIsAWriteError) {
  const QString song = Song(3.0);
  QFile old(Path("out.wav"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("older file");
  old.close();
  QProcess process;
  process.start("sh", {"-c", "ulimit -f 100 && exec \"$0\" \"$@\"", kProgram, song, Path("out.wav"), "--engine", "lq"});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(process.readAllStandardError().contains("File too large"));
  EXPECT_EQ(FileBytes(Path("out.wav")), "older file");
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"out.wav", "song.wav"}));
}

}  // namespace
