// tonalift-render: saves songs in another key and tempo from the command line, on the
// same renderer, engines and encoders as the main window's SAVE; several songs into a
// folder at once, rendered in parallel.
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/render/analyze.h"
#include "engine/HeldFile.h"
#include "engine/SafeOutputFile.h"
#include "engine/SongExport.h"
#include "engine/SongTempo.h"
#include "platform/audio/audio_layer.h"
#include "platform/stretch/dirac.h"

namespace {

// Exit codes.
constexpr int kExitSaved = 0;
constexpr int kExitFailed = 1;     // the song could not be read, rendered or written
constexpr int kExitUsage = 2;      // bad arguments
constexpr int kExitRefused = 3;    // the output would overwrite the input
constexpr int kExitCancelled = 130;  // interrupted (Ctrl+C or another ending signal)

constexpr const char* kUsage =
    "Usage: tonalift-render IN OUT [options]\n"
    "       tonalift-render IN... --out-dir DIR [--format F] [--jobs N] [options]\n"
    "       tonalift-render --analyze FILE... [--json] [--jobs N] [--transpose N]\n"
    "Renders the song IN (MP3, WAV, FLAC, Ogg, Opus, M4A or the sound of a video) in\n"
    "another key and tempo into OUT; the extension of OUT chooses the format, all at\n"
    "44,100 Hz stereo: .wav (16-bit), .mp3, .flac (24-bit), .ogg (Vorbis) or .opus.\n"
    "With --out-dir, renders every IN into DIR under its own name with the extension of\n"
    "--format, and prints one line per song in the order given: input, output and\n"
    "\"saved\" or why it failed, tab-separated under a header line (a tab, line break\n"
    "or backslash in a field written as \\t, \\n, \\r or \\\\).\n"
    "With --analyze, prints the length, tempo and key of every FILE instead.\n"
    "\n"
    "  --transpose N       key change in semitones, -12 to 12 (default 0)\n"
    "  --cents N           fine tuning beside it in cents, -50 to 50 (default 0)\n"
    "  --tempo-steps N     tempo change in steps of one detected BPM (one percent when\n"
    "                      no tempo is detected), as the main window's tempo arrows\n"
    "  --tempo-percent P   tempo change in percent of the original, e.g. 8.5 or -10\n"
    "  --engine hq|lq      hq: time-stretch instances (default); lq: tempo stream\n"
    "  --quality 0-3       hq quality: 0 preview, 1 good (default), 2 better, 3 best\n"
    "  --lambda 0-5        hq algorithm: 0 auto, 1 .. 5 from time to frequency\n"
    "                      localisation (default 3)\n"
    "  --formant           hq: preserve formants when transposing\n"
    "  --bitrate KBPS      MP3 bitrate (32 .. 320, default 128)\n"
    "  --no-id3v1          MP3: do not copy the ID3v1 tag of an MP3 input\n"
    "  --no-id3v2          do not copy the input's tags (ID3v2, Vorbis comments, MP4)\n"
    "  --out-dir DIR       the folder for the outputs of several inputs\n"
    "  --format F          with --out-dir: wav, mp3 (default), flac, ogg or opus\n"
    "  --jobs N            with --out-dir: songs rendered at once (default: the number\n"
    "                      of cores)\n"
    "  --threads N         hq: threads of each render; with 2 or more the two channels\n"
    "                      are rendered side by side (default: 2 when there are two\n"
    "                      cores for each song rendered at once, else 1)\n"
    "  --help              show this text (with --analyze: the analysis's options)\n"
    "\n"
    "A progress line is shown on a terminal. Each output is written under a temporary\n"
    "name beside it and renamed when complete; nothing is left on failure, Ctrl+C or\n"
    "another signal that ends the program.\n"
    "Exit codes: 0 saved, 1 failed, 2 bad arguments, 3 OUT is IN, 130 interrupted\n"
    "(with several inputs, the first of 130, 1 and 3 that applies to any of them).\n";

// The only rates accepted; 100 lies between the limits and is still refused.
constexpr int kMp3Rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// Both limits are allowed themselves: a song of 120 BPM may go down 90 steps to 30, a ratio of
// 0.25, but not 91.
constexpr double kMinTempoRatio = 0.25;  // new tempo / old tempo
constexpr double kMaxTempoRatio = 4.0;
constexpr int kMaxJobs = 256;

// Set by the signal handler, read by the progress callbacks and never cleared, so one signal
// reaches every song still to be rendered.
std::atomic<bool> Interrupted{false};

// Only stores the flag, since little else may be done inside a signal handler; the render notices
// it at its next progress call.
extern "C" void OnSignal(int) { Interrupted.store(true); }

// Every signal whose default action ends the program, short of a fault, stops the
// render as Ctrl+C does, so that its cleanup runs. A file size limit makes the write
// fail with its reason instead of ending the program.
void HandleEndingSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPOLL, SIGPWR})
    sigaction(signal, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

// File names are kept as the bytes they came as, so that every name works.
struct Options {
  QByteArrayList ins;
  QByteArray out;     // one input: its output
  QByteArray outDir;  // several: their folder
  QString format;  // with outDir: the outputs' extension
  // For this and threads, 0 means not given, as Parse accepts 1 and up; RenderAll then works the
  // numbers out from the cores.
  int jobs = 0;
  int threads = 0;
  int transpose = 0;
  int cents = 0;
  // Optional, so that giving both tempo options can be told from giving one with the value 0.
  std::optional<int> tempoSteps;
  std::optional<double> tempoPercent;
  TRenderEngine engine = TRenderEngine::Hq;
  int quality = 1;
  int lambda = 3;
  bool formant = false;
  int kbps = 128;
  bool id3v1 = true, id3v2 = true;
};

// Also the answer to problems found after parsing, a tempo out of range or two inputs with one
// output, so it returns the code instead of exiting and lets main shut the audio layer down.
int Usage(const QString& problem) {
  std::fprintf(stderr, "tonalift-render: %s\n%s", problem.toLocal8Bit().constData(), kUsage);
  return kExitUsage;
}

bool ParseInt(const QString& text, int low, int high, int& value) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok || v < low || v > high) return false;
  value = v;
  return true;
}

