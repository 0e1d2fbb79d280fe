#include "app/analyze/analyze_support.h"

#include <QFile>
#include <QProcess>
#include <memory>
#include <vector>

#include "support/sound_files.h"

namespace analyze_test {

namespace {

const QString kProgram = QStringLiteral(TONALIFT_BINARY_DIR "/app/render/tonalift-render");
const QString kSynth = QStringLiteral(TONALIFT_SOURCE_DIR "/resources/demo/song_synth.py");

bool Finished(QProcess& process) {
  return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

bool MakeSongs(const QString& folder, const QVector<SongSpec>& songs) {
  std::vector<std::unique_ptr<QProcess>> jobs;
  for (const SongSpec& song : songs) {
    QString wav = folder + "/" + song.name;
    if (wav.endsWith(".mp3")) wav.chop(4), wav += ".source.wav";
    auto job = std::make_unique<QProcess>();
    job->start("/usr/bin/python3", {kSynth, "--bpm", QString::number(song.bpm), "--key", song.key, "--seconds",
                                    QString::number(song.seconds), "--rate", QString::number(song.rate),
                                    "--channels", QString::number(song.channels), "--tuning", QString::number(song.tuningHz),
                                    "--out", wav});
    jobs.push_back(std::move(job));
  }
  bool ok = true;
  for (std::size_t i = 0; i < jobs.size(); ++i) ok = Finished(*jobs[i]) && ok;
  for (const SongSpec& song : songs) {
    if (!song.name.endsWith(".mp3")) continue;
    const QString mp3 = folder + "/" + song.name;
    ok = EncodeMp3(QString(mp3).chopped(4) + ".source.wav", mp3) && ok;
  }
  return ok;
}

QStringList Outcome::lines() const {
  QString text = out;
  if (text.endsWith('\n')) text.chop(1);
  return text.split('\n');
}

Outcome RunRender(const QStringList& args, const QString& folder) {
  QProcess process;
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.start(kProgram, args);
  process.waitForFinished(120000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace analyze_test
