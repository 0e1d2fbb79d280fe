#include "render_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cmath>
#include <random>
#include <sndfile.h>

#include "platform/audio/audio_layer.h"

namespace render_test {

std::vector<float> Groove(double bpm, double seconds, int rate) {
  const std::size_t frames = std::size_t(seconds * rate);
  std::vector<float> out(frames * 2, 0.0f);
  std::mt19937 noise(7);
  std::uniform_real_distribution<float> white(-1.0f, 1.0f);
  const double beat = 60.0 / bpm;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    const double inBeat = std::fmod(t, beat);
    const double inEighth = std::fmod(t, beat / 2);
    double v = 0.8 * std::exp(-inBeat * 30) * std::sin(2 * M_PI * 55 * inBeat);
    v += 0.15 * std::exp(-inEighth * 120) * white(noise);
    for (double f : {261.63, 329.63, 392.0}) v += 0.05 * std::sin(2 * M_PI * f * t);
    out[2 * i] = out[2 * i + 1] = float(std::clamp(v, -1.0, 1.0));
  }
  return out;
}

QString WriteWav(const QString& path, const std::vector<float>& samples, int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (!file) return {};
  sf_writef_float(file, samples.data(), sf_count_t(samples.size() / std::size_t(channels)));
  sf_close(file);
  return path;
}

QString EncodeMp3(const QString& wav, const QString& mp3) {
  const int rc = QProcess::execute("lame", {"--quiet", "-b", "192", wav, mp3});
  return rc == 0 ? mp3 : QString();
}

Decoded Decode(const QString& path) {
  Decoded out;
  const QByteArray name = QFile::encodeName(path);
  const HSTREAM stream =
      BASS_StreamCreateFile(false, name.constData(), 0, 0, BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT);
  if (stream == 0) return out;
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(stream, &info);
  out.rate = int(info.freq);
  out.channels = int(info.chans);
  std::vector<float> block(16384);
  for (;;) {
    const DWORD got = BASS_ChannelGetData(stream, block.data(), DWORD(block.size() * 4));
    if (got == DWORD(-1) || got == 0) break;
    out.samples.insert(out.samples.end(), block.begin(), block.begin() + got / 4);
  }
  BASS_StreamFree(stream);
  return out;
}

double SineFrequency(const Decoded& audio, std::size_t firstFrame, std::size_t lastFrame) {
  const std::size_t step = std::size_t(audio.channels);
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = firstFrame; i + 1 < lastFrame; ++i) {
    const float a = audio.samples[i * step], b = audio.samples[(i + 1) * step];
    if (a <= 0.0f && b > 0.0f) {
      const double at = double(i) + double(-a) / double(b - a);
      if (first < 0) first = at;
      else ++crossings;
      last = at;
    }
  }
  if (crossings == 0) return 0.0;
  return crossings / ((last - first) / audio.rate);
}

double Cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QStringList FolderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void LayerEnvironment::SetUp() { ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)); }

void LayerEnvironment::TearDown() { BASS_Free(); }

}  // namespace render_test