bool IsFolder(const QByteArray& name) {
  struct stat info {};
  return ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Fills `options` from the arguments, `args` being argv[1..] decoded; returns an exit
// code when the program should end at once.
std::optional<int> Parse(const QStringList& args, char** argv, Options& options) {
  QByteArrayList positional;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Takes the next argument as the option's value and moves i onto it. The value may begin with
    // a dash, as in --transpose -3. Afterwards argv[i + 1] is the same argument in its own bytes,
    // because args leaves out the program name.
    const auto value = [&](QString& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    QString v;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return kExitSaved;
    } else if (a == "--formant") {
      options.formant = true;
    } else if (a == "--no-id3v1") {
      options.id3v1 = false;
    } else if (a == "--no-id3v2") {
      options.id3v2 = false;
    } else if (a == "--transpose") {
      if (!value(v) || !ParseInt(v, -12, 12, options.transpose)) return Usage("--transpose takes -12 to 12");
    } else if (a == "--cents") {
      if (!value(v) || !ParseInt(v, -50, 50, options.cents)) return Usage("--cents takes -50 to 50");
    } else if (a == "--tempo-steps") {
      int steps = 0;
      if (!value(v) || !ParseInt(v, -1000, 1000, steps)) return Usage("--tempo-steps takes a whole number");
      options.tempoSteps = steps;
    } else if (a == "--tempo-percent") {
      bool ok = false;
      const double p = value(v) ? v.toDouble(&ok) : 0.0;
      if (!ok || !std::isfinite(p)) return Usage("--tempo-percent takes a number");
      options.tempoPercent = p;
    } else if (a == "--engine") {
      if (!value(v) || (v != "hq" && v != "lq")) return Usage("--engine takes hq or lq");
      options.engine = v == "hq" ? TRenderEngine::Hq : TRenderEngine::Lq;
    } else if (a == "--quality") {
      if (!value(v) || !ParseInt(v, 0, 3, options.quality)) return Usage("--quality takes 0 to 3");
    } else if (a == "--lambda") {
      if (!value(v) || !ParseInt(v, 0, 5, options.lambda)) return Usage("--lambda takes 0 to 5");
    } else if (a == "--bitrate") {
      if (!value(v) || !ParseInt(v, 32, 320, options.kbps) ||
          std::find(std::begin(kMp3Rates), std::end(kMp3Rates), options.kbps) == std::end(kMp3Rates))
        return Usage("--bitrate takes an MP3 bitrate: 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320");
    } else if (a == "--out-dir") {
      if (!value(v) || v.isEmpty()) return Usage("--out-dir takes a folder");
      options.outDir = argv[i + 1];
    } else if (a == "--format") {
      // A made-up name lets FormatForName judge the extension; its result is dropped, as
      // RequestFor derives the format again from the output name. The text itself becomes that
      // extension, hence the lower case.
      TSaveFormat format;
      if (!value(options.format) || !FormatForName("song." + options.format, format))
        return Usage("--format takes wav, mp3, flac, ogg or opus");
      options.format = options.format.toLower();
    } else if (a == "--threads") {
      if (!value(v) || !ParseInt(v, 1, kMaxJobs, options.threads)) return Usage("--threads takes 1 to 256");
    } else if (a == "--jobs") {
      if (!value(v) || !ParseInt(v, 1, kMaxJobs, options.jobs)) return Usage("--jobs takes 1 to 256");
    } else if (a.startsWith("--")) {
      // Apart from -h, only two dashes make an option: -song.mp3 is taken as a file, and
      // --song.mp3 has to be given as ./--song.mp3.
      return Usage("unknown option " + a);
    } else {
      positional << argv[i + 1];
    }
  }
  if (options.tempoSteps && options.tempoPercent) return Usage("--tempo-steps and --tempo-percent exclude each other");
  // Without a folder there are exactly two names, and options that only RenderAll uses are refused
  // rather than ignored.
  if (options.outDir.isEmpty()) {
    if (positional.size() != 2) return Usage("IN and OUT are needed");
    if (!options.format.isEmpty() || options.jobs) return Usage("--format and --jobs go with --out-dir");
    options.ins = {positional[0]};
    options.out = positional[1];
    return std::nullopt;
  }
  if (positional.isEmpty()) return Usage("--out-dir needs one or more inputs");
  if (!IsFolder(options.outDir)) return Usage("--out-dir " + QFile::decodeName(options.outDir) + " is not a folder");
  if (options.format.isEmpty()) options.format = "mp3";
  options.ins = positional;
  return std::nullopt;
}

