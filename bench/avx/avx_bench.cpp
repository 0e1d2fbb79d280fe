// CPU per second of audio for a pair of time-stretch instances (+2 semitones, tempo
// +5 %, the engine's settings) fed from:
//   memory:    a plain in-memory buffer;
//   wav, mp3:  decode channels of the audio layer, one per side as the engine has them;
//   memory+qt: the memory source with a widget repaint and
//              QCoreApplication::processEvents() after every output block, as the
//              preview render loop does;
//   playback:  the WAV decode channels, with the pair run from a DSP procedure on the
//              layer's playback thread (a test device discards the output in real time);
// and for the tempo stream (SoundTouch) with the upper state as Qt leaves it, or cleared.
// Beside each figure: how often the upper halves of the vector registers were in use
// (XINUSE, read with xgetbv) right after a read procedure returned, after the Qt step
// and when the block started. Legacy SSE code run in that state pays a penalty.
// Then Qt's string hash and the libraries under the decode channels are called
// directly and probed the same way, to name the one that leaves the state in use.
//
// Usage: avx_bench <song.wav> <song.mp3> <seconds of output>
#include <cpuid.h>
#include <mpg123.h>
#include <sndfile.h>
#include <soundtouch/SoundTouch.h>
#include <soxr.h>

#include <QApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/audio/output_backend.h"
#include "platform/stretch/dirac.h"

namespace {

constexpr int kRate = 44100;
constexpr long kBlock = 1024;  // output frames per side and block
const double kPitch = std::pow(2.0, 2.0 / 12.0);
const double kTimeFactor = 1.0 / 1.05;

// XINUSE bits 2 (upper halves of ymm0-15) and 6 (upper halves of zmm0-15): the
// state that legacy SSE instructions are slowed by. Bits for zmm16-31 and the mask
// registers do not slow SSE code and are left out.
constexpr unsigned kUpperStateBits = (1u << 2) | (1u << 6);

bool HaveXinuse() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
  if (__get_cpuid_max(0, nullptr) < 0xd) return false;
  __cpuid_count(0xd, 1, a, b, c, d);
  return (a & (1u << 2)) != 0;
}
const bool kHaveXinuse = HaveXinuse();
const bool kHaveAvx = __builtin_cpu_supports("avx");

bool UpperStateInUse() {
  if (!kHaveXinuse) return false;
  unsigned lo = 0, hi = 0;
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return (lo & kUpperStateBits) != 0;
}

// Counts probes and how many found the upper state in use.
struct Probe {
  long seen = 0, dirty = 0;
  void take() {
    ++seen;
    dirty += UpperStateInUse() ? 1 : 0;
  }
  double percent() const { return seen ? 100.0 * double(dirty) / double(seen) : 0.0; }
};

double ThreadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// One side's input: either a decode channel (stereo, this side picked) or a buffer.
struct Source {
  HSTREAM channel = 0;
  const std::vector<float>* memory = nullptr;
  std::size_t at = 0;
  int side = 0;
  std::vector<float> scratch = std::vector<float>(2 * 65536);
  Probe* afterRead = nullptr;
};

long ReadProc(float** channels, long frames, void* user) {
  auto& src = *static_cast<Source*>(user);
  float* out = channels[0];
  long done = 0;
  if (src.memory) {
    const std::vector<float>& m = *src.memory;
    for (; done < frames; ++done, ++src.at) out[done] = m[(src.at % (m.size() / 2)) * 2 + std::size_t(src.side)];
  } else {
    while (done < frames) {
      const long piece = std::min<long>(frames - done, long(src.scratch.size() / 2));
      const DWORD got = BASS_ChannelGetData(src.channel, src.scratch.data(), DWORD(piece * 8));
      if (got == DWORD(-1) || got == 0) {
        BASS_ChannelSetPosition(src.channel, 0, BASS_POS_BYTE);  // loop the song
        continue;
      }
      const long n = long(got / 8);
      for (long i = 0; i < n; ++i) out[done + i] = src.scratch[std::size_t(2 * i + src.side)];
      done += n;
    }
  }
  src.afterRead->take();
  return frames;
}

// Something to paint: a gradient, a frame and text, through Qt's raster engine.
class Gauge : public QWidget {
 public:
  int value = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, Qt::darkBlue);
    g.setColorAt(1, Qt::cyan);
    p.fillRect(rect(), g);
    p.setOpacity(0.6);
    p.fillRect(QRect(0, 0, width() * (value % 100) / 100, height()), Qt::white);
    p.setOpacity(1.0);
    p.drawRoundedRect(rect().adjusted(2, 2, -3, -3), 6, 6);
    p.drawText(rect(), Qt::AlignCenter, QString::number(value));
  }
};

