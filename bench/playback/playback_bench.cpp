// Runs the program's four windows as tonalift does, on the system's audio output
// (the device named by TONALIFT_BENCH_DEVICE), and measures the whole process while
// it sits idle or plays; and the bare SoundTouch loop that LQ playback is set against.
//   playback_bench idle SECONDS           no song loaded: CPU seconds over SECONDS
//   playback_bench paused SONG SECONDS    a song played for a while, then paused
//   playback_bench lq|hq SONG SECONDS     playing at +2 semitones and +5 % tempo:
//                                         CPU seconds, the dropped output blocks, and
//                                         the CPU seconds of the playback thread and
//                                         of SDL's device thread
//   playback_bench lq-quiet|hq-quiet SONG SECONDS  the same with the window's
//                                         display timer stopped once playing: what
//                                         the playback path costs without the display
//   playback_bench lq-floor SONG SECONDS  the mixing floor of lq-quiet: the same song
//                                         loaded on LQ, paused, and played instead
//                                         as a plain stream of the layer (decoding,
//                                         mixing, the ring, the device), so that
//                                         nothing does tempo or key work; the same
//                                         figures
//   playback_bench loop-lq|loop-hq SONG SECONDS A_MS B_MS  the same, looping from
//                                         A_MS to B_MS, then the loop's passes
//   playback_bench loop-hq-rendered SONG SECONDS A_MS B_MS  the same on HQ, measured
//                                         once the loop rendered offline plays
//   playback_bench latency SONG TRIALS    Play to the first sound at the device's
//                                         monitor, in ms, with the device closed (the
//                                         program idle) and with it still open
//   playback_bench pause-latency-hq|pause-latency-lq SONG TRIALS  the click on Stop
//                                         while the song plays (on HQ the pause that
//                                         also makes every key and tempo change) to
//                                         the last sound at the monitor, in ms:
//                                         median and longest
//   playback_bench soak-lq|soak-hq|soak-hq-live SONG SECONDS  plays SECONDS while
//                                         recording the device's monitor (soak-hq-live:
//                                         HQ with changes made without a pause): the
//                                         dropped output blocks, the runs of exact zeros
//                                         of 1 ms or more, and the longest, in ms
//   playback_bench zeros SECONDS          records the device's monitor for SECONDS
//                                         while another program plays: the runs of
//                                         exact zeros and the longest, as above
//   playback_bench soundtouch SONG SECONDS  bare SoundTouch at the same settings
//                                         over SECONDS of output: thread CPU seconds
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <signal.h>
#include <sndfile.h>
#include <soundtouch/SoundTouch.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/audio/output_backend.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/thread_timer.h"
#include "ui/main/PlayerActions.h"
#include "process_cpu.h"
#include "ui/options/TL_Options.h"
#include "ui/preview/TL_DiracPreview.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr float kSemitones = 2.0f;
constexpr float kTempoPercent = 5.0f;

void RunEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

std::vector<float> ReadStereo(const char* path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (!file || info.channels != 2) return {};
  std::vector<float> frames(std::size_t(info.frames) * 2);
  sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  return frames;
}

double BareSoundTouch(const std::vector<float>& song, double seconds) {
  soundtouch::SoundTouch stretcher;
  stretcher.setSampleRate(kRate);
  stretcher.setChannels(2);
  stretcher.setTempoChange(kTempoPercent);
  stretcher.setPitchSemiTones(kSemitones);
  constexpr unsigned kFeed = 1024, kBlock = 512;
  std::vector<float> out(kBlock * 2);
  const auto wanted = long(seconds * kRate);
  long produced = 0;
  std::size_t at = 0;
  const double start = ThreadCpu();
  while (produced < wanted && at + kFeed * 2 <= song.size()) {
    stretcher.putSamples(song.data() + at, kFeed);
    at += kFeed * 2;
    while (unsigned got = stretcher.receiveSamples(out.data(), kBlock)) produced += long(got);
  }
  return produced >= wanted ? ThreadCpu() - start : -1.0;
}

