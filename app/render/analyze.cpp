/*
 * Turns a command line into a table of songs' lengths, tempos, keys and tunings on standard
 * output. RunAnalysis parses the arguments, starts the audio layer and writes the header or
 * opening bracket; AnalyseAll then spreads the files over worker threads and hands each result
 * back in the order given, where it becomes a tab-separated line or a JSON object. Describe
 * supplies the field texts for both forms. Results are printed by the calling thread alone, while
 * the workers share an index counter and a mutex-guarded result list. The audio layer must stay
 * started until the workers have been joined.
 */
#include "app/render/analyze.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/render/analyze_song.h"
#include "engine/TempoAnalysis.h"
#include "platform/audio/audio_layer.h"

namespace {

constexpr int kExitAnalysed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kMaxJobs = 256;

constexpr const char* kUsage =
    "Usage: tonalift-render --analyze FILE... [--json] [--jobs N] [--transpose N]\n"
    "Prints the length, tempo, key and tuning of every song FILE (MP3 or WAV), one line\n"
    "each in the order given, tab-separated under a header line:\n"
    "  path        the file as given (a tab, line break or backslash in it written as\n"
    "              \\t, \\n, \\r or \\\\)\n"
    "  length_ms   the length in milliseconds, as the program measures it\n"
    "  bpm_label   the BPM the program's tempo label shows after loading the song\n"
    "  bpm         the detected BPM with two decimals\n"
    "  key         the musical key, e.g. \"A minor\"\n"
    "  key_+N      with --transpose N: the key N semitones higher (lower when negative)\n"
    "  error       why the file could not be analysed; empty when it was\n"
    "  tuning      how far the recording is tuned from A = 440 Hz, in whole cents\n"
    "              (-50 to +50; positive is sharp)\n"
    "\"-\" stands for a tempo or key that was not found.\n"
    "\n"
    "  --json          a JSON array of objects with the same fields instead (null for\n"
    "                  not found; a file that failed has only path and error)\n"
    "  --jobs N        songs analysed at once (default: the number of cores)\n"
    "  --transpose N   also name the key after a change of N semitones, -12 to 12\n"
    "  --              every argument after it is a file\n"
    "\n"
    "Exit codes: 0 every file analysed, 1 one or more could not be, 2 bad arguments.\n";

struct Options {
  std::vector<std::string> files;  // as given
  bool json = false;
  // 0 means not given: Parse accepts 1 and up, and RunAnalysis then puts in the number of cores.
  int jobs = 0;
  // Optional rather than 0 by default, because --transpose 0 still adds the extra key column.
  std::optional<int> transpose;
};

int Usage(const char* problem) {
  std::fprintf(stderr, "tonalift-render: %s\n%s", problem, kUsage);
  return kExitUsage;
}

// Writes value only when the whole text is a number within low..high, both included, so a refused
// argument leaves the caller's default alone.
bool ParseInt(const char* text, int low, int high, int& value) {
  bool ok = false;
  const int v = QString::fromLocal8Bit(text).toInt(&ok);
  if (!ok || v < low || v > high) return false;
  value = v;
  return true;
}

// Fills `options`; returns an exit code when the program should end at once.
std::optional<int> Parse(int argc, char** argv, Options& options) {
  bool filesOnly = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (filesOnly || a[0] != '-' || a[1] == '\0') {
      options.files.emplace_back(a);
    } else if (!std::strcmp(a, "--")) {
      filesOnly = true;
    } else if (!std::strcmp(a, "--analyze")) {
    } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
      std::fputs(kUsage, stdout);
      return kExitAnalysed;
    } else if (!std::strcmp(a, "--json")) {
      options.json = true;
    } else if (!std::strcmp(a, "--jobs")) {
      // The hasValue test comes first so that argv[++i] is never read past the last argument; the
      // increment also keeps the loop from seeing the value again.
      if (!hasValue || !ParseInt(argv[++i], 1, kMaxJobs, options.jobs)) return Usage("--jobs takes 1 to 256");
    } else if (!std::strcmp(a, "--transpose")) {
      int n = 0;
      if (!hasValue || !ParseInt(argv[++i], -12, 12, n)) return Usage("--transpose takes -12 to 12");
      options.transpose = n;
    } else {
      return Usage((std::string("unknown option for --analyze: ") + a).c_str());
    }
  }
  if (options.files.empty()) return Usage("--analyze needs one or more files");
  return std::nullopt;
}

std::string Signed(int n) { return (n >= 0 ? "+" : "") + std::to_string(n); }

std::string TwoDecimals(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (const unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += char(c);
    }
  }
  return out + '"';
}

// One file's fields as text; `none` for what was not found.
struct Fields {
  std::string bpmLabel, bpm, key, transposed, tuning;
};

// Starts with every field set to none and overwrites what was found, so a song without a tempo or
// key still fills its columns. With json the key names come quoted, while the none text stays
// bare, giving null rather than "null".
Fields Describe(const TSongAnalysis& song, const Options& options, const std::string& none, bool json) {
  Fields f{none, none, none, none, none};
  if (IsSongTempo(song.bpm)) {
    f.bpmLabel = std::to_string(static_cast<long>(ShownTempo(song.bpm)));
    f.bpm = TwoDecimals(song.bpm);
  }
  const auto name = [&](MusicalKey key) {
    return key.tonic < 0 ? none : json ? JsonString(KeyName(key)) : KeyName(key);
  };
  f.key = name(song.key);
  if (options.transpose) f.transposed = name(TransposeKey(song.key, *options.transpose));
  // The tuning is given only with a key. Cents round to the nearest whole number, halves away from
  // zero: 12.5 becomes +13 in the table and 13 in JSON, and -0.3 becomes a plain 0.
  if (song.key.tonic >= 0) {
    const int cents = static_cast<int>(std::lround(song.tuningCents));
    f.tuning = cents == 0 || json ? std::to_string(cents) : Signed(cents);  // JSON numbers have no "+"
  }
  return f;
}

