// Converting a song the HQ engine cannot read directly (mono, or another rate) into
// a 16-bit stereo 44100 Hz WAV file in a private per-user temporary folder, with the
// main window's gauge showing the progress.
#include <QCoreApplication>
#include <QFile>
#include <cmath>

#include "engine/TL_AudioPlayer.h"
#include "engine/WavHeader.h"
#include "platform/system/single_instance.h"

namespace {

constexpr DWORD kBlockBytes = 20480;
constexpr std::uint64_t kMaxWavBytes = 0xFFFFFFFFull;  // the header's 32-bit size fields
constexpr int kTempRate = 44100;
constexpr int kTempFrameBytes = 4;
const QString kTempFileName = QStringLiteral("/Tonalift_Temp.wav");

// The size of the converted file for a source of the given length.
std::uint64_t ConvertedBytes(HSTREAM source) {
  const double seconds = BASS_ChannelBytes2Seconds(source, BASS_ChannelGetLength(source, BASS_POS_BYTE));
  if (!(seconds >= 0.0)) return 0;
  return std::uint64_t(std::ceil(seconds * kTempRate)) * kTempFrameBytes + kWavHeaderBytes;
}

}  // namespace

// The program's private folder, the one its start-up lock lives in (one rule for
// both). Empty when it cannot be had.
QString TAudioPlayer::GetTempDir() {
  single_instance::Failure failure;
  return QFile::decodeName(QByteArray::fromStdString(single_instance::RuntimeFolder(failure)));
}

// A temporary file that a killed copy left behind; called at start while no other
// copy runs.
void TAudioPlayer::RemoveStaleTempFile() {
  if (const QString dir = GetTempDir(); !dir.isEmpty()) QFile::remove(dir + kTempFileName);
}

bool TAudioPlayer::ConvertToTempWav() {
  const quint64 generation = FLoadGeneration;
  const HSTREAM mixer = BASS_Mixer_StreamCreate(kTempRate, 2, BASS_STREAM_DECODE | BASS_MIXER_NONSTOP);
  if (!mixer) {
    FTempFile.clear();
    return false;
  }
  if (FHost) FHost->ConversionStarted(FSongLength);
  bool ok = false;
  if (BASS_Mixer_StreamAddChannel(mixer, FDecodeLeft, BASS_MIXER_DOWNMIX))
    ok = WriteTempWav(mixer, generation);
  else
    FTempFile.clear();
  BASS_StreamFree(mixer);
  if (FHost) FHost->ConversionEnded();
  if (!ok || generation != FLoadGeneration) return false;

  BASS_StreamFree(FDecodeLeft);
  const QByteArray path = QFile::encodeName(FTempFile);
  FDecodeLeft = BASS_StreamCreateFile(false, path.constData(), 0, 0,
                                      BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT);
  FChannels = 2;
  FBitsPerSample = 16;
  FSampleRate = kTempRate;
  return FDecodeLeft != 0;
}

// Writes the mixer's output until the source ends. False, with no file left behind,
// when the folder or file cannot be had, the song's file cannot be read to its end, a
// write fails or the result would not fit the WAV header's 4 GB; false without
// touching anything when a newer load started meanwhile.
bool TAudioPlayer::WriteTempWav(HSTREAM mixer, quint64 generation) {
  const QString dir = GetTempDir();
  if (dir.isEmpty() || ConvertedBytes(FDecodeLeft) > kMaxWavBytes) {
    FTempFile.clear();
    return false;
  }
  FTempFile = dir + kTempFileName;
  QFile file(FTempFile);
  const auto fail = [&] {
    file.close();
    QFile::remove(FTempFile);
    FTempFile.clear();
    return false;
  };
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return fail();
  QByteArray header = PcmWavHeader(2, kTempRate, 16);
  if (file.write(header) != kWavHeaderBytes) return fail();
  std::uint64_t total = kWavHeaderBytes;
  char block[kBlockBytes];
  while (BASS_ChannelIsActive(FDecodeLeft) != BASS_ACTIVE_STOPPED) {
    const DWORD got = BASS_ChannelGetData(mixer, block, kBlockBytes);
    if (BASS_ChannelReadFailed(mixer)) return fail();  // a part of the song is no song
    if (got == DWORD(-1)) break;
    if (total + got > kMaxWavBytes) return fail();
    if (file.write(block, got) != qint64(got)) return fail();
    total += got;
    if (FHost)
      FHost->ConversionProgress(std::int64_t(
          BASS_ChannelBytes2Seconds(FDecodeLeft, BASS_Mixer_ChannelGetPosition(FDecodeLeft, BASS_POS_BYTE)) * 1000.0));
    QCoreApplication::processEvents();
    if (generation != FLoadGeneration) {
      // The newer load closed this song and owns FTempFile now.
      file.close();
      return false;
    }
  }
  PatchWavSizes(header, std::uint32_t(total));
  if (!file.seek(0) || file.write(header) != kWavHeaderBytes || !file.flush()) return fail();
  file.close();
  if (file.error() != QFileDevice::NoError) return fail();
  return true;
}