// Starts parec on the sink's monitor; returns the read end of its output, or -1.
int StartParec(const std::string& sink, pid_t& pid) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  const std::string device = sink + ".monitor";
  const char* args[] = {"parec", "-d", device.c_str(), "--format=float32le", "--rate=44100",
                        "--channels=2", "--latency-msec=10", nullptr};
  if (posix_spawnp(&pid, "parec", &actions, nullptr, const_cast<char**>(args), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (pid == 0) {
    close(ends[0]);
    return -1;
  }
  return ends[0];
}

// Reads what parec recorded, piece by piece, on a thread of its own, handing each
// piece (interleaved stereo frames) to `take` with the time it arrived.
class MonitorReader {
 public:
  using Take = std::function<void(const float* frames, std::size_t count, Clock::time_point at)>;
  MonitorReader(const std::string& sink, Take take) : take_(std::move(take)) {
    const int input = StartParec(sink, pid_);
    if (input < 0) return;
    reader_ = std::thread([this, input] {
      std::vector<char> pending;
      char piece[8 * 512];
      ssize_t got;
      while ((got = read(input, piece, sizeof piece)) > 0) {
        pending.insert(pending.end(), piece, piece + got);
        const std::size_t whole = pending.size() / (2 * sizeof(float));
        take_(reinterpret_cast<const float*>(pending.data()), whole, Clock::now());
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(whole * 2 * sizeof(float)));
      }
      close(input);
    });
  }
  ~MonitorReader() { stop(); }
  bool ok() const { return pid_ > 0; }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
    if (reader_.joinable()) reader_.join();
  }

 private:
  Take take_;
  pid_t pid_ = 0;
  std::thread reader_;
};

// The monitor's recording with the time each piece arrived, so that a moment on the
// clock can be placed in it.
class MonitorClock {
 public:
  explicit MonitorClock(const std::string& sink)
      : reader_(sink, [this](const float* frames, std::size_t count, Clock::time_point at) {
          std::lock_guard lock(mutex_);
          frames_.insert(frames_.end(), frames, frames + 2 * count);
          arrivals_.push_back({frames_.size() / 2, at});
        }) {}
  void stop() { reader_.stop(); }
  // Milliseconds from `when` to the first frame after it louder than `threshold`.
  double delayToSound(Clock::time_point when, float threshold) {
    std::lock_guard lock(mutex_);
    const std::size_t from = frameAt(when);
    for (std::size_t f = from; f < frames_.size() / 2; ++f)
      if (std::fabs(frames_[2 * f]) > threshold) return double(f - from) * 1000.0 / kRate;
    return -1.0;
  }
  // Milliseconds from `when` to the last frame louder than `threshold` before at
  // least `quietMs` of frames that are not.
  double delayToQuiet(Clock::time_point when, float threshold, double quietMs) {
    std::lock_guard lock(mutex_);
    const std::size_t from = frameAt(when);
    const auto quiet = std::size_t(quietMs * kRate / 1000.0);
    std::size_t last = from;
    for (std::size_t f = from; f < frames_.size() / 2; ++f) {
      if (std::fabs(frames_[2 * f]) > threshold)
        last = f;
      else if (f - last >= quiet)
        return double(last - from) * 1000.0 / kRate;
    }
    return -1.0;
  }

 private:
  // The recording's frame that the monitor played at `when`. Under the mutex.
  std::size_t frameAt(Clock::time_point when) const {
    for (const auto& [after, at] : arrivals_)
      if (at >= when) {
        const double since = std::chrono::duration<double>(at - when).count() * kRate;
        return double(after) > since ? std::size_t(double(after) - since) : 0;
      }
    return frames_.size() / 2;
  }
  struct Arrival {
    std::size_t frames;  // frames recorded once this piece was in
    Clock::time_point at;
  };
  std::mutex mutex_;
  std::vector<float> frames_;
  std::vector<Arrival> arrivals_;
  MonitorReader reader_;  // last: it calls into the members above until stopped
};

// Counts the runs of exact zeros (both channels) of 1 ms or more that the monitor
// recorded between sound: the dropouts of a song that is never silent.
class ZeroRuns {
 public:
  explicit ZeroRuns(const std::string& sink)
      : reader_(sink, [this](const float* frames, std::size_t count, Clock::time_point) {
          for (std::size_t f = 0; f < count; ++f) {
            if (frames[2 * f] == 0.0f && frames[2 * f + 1] == 0.0f) {
              ++zeros_;
              continue;
            }
            if (heard_ && zeros_ >= kRate / 1000) {
              ++runs_;
              longest_ = std::max(longest_, zeros_);
            }
            heard_ = true;
            zeros_ = 0;
          }
        }) {}
  bool ok() const { return reader_.ok(); }
  // Stops recording; the runs so far and the longest, in frames.
  std::pair<long, long> stop() {
    reader_.stop();
    return {runs_, longest_};
  }

 private:
  bool heard_ = false;
  long zeros_ = 0, runs_ = 0, longest_ = 0;
  MonitorReader reader_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1.0 : values[values.size() / 2];
}