// The output of `in` in the folder: its own name, less its last extension, with the
// format's extension.
QByteArray OutputIn(const Options& options, const QByteArray& in) {
  // Without a slash lastIndexOf gives -1 and the whole name is kept. Only the last extension goes,
  // and a dot in front is part of the name: with flac, music/a.b.wav becomes a.b.flac and .wav
  // becomes .wav.flac.
  QByteArray name = in.mid(in.lastIndexOf('/') + 1);
  const qsizetype dot = name.lastIndexOf('.');
  if (dot > 0) name.truncate(dot);
  return options.outDir + '/' + name + '.' + options.format.toUtf8();
}

// Why `in` cannot be read as a song file; empty when it can be opened.
QString InputProblem(const THeldFile& in) {
  if (in.IsRegular()) return {};
  if (in.Error() == ENOENT) return QStringLiteral("no such file");
  return in.Error() != 0 ? SystemErrorText(in.Error()) : QStringLiteral("not a regular file");
}

// Shows "NN %" on one line of a terminal, rewritten as it grows.
class ProgressLine {
 public:
  ProgressLine() : terminal_(isatty(STDERR_FILENO) == 1) {}
  void Show(double done) {
    // Rounded down, so 100 appears only when done reaches 1. shown_ begins at -1 so that 0 % is
    // printed; a repeated percentage is not. There is no lock: RenderAll calls this from its
    // reporting thread alone.
    const int percent = int(done * 100.0);
    if (!terminal_ || percent == shown_) return;
    shown_ = percent;
    std::fprintf(stderr, "\rtonalift-render: %3d %%", percent);
    std::fflush(stderr);
  }
  void End() {
    if (terminal_ && shown_ >= 0) std::fputc('\n', stderr);
  }

 private:
  bool terminal_;
  int shown_ = -1;
};

