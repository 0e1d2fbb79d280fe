#include "app/analyze/analyze_support.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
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

bool IsMp3(const SongSpec& song) { return song.name.endsWith(".mp3"); }

// Generated songs are kept and copied from there: a song depends only on the
// generator's arguments and its source, so the test programs of a run (each test is a
// process of its own) that ask for the same song make it once. They are kept in
// $TONALIFT_TEST_SONGS when set (tools/test sets it, so that the sanitized suite reuses
// the Release suite's songs), else in the build tree. A file is written under a name
// of its own and renamed into place, so a test beside sees it whole or not at all.
QString CacheFolder() {
  const QString folder =
      qEnvironmentVariable("TONALIFT_TEST_SONGS", QStringLiteral(TONALIFT_BINARY_DIR "/test-songs"));
  QDir().mkpath(folder);
  return folder;
}

// The cache's name for what the scripts `sources` make from `args`.
QString CacheKey(const QStringList& sources, const QStringList& args) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  for (const QString& source : sources) {
    QFile file(source);
    if (file.open(QIODevice::ReadOnly)) hash.addData(file.readAll());
  }
  hash.addData(args.join('\n').toUtf8());
  return QString::fromLatin1(hash.result().toHex());
}

bool MoveInto(const QString& made, const QString& cached) {
  return std::rename(QFile::encodeName(made).constData(), QFile::encodeName(cached).constData()) == 0;
}

}  // namespace

bool MakeSongs(const QString& folder, const QVector<SongSpec>& songs) {
  const QString cache = CacheFolder();
  const QString part = "." + QString::number(QCoreApplication::applicationPid());  // this process's unfinished files
  QStringList cached;  // each song's generated WAV in the cache
  std::vector<std::unique_ptr<QProcess>> jobs;  // the generator of each song not in the cache yet
  for (const SongSpec& song : songs) {
    const QStringList args = {kSynth, "--bpm", QString::number(song.bpm), "--key", song.key, "--seconds",
                              QString::number(song.seconds), "--rate", QString::number(song.rate),
                              "--channels", QString::number(song.channels), "--tuning", QString::number(song.tuningHz)};
    cached << cache + "/" + CacheKey({kSynth}, args);
    jobs.push_back(nullptr);
    if (QFile::exists(cached.back() + ".wav") && (!IsMp3(song) || QFile::exists(cached.back() + ".mp3"))) continue;
    jobs.back() = std::make_unique<QProcess>();
    jobs.back()->start("/usr/bin/python3", args + QStringList{"--out", cached.back() + part + ".wav"});
  }
  bool ok = true;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i]) continue;
    const QString made = cached[int(i)] + part;
    ok = Finished(*jobs[i]) && (!IsMp3(songs[int(i)]) || EncodeMp3(made + ".wav", made + ".mp3")) && ok;
    if (IsMp3(songs[int(i)])) ok = MoveInto(made + ".mp3", cached[int(i)] + ".mp3") && ok;
    ok = MoveInto(made + ".wav", cached[int(i)] + ".wav") && ok;
  }
  if (!ok) return false;
  // An MP3 song comes with the WAV it was encoded from, as <name>.source.wav.
  for (int i = 0; i < songs.size(); ++i) {
    const QString target = folder + "/" + songs[i].name;
    if (IsMp3(songs[i])) ok = QFile::copy(cached[i] + ".mp3", target) && ok;
    ok = QFile::copy(cached[i] + ".wav", IsMp3(songs[i]) ? target.chopped(4) + ".source.wav" : target) && ok;
  }
  return ok;
}

bool MakeEvalSongs(const QString& folder, const QStringList& names, double seconds) {
  const QString scripts = QStringLiteral(TONALIFT_SOURCE_DIR "/bench/analysis");
  QStringList sources;
  for (const QString& script : QDir(scripts).entryList({"*.py"}, QDir::Files, QDir::Name))
    sources << scripts + "/" + script;
  const QString only = "^(" + names.join('|') + ")(\\.[a-z0-9]+)?$";
  const QString cached = CacheFolder() + "/eval-" + CacheKey(sources, {QString::number(seconds), only});
  if (!QFileInfo::exists(cached)) {
    // Built whole into a folder of this process's own, then renamed into place.
    const QString made = cached + "." + QString::number(QCoreApplication::applicationPid());
    const QString build = QStringLiteral("/usr/bin/python3 '%1/build_eval_set.py' '%2' --seconds %3 --jobs 4 "
                                         "--only '%4' >/dev/null")
                              .arg(scripts, made, QString::number(seconds), only);
    if (std::system(build.toLocal8Bit().constData()) != 0) return false;
    if (!MoveInto(made, cached)) QDir(made).removeRecursively();  // another process put it there first
  }
  bool ok = QFileInfo::exists(cached);
  for (const QString& song : QDir(cached).entryList({"*.wav", "*.mp3"}, QDir::Files))
    ok = QFile::copy(cached + "/" + song, folder + "/" + song) && ok;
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