std::string TsvHeader(const Options& options) {
  std::string line = "path\tlength_ms\tbpm_label\tbpm\tkey\t";
  if (options.transpose) line += "key_" + Signed(*options.transpose) + "\t";
  return line + "error\ttuning\n";
}

std::string TsvLine(const std::string& path, const TSongAnalysis& song, const Options& options) {
  std::string line = TsvField(path) + "\t";
  if (!song.error.isEmpty()) {
    // One tab for each skipped column before error: length, label, BPM and key, plus the
    // transposed key when asked for. With the tabs after path and error that makes six or seven,
    // as in the header.
    line += options.transpose ? "\t\t\t\t\t" : "\t\t\t\t";
    return line + TsvField(song.error.toStdString()) + "\t\n";
  }
  const Fields f = Describe(song, options, "-", false);
  line += std::to_string(song.lengthMs) + "\t" + f.bpmLabel + "\t" + f.bpm + "\t" + f.key + "\t";
  if (options.transpose) line += f.transposed + "\t";
  return line + "\t" + f.tuning + "\n";
}

std::string JsonObject(const std::string& path, const TSongAnalysis& song, const Options& options) {
  // JSON text is UTF-8, so the name is decoded from the local encoding first; TsvLine keeps the
  // name's own bytes.
  std::string object = "  {\"path\": " + JsonString(QString::fromLocal8Bit(path.c_str()).toStdString());
  if (!song.error.isEmpty()) return object + ", \"error\": " + JsonString(song.error.toStdString()) + "}";
  const Fields f = Describe(song, options, "null", true);
  object += ", \"length_ms\": " + std::to_string(song.lengthMs) + ", \"bpm_label\": " + f.bpmLabel +
            ", \"bpm\": " + f.bpm + ", \"key\": " + f.key;
  if (options.transpose)
    object += ", \"transpose\": " + std::to_string(*options.transpose) + ", \"key_transposed\": " + f.transposed;
  return object + ", \"tuning\": " + f.tuning + "}";
}

// Analyses the files on `jobs` threads and hands each result to `report` in the order of
// the files, as soon as it and all before it are done.
template <typename Report>
void AnalyseAll(const std::vector<std::string>& files, int jobs, Report&& report) {
  std::vector<std::optional<TSongAnalysis>> results(files.size());
  std::mutex mutex;
  std::condition_variable done;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // fetch_add gives each index to one thread only; a thread ends when it draws an index past the
    // last file.
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      TSongAnalysis song;
      try {
        song = AnalyseSong(QByteArray::fromStdString(files[i]));
      } catch (const std::exception& e) {
        // An exception leaving a thread would end the whole program, so it becomes this song's
        // error, on a fresh result without half-filled fields.
        song = TSongAnalysis{};
        song.error = QStringLiteral("analysis failed: %1").arg(e.what());
      }
      std::lock_guard lock(mutex);
      results[i] = std::move(song);
      done.notify_all();
    }
  };
  std::vector<std::thread> pool;
  const std::size_t threads = std::min<std::size_t>(std::size_t(jobs), files.size());
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return results[i].has_value(); });
    // Moved out and the slot emptied under the lock; the lock is released before report, so that
    // slow output does not hold up the workers.
    const TSongAnalysis song = std::move(*results[i]);
    results[i].reset();
    lock.unlock();
    report(i, song);
  }
  for (std::thread& t : pool) t.join();
}

}  // namespace

// The backslash is escaped as well, so a name holding a backslash and a t stays distinct from one
// holding a tab.
std::string TsvField(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

bool WantsAnalysis(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--analyze")) return true;
  }
  return false;
}

int RunAnalysis(int argc, char** argv) {
  Options options;
  if (const auto code = Parse(argc, argv, options)) return *code;
  if (options.jobs == 0) options.jobs = int(std::max(1u, std::thread::hardware_concurrency()));
  // The "no sound" device: decoding only.
  if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) {
    std::fprintf(stderr, "tonalift-render: the audio layer could not be started\n");
    return kExitFailed;
  }

  bool allAnalysed = true;
  std::fputs(options.json ? "[\n" : TsvHeader(options).c_str(), stdout);
  AnalyseAll(options.files, options.jobs, [&](std::size_t i, const TSongAnalysis& song) {
    // This runs on the calling thread, so a plain bool will do; one failed song makes the exit
    // code 1 without stopping the others.
    allAnalysed = allAnalysed && song.error.isEmpty();
    const std::string& path = options.files[i];
    if (options.json) {
      std::fputs((JsonObject(path, song, options) + (i + 1 < options.files.size() ? ",\n" : "\n")).c_str(), stdout);
    } else {
      std::fputs(TsvLine(path, song, options).c_str(), stdout);
    }
    std::fflush(stdout);
  });
  if (options.json) std::fputs("]\n", stdout);
  BASS_Free();
  return allAnalysed ? kExitAnalysed : kExitFailed;
}
