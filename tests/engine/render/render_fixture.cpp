/*
 * Decodes saved files through BASS and reads bytes and folder names back for the save tests to
 * compare; decoding needs the BASS_Init made by the test environment.
 */
#include "render_fixture.h"

#include <QDir>
#include <QFile>

#include "platform/audio/audio_layer.h"

namespace render_test {

Decoded Decode(const QString& path) {
  Decoded out;
  const QByteArray name = QFile::encodeName(path);
  const HSTREAM stream =
      BASS_StreamCreateFile(false, name.constData(), 0, 0, BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT);
  // An unopenable file yields rate, channels and frames() of 0, so callers notice it by those
  // values.
  if (stream == 0) return out;
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(stream, &info);
  out.rate = int(info.freq);
  out.channels = int(info.chans);
  std::vector<float> block(16384);
  for (;;) {
    const DWORD got = BASS_ChannelGetData(stream, block.data(), DWORD(block.size() * 4));
    // BASS counts bytes, 4 per float sample, and gives -1 at the end or on an error, so a decoding
    // error just shortens the result.
    if (got == DWORD(-1) || got == 0) break;
    out.samples.insert(out.samples.end(), block.begin(), block.begin() + got / 4);
  }
  BASS_StreamFree(stream);
  return out;
}

double SavedSineFrequency(const Decoded& audio) {
  // A 5 s file at 44,100 Hz is measured over frames 22,050 to 198,450.
  const std::size_t half = std::size_t(audio.rate / 2);
  if (audio.frames() < 2 * half) return 0.0;
  return SineFrequency(Channel(audio.samples, audio.channels, 0), half, audio.frames() - 2 * half, audio.rate);
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QStringList FolderEntries(const QString& folder) {
  // Hidden and System make leftover dot files and FIFOs show up too.
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void LayerEnvironment::SetUp() { ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)); }

void LayerEnvironment::TearDown() { BASS_Free(); }

}  // namespace render_test