struct Result {
  double cpuPerSecond = 0;
  double readDirty = 0, qtDirty = 0, entryDirty = 0;
};

// Runs the instance pair for `seconds` of output. `gauge`: the Qt step after each block.
Result Run(Source& left, Source& right, double seconds, Gauge* gauge) {
  Probe afterRead, afterQt, atEntry;
  left.afterRead = right.afterRead = &afterRead;
  DiracInstance* l = DiracCreate(kDiracLambdaPreview, kDiracQualityPreview, 1, kRate, ReadProc, &left);
  DiracInstance* r = DiracCreate(kDiracLambdaPreview, kDiracQualityPreview, 1, kRate, ReadProc, &right);
  for (DiracInstance* d : {l, r}) {
    DiracSetProperty(kDiracPropertyPitchFactor, kPitch, d);
    DiracSetProperty(kDiracPropertyTimeFactor, kTimeFactor, d);
  }
  std::vector<float> outL(kBlock), outR(kBlock);
  float* pl[1] = {outL.data()};
  float* pr[1] = {outR.data()};
  const long blocks = long(seconds * kRate / kBlock);
  const double start = ThreadCpu();
  for (long i = 0; i < blocks; ++i) {
    atEntry.take();
    DiracProcess(pl, kBlock, l);
    DiracProcess(pr, kBlock, r);
    if (gauge) {
      gauge->value = int(i);
      gauge->repaint();
      QCoreApplication::processEvents();
      afterQt.take();
    }
  }
  Result result;
  result.cpuPerSecond = (ThreadCpu() - start) / seconds;
  result.readDirty = afterRead.percent();
  result.qtDirty = afterQt.percent();
  result.entryDirty = atEntry.percent();
  DiracDestroy(l);
  DiracDestroy(r);
  return result;
}

void Report(const char* what, const Result& r, bool qt) {
  std::printf("%-10s %7.4f CPU s per s of audio (%5.1f %% of one core); upper state in use after reads %5.1f %%",
              what, r.cpuPerSecond, 100.0 * r.cpuPerSecond, r.readDirty);
  if (qt) std::printf(", after the Qt step %5.1f %%", r.qtDirty);
  std::printf(", at entry %5.1f %%\n", r.entryDirty);
}

std::vector<float> LoadStereo(const char* path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (!file || info.channels != 2) {
    std::fprintf(stderr, "%s: not a stereo file libsndfile reads\n", path);
    std::exit(1);
  }
  std::vector<float> stereo(std::size_t(info.frames) * 2);
  sf_readf_float(file, stereo.data(), info.frames);
  sf_close(file);
  return stereo;
}

Result RunChannels(const char* path, double seconds) {
  const DWORD flags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT;
  Source left, right;
  left.channel = BASS_StreamCreateFile(false, path, 0, 0, flags);
  right.channel = BASS_StreamCreateFile(false, path, 0, 0, flags);
  right.side = 1;
  if (!left.channel || !right.channel) {
    std::fprintf(stderr, "%s: no decode channel (error %d)\n", path, BASS_ErrorGetCode());
    std::exit(1);
  }
  const Result r = Run(left, right, seconds, nullptr);
  BASS_StreamFree(left.channel);
  BASS_StreamFree(right.channel);
  return r;
}

// The pair on the layer's playback thread, as the real-time engine runs it: a silent
// looping carrier plays on a test device that discards its output in real time, and its
// DSP procedure fills each block from the instances, which read the WAV decode channels.
struct Playback {
  DiracInstance* instance[2] = {nullptr, nullptr};
  std::vector<float> out[2] = {std::vector<float>(65536), std::vector<float>(65536)};
  Probe atEntry;
  double cpu = 0, audio = 0;
};

// Runs on the playback thread.
void PlaybackDsp(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  auto& p = *static_cast<Playback*>(user);
  const double start = ThreadCpu();
  p.atEntry.take();
  const long frames = std::min<long>(long(length / 8), 65536);
  auto* block = static_cast<float*>(buffer);
  for (int side = 0; side < 2; ++side) {
    float* table[1] = {p.out[side].data()};
    DiracProcess(table, frames, p.instance[side]);
  }
  for (long i = 0; i < frames; ++i) block[2 * i] = p.out[0][i], block[2 * i + 1] = p.out[1][i];
  p.cpu += ThreadCpu() - start;
  p.audio += double(frames) / kRate;
}