// The request for one song; the tempo steps need its detected tempo. A usage problem
// (a tempo out of range) is returned in `problem`.
TSaveRequest RequestFor(const Options& options, const QByteArray& in, const QByteArray& out, QString& problem) {
  TSaveRequest request;
  request.Source = in;
  request.Target = out;
  FormatForName(QFile::decodeName(out), request.Format);
  // The tempo as a ratio of the new to the old tempo, with its description.
  double ratio = 1.0;
  QString tempoNote;
  if (options.tempoSteps) {
    // A step is one BPM of this song, so the song is examined here. At 120 BPM, 6 steps give a
    // ratio of 126 / 120 = 1.05, a time factor of about 0.952 and 5 percent. The temporary
    // THeldFile lives until the detection has returned.
    const float bpm = DetectSongBpm(THeldFile(in).Path());
    const int steps = *options.tempoSteps;
    ratio = (double(bpm) + steps) / double(bpm);
    tempoNote = QStringLiteral(", tempo %1 BPM (from %2)").arg(double(bpm) + steps, 0, 'f', 1).arg(double(bpm), 0, 'f', 1);
    // As the main window hands them over: a duration ratio for HQ, percent for LQ.
    request.Render.Stretch.TimeFactor = double(bpm / (bpm + float(steps)));
    request.Render.TempoPercent = float(steps) * 100.0f / bpm;
  } else if (options.tempoPercent) {
    ratio = 1.0 + *options.tempoPercent / 100.0;
    tempoNote = QStringLiteral(", tempo %1 %").arg(*options.tempoPercent, 0, 'f', 1);
    request.Render.Stretch.TimeFactor = 1.0 / ratio;
    request.Render.TempoPercent = float(*options.tempoPercent);
  }
  // Written as a negated test so that a ratio that is not a number is refused too; -100 percent
  // gives 0 and fails here. The request is still filled in to the end, so callers must look at
  // problem before using it.
  if (!(ratio >= kMinTempoRatio && ratio <= kMaxTempoRatio))
    problem = QStringLiteral("the new tempo must be a quarter to four times the old one");
  request.Render.Engine = options.engine;
  request.Render.Threads = options.threads;
  // The options count up from the preview constants, so this relies on the Dirac constants being
  // consecutive.
  request.Render.Stretch.Lambda = kDiracLambdaPreview + options.lambda;
  request.Render.Stretch.Quality = kDiracQualityPreview + options.quality;
  request.Render.Stretch.Formant = options.formant;
  // As the main window hands them over: the semitones with the cents as their fraction.
  const float semitones = float(options.transpose + options.cents / 100.0);
  // -3 semitones with 25 cents is -2.75. The same value goes into the stretch settings and the
  // plain pitch field.
  SetTransposition(request.Render.Stretch, semitones);
  request.Render.PitchSemitones = semitones;
  request.Mp3Kbps = options.kbps;
  request.CopyId3v1 = options.id3v1;
  request.CopyId3v2 = options.id3v2;
  request.Note = QStringLiteral("Tonalift: ") + KeyChangeNote(options.transpose, options.cents) + tempoNote;
  return request;
}

// Looks at the input first, so that a missing file is reported as such and not as a failed save.
// Only the message is filled in then; the status stays as a new TSaveResult has it.
TSaveResult Save(const TSaveRequest& request, const TRenderProgress& progress) {
  const QString problem = InputProblem(THeldFile(request.Source));
  if (!problem.isEmpty()) {
    TSaveResult result;
    result.message = problem;
    return result;
  }
  return SaveSong(request, progress);
}

// One input into OUT, as before the folder form existed: messages on stderr only.
int RenderOne(const Options& options) {
  QString problem = InputProblem(THeldFile(options.ins[0]));
  if (!problem.isEmpty()) {
    std::fprintf(stderr, "tonalift-render: %s: %s\n", options.ins[0].constData(), problem.toLocal8Bit().constData());
    return kExitFailed;
  }
  const TSaveRequest request = RequestFor(options, options.ins[0], options.out, problem);
  if (!problem.isEmpty()) return Usage(problem);
  ProgressLine line;
  // The callback reports progress and carries the stop request back: it returns false once a
  // signal has come.
  const TSaveResult result = Save(request, [&](double done) {
    line.Show(done);
    return !Interrupted.load();
  });
  line.End();
  switch (result.status) {
    case TSaveResult::Status::Saved: return kExitSaved;
    case TSaveResult::Status::Cancelled:
      std::fprintf(stderr, "tonalift-render: interrupted, nothing written\n");
      return kExitCancelled;
    case TSaveResult::Status::Refused:
      std::fprintf(stderr, "tonalift-render: %s\n", result.message.toLocal8Bit().constData());
      return kExitRefused;
    case TSaveResult::Status::Failed: break;
  }
  std::fprintf(stderr, "tonalift-render: %s: %s\n", options.out.constData(),
               result.message.toLocal8Bit().constData());
  return kExitFailed;
}