// Loads the song on the chosen engine, set to the bench's key and tempo, paused.
bool Load(const char* song, bool hq) {
  MainForm->FDiracToUse = hq;
  MainForm->OpenSong(QString::fromLocal8Bit(song));
  if (!MainForm->FSongLoaded) return false;
  AudioPlayer->SetPitch(kSemitones);
  AudioPlayer->SetTempo(hq ? float(1.0 / (1.0 + kTempoPercent / 100.0)) : kTempoPercent);
  return true;
}

int Measure(const std::string& mode, int argc, char** argv) {
  if (mode == "idle" && argc >= 3) {
    RunEvents(3000);
    const double start = ProcessCpu();
    RunEvents(int(std::atof(argv[2]) * 1000));
    std::printf("%.4f\n", ProcessCpu() - start);
    return 0;
  }
  if (argc < 4) return 2;
  const char* song = argv[2];
  if (mode == "paused") {
    if (!Load(song, false)) return 1;
    MainForm->Btn_PlayClick();
    RunEvents(3000);
    MainForm->Btn_StopClick();
    RunEvents(3000);
    const double start = ProcessCpu();
    RunEvents(int(std::atof(argv[3]) * 1000));
    std::printf("%.4f\n", ProcessCpu() - start);
    return 0;
  }
  if (mode == "lq-floor") {
    if (!Load(song, false)) return 1;
    RunEvents(4000);  // past the BPM detection that follows a load, as lq-quiet
    const HSTREAM plain = BASS_StreamCreateFile(false, song, 0, 0, BASS_STREAM_PRESCAN);
    if (!plain || !BASS_ChannelPlay(plain, false)) return 1;
    RunEvents(1000);
    const std::uint64_t dropped = tonalift::audio::outputUnderruns();
    const double start = ProcessCpu(), mixStart = ThreadsCpu("tl-playback"), sdlStart = ThreadsCpu("SDLAudio");
    RunEvents(int(std::atof(argv[3]) * 1000));
    std::printf("%.4f %llu %.4f %.4f\n", ProcessCpu() - start,
                static_cast<unsigned long long>(tonalift::audio::outputUnderruns() - dropped),
                ThreadsCpu("tl-playback") - mixStart, ThreadsCpu("SDLAudio") - sdlStart);
    const bool playing = BASS_ChannelIsActive(plain) == BASS_ACTIVE_PLAYING;
    BASS_StreamFree(plain);
    return playing ? 0 : 1;
  }
  const bool rendered = mode == "loop-hq-rendered";
  const bool looping = mode == "loop-lq" || mode == "loop-hq" || rendered;
  const bool quiet = mode == "lq-quiet" || mode == "hq-quiet";
  if (mode == "lq" || mode == "hq" || quiet || (looping && argc >= 6)) {
    if (!Load(song, mode == "hq" || mode == "hq-quiet" || mode == "loop-hq" || rendered)) return 1;
    if (looping) {
      const std::int64_t a = std::atoll(argv[4]);
      AudioPlayer->SetLoopStart(a);
      AudioPlayer->SetLoopEnd(std::atoll(argv[5]));
      if (!AudioPlayer->SetLoopOn(true) || !AudioPlayer->SeekTo(a)) return 1;
      if (rendered) tonalift::ui::toggleRenderedLoop(*MainForm);
    }
    MainForm->Btn_PlayClick();
    RunEvents(4000);  // past the BPM detection that follows a load
    for (int waited = 0; rendered && !AudioPlayer->LoopRenderedPlaying(); waited += 50) {
      if (waited > 30000) return 1;  // the rendered loop never came
      RunEvents(50);
    }
    if (quiet) MainForm->MP3DisplayTimer->setEnabled(false);
    const std::uint64_t dropped = tonalift::audio::outputUnderruns();
    const std::int64_t passes = AudioPlayer->LoopPasses();
    const double start = ProcessCpu(), mixStart = ThreadsCpu("tl-playback"), sdlStart = ThreadsCpu("SDLAudio");
    RunEvents(int(std::atof(argv[3]) * 1000));
    const double cpu = ProcessCpu() - start;
    const double mix = ThreadsCpu("tl-playback") - mixStart, sdl = ThreadsCpu("SDLAudio") - sdlStart;
    std::printf("%.4f %llu %.4f %.4f", cpu, static_cast<unsigned long long>(tonalift::audio::outputUnderruns() - dropped),
                mix, sdl);
    if (looping) std::printf(" %lld", static_cast<long long>(AudioPlayer->LoopPasses() - passes));
    std::printf("\n");
    return AudioPlayer->FPlaying ? 0 : 1;
  }
  if (mode == "soak-lq" || mode == "soak-hq" || mode == "soak-hq-live") {
    MainForm->FDiracLiveChanges = mode == "soak-hq-live";
    if (!Load(song, mode != "soak-lq")) return 1;
    MainForm->Btn_PlayClick();
    RunEvents(3000);
    ZeroRuns monitor(qEnvironmentVariable("TONALIFT_BENCH_SINK").toStdString());
    if (!monitor.ok()) return 1;
    const std::uint64_t dropped = tonalift::audio::outputUnderruns();
    RunEvents(int(std::atof(argv[3]) * 1000));
    const bool playing = AudioPlayer->FPlaying;
    const auto [runs, longest] = monitor.stop();
    std::printf("%llu %ld %.1f\n", static_cast<unsigned long long>(tonalift::audio::outputUnderruns() - dropped),
                runs, double(longest) * 1000.0 / kRate);
    return playing ? 0 : 1;
  }
  if (mode == "latency") {
    if (!Load(song, false)) return 1;
    MonitorClock monitor(qEnvironmentVariable("TONALIFT_BENCH_SINK").toStdString());
    RunEvents(1000);
    std::vector<Clock::time_point> closed, open;
    for (int i = 0; i < std::atoi(argv[3]); ++i) {
      for (auto* starts : {&closed, &open}) {
        starts->push_back(Clock::now());
        MainForm->Btn_PlayClick();
        RunEvents(500);
        MainForm->Btn_StopClick();
        // Idle long enough for the device to close, or not.
        RunEvents(starts == &closed ? 300 : 2500);
      }
    }
    RunEvents(500);
    monitor.stop();
    std::vector<double> closedMs, openMs;
    // The first start follows the load, with the device open; after that each start
    // with the device closed comes 2.5 s after the last pause.
    for (std::size_t i = 1; i < closed.size(); ++i) closedMs.push_back(monitor.delayToSound(closed[i], 0.02f));
    for (const auto& start : open) openMs.push_back(monitor.delayToSound(start, 0.02f));
    std::printf("%.1f %.1f\n", Median(closedMs), Median(openMs));
    return 0;
  }
  if (mode == "pause-latency-hq" || mode == "pause-latency-lq") {
    if (!Load(song, mode == "pause-latency-hq")) return 1;
    MonitorClock monitor(qEnvironmentVariable("TONALIFT_BENCH_SINK").toStdString());
    std::vector<Clock::time_point> clicks;
    for (int i = 0; i < std::atoi(argv[3]); ++i) {
      MainForm->Btn_PlayClick();
      RunEvents(1500 + 37 * i);  // the click falls anywhere in the device's period
      clicks.push_back(Clock::now());
      MainForm->Btn_StopClick();
      RunEvents(700);
    }
    monitor.stop();
    std::vector<double> delays;
    for (const auto& click : clicks) delays.push_back(monitor.delayToQuiet(click, 0.02f, 100.0));
    std::printf("%.1f %.1f\n", Median(delays), *std::max_element(delays.begin(), delays.end()));
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: playback_bench idle|paused|lq|hq|lq-quiet|hq-quiet|lq-floor|loop-lq|loop-hq|latency|pause-latency-hq|pause-latency-lq|soak-lq|soak-hq|soak-hq-live|zeros|soundtouch [SONG] SECONDS|TRIALS [A_MS B_MS]\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "zeros") {
    ZeroRuns monitor(qEnvironmentVariable("TONALIFT_BENCH_SINK").toStdString());
    if (!monitor.ok()) return 1;
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
    const auto [runs, longest] = monitor.stop();
    std::printf("%ld %.1f\n", runs, double(longest) * 1000.0 / kRate);
    return 0;
  }
  if (mode == "soundtouch") {
    const std::vector<float> song = ReadStereo(argv[2]);
    const double cpu = argc > 3 ? BareSoundTouch(song, std::atof(argv[3])) : -1.0;
    std::printf("%.4f\n", cpu);
    return cpu < 0 ? 1 : 0;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetMessageBoxHandler([](const MessageRecord& record) {
    std::fprintf(stderr, "box: %s\n", qPrintable(record.text));
    return MessageAnswer::Ok;
  });
  new TMainForm(QStringList{});  // sets MainForm
  MainForm->FAudioDeviceName = qEnvironmentVariable("TONALIFT_BENCH_DEVICE");
  OptionsForm = new TOptionsForm(MainForm);
  AudioPlayer = new TAudioPlayer(MainForm, MainForm->FAudioDeviceName);
  DiracPreviewForm = new TDiracPreviewForm(MainForm);
  const int result = AudioPlayer->FBassReady ? Measure(mode, argc, argv) : 1;
  DestroyForms();
  return result;
}