Result RunOnPlaybackThread(const char* path, double seconds) {
  const DWORD flags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT;
  Source left, right;
  left.channel = BASS_StreamCreateFile(false, path, 0, 0, flags);
  right.channel = BASS_StreamCreateFile(false, path, 0, 0, flags);
  right.side = 1;
  Probe afterRead;
  left.afterRead = right.afterRead = &afterRead;
  Playback p;
  p.instance[0] = DiracCreate(kDiracLambdaPreview, kDiracQualityPreview, 1, kRate, ReadProc, &left);
  p.instance[1] = DiracCreate(kDiracLambdaPreview, kDiracQualityPreview, 1, kRate, ReadProc, &right);
  for (DiracInstance* d : p.instance) {
    DiracSetProperty(kDiracPropertyPitchFactor, kPitch, d);
    DiracSetProperty(kDiracPropertyTimeFactor, kTimeFactor, d);
  }
  // One second of 16-bit stereo silence as a WAV image.
  std::vector<char> image(44 + 4 * kRate, 0);
  const auto put = [&](int at, std::uint32_t v, int bytes) { std::memcpy(image.data() + at, &v, std::size_t(bytes)); };
  std::memcpy(image.data(), "RIFF", 4);
  std::memcpy(image.data() + 8, "WAVEfmt ", 8);
  put(4, std::uint32_t(image.size() - 8), 4), put(16, 16, 4), put(20, 1, 2), put(22, 2, 2), put(24, kRate, 4);
  put(28, 4 * kRate, 4), put(32, 4, 2), put(34, 16, 2);
  std::memcpy(image.data() + 36, "data", 4);
  put(40, 4 * kRate, 4);
  const HSTREAM carrier =
      BASS_StreamCreateFile(true, image.data(), 0, QWORD(image.size()), BASS_SAMPLE_FLOAT | BASS_SAMPLE_LOOP);
  BASS_ChannelSetDSP(carrier, &PlaybackDsp, &p, 10000);
  BASS_ChannelPlay(carrier, false);
  timespec pause{long(seconds), long((seconds - std::floor(seconds)) * 1e9)};
  nanosleep(&pause, nullptr);
  BASS_StreamFree(carrier);  // returns once the DSP procedure is out
  Result result;
  result.cpuPerSecond = p.audio > 0 ? p.cpu / p.audio : 0;
  result.readDirty = afterRead.percent();
  result.entryDirty = p.atEntry.percent();
  for (DiracInstance* d : p.instance) DiracDestroy(d);
  BASS_StreamFree(left.channel);
  BASS_StreamFree(right.channel);
  return result;
}

// The libraries under the decode channels, called directly: the share of calls after
// which the upper state is in use, starting each call from a clean state.
template <typename Call>
void ProbeLibrary(const char* what, int calls, Call call) {
  Probe probe;
  for (int i = 0; i < calls; ++i) {
    if (kHaveAvx) asm volatile("vzeroupper" ::: "memory");
    call();
    probe.take();
  }
  std::printf("  %-42s upper state in use after %5.1f %% of %d calls\n", what, probe.percent(), calls);
}

// What Qt's event processing does to the upper state on the UI thread: a seeded string
// hash (any QHash lookup by string) leaves it in use on CPUs with VAES.
void HashAString() {
  volatile std::size_t hash = qHash(QStringLiteral("a key of some length for a hash table"), 0x9e3779b9u);
  (void)hash;
}

// The tempo stream (SoundTouch) over a WAV decode channel, decoded offline in 512-frame
// blocks; before every block the upper state is left as Qt leaves it, or `clear`ed.
Result RunTempoStream(const char* path, double seconds, bool clear) {
  const HSTREAM decode = BASS_StreamCreateFile(false, path, 0, 0, BASS_STREAM_DECODE | BASS_STREAM_PRESCAN);
  const HSTREAM tempo = BASS_FX_TempoCreate(decode, BASS_FX_FREESOURCE | BASS_STREAM_DECODE);
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_PITCH, 2.0f);
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, 5.0f);
  std::vector<float> block(2 * 512);
  Probe atEntry;
  double produced = 0;
  const double start = ThreadCpu();
  while (produced < seconds) {
    if (!clear) HashAString();
    else if (kHaveAvx) asm volatile("vzeroupper" ::: "memory");
    atEntry.take();
    const DWORD got = BASS_ChannelGetData(tempo, block.data(), DWORD(block.size() * 4));
    if (got == DWORD(-1) || got == 0) {
      BASS_ChannelSetPosition(tempo, 0, BASS_POS_BYTE);
      continue;
    }
    produced += got / 8.0 / kRate;
  }
  Result result;
  result.cpuPerSecond = (ThreadCpu() - start) / produced;
  result.entryDirty = atEntry.percent();
  BASS_StreamFree(tempo);
  return result;
}