// Every input into the folder on `jobs` threads, each reported in the order given as
// soon as it and all before it are done.
int RenderAll(const Options& options) {
  const int count = int(options.ins.size());
  QByteArrayList outs;
  QSet<QByteArray> seen;
  for (const QByteArray& in : options.ins) {
    // All output names are worked out before any thread starts, so a clash ends the run with
    // nothing written: a/x.wav and b/x.flac would both become x.mp3 in the folder.
    outs << OutputIn(options, in);
    if (seen.contains(outs.back())) return Usage("two inputs would both be saved as " + QFile::decodeName(outs.back()));
    seen.insert(outs.back());
  }
  std::vector<std::optional<TSaveResult>> results(static_cast<std::size_t>(count));
  // Atomics cannot be moved, so the list gets its full size at once. Workers write their song's
  // share here without the mutex, and the reporting loop below reads it.
  std::vector<std::atomic<double>> progress(static_cast<std::size_t>(count));
  std::mutex mutex;
  std::condition_variable done;
  const int cores = RenderThreads(0);
  const int jobs = std::min(count, options.jobs ? options.jobs : cores);
  // The songs rendered at once share the cores.
  Options each = options;
  // With 8 cores, 3 songs get 3 jobs of 2 threads each; 16 jobs would share out to 0 and are
  // raised to 1. An explicit --threads is left alone.
  if (each.threads == 0) each.threads = std::max(1, cores / jobs);
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int i; (i = next.fetch_add(1)) < count;) {
      QString problem;
      // Made in the worker, so that tempo detection runs in parallel as well. A tempo out of range
      // concerns this song only, since steps depend on its BPM: -80 is fine at 160 BPM (ratio 0.5)
      // but not at 100 (0.2).
      const TSaveRequest request = RequestFor(each, options.ins[i], outs[i], problem);
      TSaveResult result;
      if (!problem.isEmpty()) result.message = problem;
      else result = Save(request, [&, i](double share) {
          progress[std::size_t(i)].store(share);
          return !Interrupted.load();
        });
      progress[std::size_t(i)].store(1.0);
      std::lock_guard lock(mutex);
      // Stored and announced under the mutex, so the reporting loop cannot miss the wake-up
      // between its test and its wait.
      results[std::size_t(i)] = std::move(result);
      done.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < jobs; ++t) pool.emplace_back(work);

  ProgressLine line;
  bool cancelled = false, failed = false, refused = false;
  std::fputs("input\toutput\tresult\n", stdout);
  for (int i = 0; i < count; ++i) {
    std::unique_lock lock(mutex);
    // Wakes every 100 ms until song i is there, to refresh the progress line with the mean of all
    // songs: shares of 1, 0.5, 0 and 0 show 37 %. wait_for releases the mutex while it waits, so
    // workers can store results.
    while (!done.wait_for(lock, std::chrono::milliseconds(100), [&] { return results[std::size_t(i)].has_value(); })) {
      double sum = 0.0;
      for (const auto& p : progress) sum += p.load();
      line.Show(sum / count);
    }
    const TSaveResult result = *results[std::size_t(i)];
    lock.unlock();
    QString text = QStringLiteral("saved");
    switch (result.status) {
      case TSaveResult::Status::Saved: break;
      case TSaveResult::Status::Cancelled: text = QStringLiteral("interrupted, nothing written"); cancelled = true; break;
      case TSaveResult::Status::Refused: text = result.message; refused = true; break;
      case TSaveResult::Status::Failed: text = result.message; failed = true; break;
    }
    std::fprintf(stdout, "%s\t%s\t%s\n", TsvField(options.ins[i].toStdString()).c_str(),
                 TsvField(outs[i].toStdString()).c_str(), TsvField(text.toStdString()).c_str());
    std::fflush(stdout);
  }
  // The threads use this function's locals by reference, so they must have ended before it
  // returns.
  for (std::thread& t : pool) t.join();
  line.End();
  // By rank, not by order: one refused and one failed song give 1, and any interrupted one gives
  // 130.
  return cancelled ? kExitCancelled : failed ? kExitFailed : refused ? kExitRefused : kExitSaved;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first because the two forms have parsers of their own; Parse would refuse --analyze as
  // an unknown option.
  if (WantsAnalysis(argc, argv)) return RunAnalysis(argc, argv);
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  Options options;
  if (const auto code = Parse(args, argv, options)) return *code;
  // Only the single form is checked here, and before the audio layer starts; with a folder, Parse
  // has checked the format.
  TSaveFormat format;
  if (options.outDir.isEmpty() && !FormatForName(QFile::decodeName(options.out), format))
    return Usage("OUT must end in .wav, .mp3, .flac, .ogg or .opus");
  // The "no sound" device: decoding and rendering only.
  if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) {
    std::fprintf(stderr, "tonalift-render: the audio layer could not be started\n");
    return kExitFailed;
  }
  // Installed before the first render, so that no output file is begun while a signal would still
  // end the program at once.
  HandleEndingSignals();
  // Both return their code instead of exiting, and RenderAll has joined its threads, so the audio
  // layer is closed after its last use.
  const int code = options.outDir.isEmpty() ? RenderOne(options) : RenderAll(options);
  BASS_Free();
  return code;
}
