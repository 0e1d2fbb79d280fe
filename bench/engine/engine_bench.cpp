// CPU per second of audio for the engine at the preview settings (+2 semitones,
// tempo +5 %), next to a bare loop of the library underneath on the same input:
//   hq: decode channels -> read procedures -> time-stretch instances -> output DSP,
//       driven offline on a decoding carrier; beside two bare Rubber Band stretchers
//       with the layer's options.
//   lq: the tempo stream as the engine sets it up, decoded offline; the script runs
//       soundstretch on the same file beside it.
//   paced: the same bare loop paced as the HQ playback thread is, 8192 frames (one
//       run, 186 ms) at a time, sleeping until the next run is due; what the library
//       costs when its caches cool between two runs.
// The bare loop starts with the upper halves of the vector registers cleared, as in a
// plain program: Qt's start-up here leaves them in use, which halves the speed of the
// library's SSE code until something clears them (the engine's layer does).
// Usage: engine_bench <song.wav> <seconds of output> [paced]
#include <QApplication>
#include <QFile>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <rubberband/RubberBandStretcher.h>
#include <sndfile.h>
#include <vector>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/audio/output_backend.h"
#include "platform/cpu/vector_state.h"
#include "platform/stretch/dirac.h"
#include "platform/stretch/stretch_options.h"
#include "platform/widgets/message_box.h"

namespace {

constexpr int kRate = 44100;
constexpr long kBlock = 512;  // the playback thread's block
const double kPitch = std::pow(2.0, 2.0 / 12.0);
const double kTimeFactor = 1.0 / 1.05;

double ThreadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void Report(const char* what, double cpu, double audioSeconds) {
  std::printf("%-44s %7.4f CPU s per s of audio (%5.1f %% of one core)\n", what, cpu / audioSeconds,
              100.0 * cpu / audioSeconds);
}

double OurHq(const QString& song, double seconds) {
  MainForm->FUseDirac = true;
  if (!AudioPlayer->LoadSong(song, MainForm->SongSettings())) return -1;
  AudioPlayer->SetPitch(2.0f);
  AudioPlayer->SetTempo(float(kTimeFactor));
  const HSTREAM carrier = BASS_StreamCreateFile(true, AudioPlayer->FCarrierImage.constData(), 0,
                                                QWORD(AudioPlayer->FCarrierImage.size()),
                                                BASS_SAMPLE_FLOAT | BASS_SAMPLE_LOOP | BASS_STREAM_DECODE);
  BASS_ChannelSetDSP(carrier, &TAudioPlayer::DiracOutputDsp, AudioPlayer, 10000);
  std::vector<float> block(2 * kBlock);
  const long blocks = long(seconds * kRate / kBlock);
  const double start = ThreadCpu();
  for (long i = 0; i < blocks; ++i) BASS_ChannelGetData(carrier, block.data(), DWORD(block.size() * 4));
  const double cpu = ThreadCpu() - start;
  BASS_StreamFree(carrier);
  return cpu;
}

double BareRubberBand(const std::vector<float>& left, const std::vector<float>& right, double seconds,
                      bool paced = false) {
  using RB = RubberBand::RubberBandStretcher;
  tonalift::ClearUpperVectorState(tonalift::CpuHasAvx());
  const int options = *tonalift::stretch::optionsFor(kDiracLambdaPreview, kDiracQualityPreview);
  RB l(kRate, 1, options, kTimeFactor, kPitch), r(kRate, 1, options, kTimeFactor, kPitch);
  std::vector<float> out(kBlock), in(8192);
  const long blocks = long(seconds * kRate / kBlock);
  std::size_t readL = 0, readR = 0;
  const auto pull = [&](RB& s, const std::vector<float>& src, std::size_t& at) {
    float* o = out.data();
    long got = 0;
    while (got < kBlock) {
      if (s.available() > 0) {
        float* target = o + got;
        got += long(s.retrieve(&target, std::size_t(std::min<long>(s.available(), kBlock - got))));
        continue;
      }
      const std::size_t want = std::min<std::size_t>(s.getSamplesRequired() ? s.getSamplesRequired() : 256, in.size());
      for (std::size_t i = 0; i < want; ++i) in[i] = at + i < src.size() ? src[at + i] : 0.0f;
      at += want;
      const float* p = in.data();
      s.process(&p, want, false);
    }
  };
  constexpr long kPullBlocks = 8192 / kBlock;
  const auto period = std::chrono::duration<double>(double(kPullBlocks * kBlock) / kRate);
  const auto due = std::chrono::steady_clock::now();
  const double start = ThreadCpu();
  for (long i = 0; i < blocks; ++i) {
    pull(l, left, readL);
    pull(r, right, readR);
    if (paced && (i + 1) % kPullBlocks == 0)
      std::this_thread::sleep_until(due + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              period * double((i + 1) / kPullBlocks)));
  }
  return ThreadCpu() - start;
}

double OurLq(const QString& song, double seconds) {
  const QByteArray path = QFile::encodeName(song);
  const HSTREAM decode = BASS_StreamCreateFile(false, path.constData(), 0, 0, BASS_STREAM_DECODE | BASS_STREAM_PRESCAN);
  const HSTREAM tempo = BASS_FX_TempoCreate(decode, BASS_FX_FREESOURCE | BASS_STREAM_DECODE);
  if (!tempo) return -1;
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_PITCH, 2.0f);
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, 5.0f);
  std::vector<float> block(2 * kBlock);
  double produced = 0;
  const double start = ThreadCpu();
  while (produced < seconds) {
    const DWORD got = BASS_ChannelGetData(tempo, block.data(), DWORD(block.size() * 4));
    if (got == DWORD(-1) || got == 0) break;
    produced += got / 8.0 / kRate;
  }
  const double cpu = ThreadCpu() - start;
  BASS_StreamFree(tempo);
  return produced > 0 ? cpu * seconds / produced : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: engine_bench <song.wav> <seconds> [paced]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString song = QString::fromLocal8Bit(argv[1]);
  const double seconds = std::atof(argv[2]);
  SetMessageBoxHandler([](const MessageRecord& r) {
    std::fprintf(stderr, "box: %s\n", qPrintable(r.text));
    return MessageAnswer::Ok;
  });
  // A test device: the engine opens an output that discards what it is given, so the
  // figures do not depend on an audio server.
  tonalift::audio::useTestOutputDevices({{"Bench"}});
  MainForm = new TMainForm(QStringList{});
  MainForm->FAudioDeviceName = "Bench";
  AudioPlayer = new TAudioPlayer(MainForm, MainForm->FAudioDeviceName);

  SF_INFO info{};
  SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
  if (!file || info.channels != 2 || info.samplerate != kRate) return 1;
  std::vector<float> stereo(std::size_t(info.frames) * 2);
  sf_readf_float(file, stereo.data(), info.frames);
  sf_close(file);
  std::vector<float> left(std::size_t(info.frames)), right(std::size_t(info.frames));
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i], right[i] = stereo[2 * i + 1];

  if (argc > 3 && std::string(argv[3]) == "paced") {
    Report("hq: bare Rubber Band, paced in runs as HQ plays", BareRubberBand(left, right, seconds, true), seconds);
  } else {
    Report("hq: engine (channels, reads, instances, DSP)", OurHq(song, seconds), seconds);
    Report("hq: bare Rubber Band, two mono stretchers", BareRubberBand(left, right, seconds), seconds);
    Report("lq: engine's tempo stream", OurLq(song, seconds), seconds);
  }
  delete AudioPlayer;
  delete MainForm;
  return 0;
}