void ProbeLibraries(const char* wav, const char* mp3, const std::vector<float>& stereo) {
  std::printf("libraries called directly:\n");
  ProbeLibrary("Qt qHash(QString, seed) (QHash lookups)", 200, HashAString);
  std::vector<float> buffer(2 * 4096), out(2 * 8192);

  mpg123_init();
  for (const char* decoder : {static_cast<const char*>(nullptr), "AVX", "x86-64", "generic"}) {
    mpg123_handle* mh = mpg123_new(decoder, nullptr);
    if (!mh) continue;
    mpg123_format_none(mh);
    mpg123_format(mh, kRate, MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(mh, mp3) != MPG123_OK) {
      mpg123_delete(mh);
      continue;
    }
    char label[80];
    std::snprintf(label, sizeof label, "mpg123_read, decoder %s%s", mpg123_current_decoder(mh),
                  decoder ? "" : " (its default)");
    ProbeLibrary(label, 200, [&] {
      size_t done = 0;
      mpg123_read(mh, reinterpret_cast<unsigned char*>(buffer.data()), buffer.size() * 4, &done);
    });
    mpg123_close(mh);
    mpg123_delete(mh);
  }

  SF_INFO info{};
  SNDFILE* sf = sf_open(wav, SFM_READ, &info);
  ProbeLibrary("sf_readf_float (16-bit WAV)", 200, [&] { sf_readf_float(sf, buffer.data(), 4096); });
  sf_close(sf);

  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_t soxr = soxr_create(48000, kRate, 2, nullptr, &io, &quality, nullptr);
  ProbeLibrary("soxr_process (48 kHz -> 44.1 kHz, HQ)", 200, [&] {
    size_t used = 0, done = 0;
    soxr_process(soxr, stereo.data(), 4096, &used, out.data(), 8192, &done);
  });
  soxr_delete(soxr);

  soundtouch::SoundTouch touch;
  touch.setSampleRate(kRate);
  touch.setChannels(2);
  touch.setTempo(1.05);
  touch.setPitchSemiTones(2);
  ProbeLibrary("SoundTouch putSamples + receiveSamples", 200, [&] {
    touch.putSamples(stereo.data(), 4096);
    touch.receiveSamples(out.data(), 4096);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: avx_bench <song.wav> <song.mp3> <seconds>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double seconds = std::atof(argv[3]);
  tonalift::audio::useTestOutputDevices({{"Bench"}});
  if (!BASS_Init(1, kRate, 0, nullptr, nullptr)) {
    std::fprintf(stderr, "no audio layer (error %d)\n", BASS_ErrorGetCode());
    return 1;
  }
  const std::vector<float> stereo = LoadStereo(argv[1]);
  if (!kHaveXinuse) std::printf("(this CPU does not report XINUSE: the in-use figures read 0)\n");
  std::printf("%s semitones +2, tempo +5 %%, %ld-frame blocks, %.0f s of output per source:\n", "stretch pair:",
              kBlock, seconds);

  Source left, right;
  left.memory = right.memory = &stereo;
  right.side = 1;
  Report("memory", Run(left, right, seconds, nullptr), false);
  Report("wav", RunChannels(argv[1], seconds), false);
  Report("mp3", RunChannels(argv[2], seconds), false);

  Gauge gauge;
  gauge.resize(400, 24);
  gauge.show();
  QCoreApplication::processEvents();
  left.at = right.at = 0;
  Report("memory+qt", Run(left, right, seconds, &gauge), true);

  Report("playback", RunOnPlaybackThread(argv[1], std::min(seconds, 10.0)), false);
  Report("lq as Qt", RunTempoStream(argv[1], seconds, false), false);
  Report("lq cleared", RunTempoStream(argv[1], seconds, true), false);

  // The playback thread is started from the UI thread, after Qt has hashed strings there.
  HashAString();
  const bool starterDirty = UpperStateInUse();
  bool threadDirty = false;
  std::thread([&] { threadDirty = UpperStateInUse(); }).join();
  std::printf("a thread started while its starter's upper state is in use (%s) starts with it in use: %s\n",
              starterDirty ? "yes" : "no", threadDirty ? "yes" : "no");

  ProbeLibraries(argv[1], argv[2], stereo);
  BASS_Free();
  return 0;
}
