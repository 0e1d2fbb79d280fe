// tonalift-render when the song's file fails part way (reads beyond 1 MB give EIO):
// saving and --analyze both fail with the reason and exit 1, and nothing is saved.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "engine/render/render_fixture.h"
#include "support/read_faults.h"

using namespace render_test;

namespace {

constexpr std::int64_t kReadableBytes = 1 << 20;  // about 6 s of 44.1 kHz stereo 16-bit

struct FailedRun {
  int exitCode = -1;
  QString err;
};

// Runs the program from a thread whose reads of files beyond kReadableBytes fail; the
// program inherits that.
FailedRun RenderFailingReads(const QStringList& args) {
  FailedRun run;
  const bool injected = read_faults::WithReadErrorsFrom(kReadableBytes, [&] {
    QProcess process;
    process.start(QStringLiteral(TONALIFT_BINARY_DIR "/app/render/tonalift-render"), args);
    process.waitForFinished(60000);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
  });
  EXPECT_TRUE(injected) << "no seccomp filter";
  return run;
}

TEST(RenderCliReadErrors, SavingAndAnalysisFailWithTheReason) {
  QTemporaryDir dir;
  const QString song = dir.filePath("song.wav");
  ASSERT_TRUE(WriteWav(song, Sine(440.0, 12.0, 44100, 2), 44100, 2));
  for (const char* engine : {"hq", "lq"}) {
    const FailedRun run = RenderFailingReads({song, dir.filePath("out.mp3"), "--engine", engine, "--transpose", "2"});
    EXPECT_EQ(run.exitCode, 1) << engine << ": " << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("could not be read to its end")) << run.err.toStdString();
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"song.wav"}) << engine;
  }
  const FailedRun analysis = RenderFailingReads({"--analyze", song});
  EXPECT_EQ(analysis.exitCode, 1) << analysis.err.toStdString();
}

}  // namespace
