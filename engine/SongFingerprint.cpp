/*
 * Hashes a song's sample rate, channel count, decoded length and first decoded bytes with SHA-1.
 * The field order, the float sample format and kHashedBytes all shape the digest, so changing one
 * changes every fingerprint already computed.
 */
#include "engine/SongFingerprint.h"

#include <QCryptographicHash>
#include <QFile>
#include <vector>

#include "platform/audio/audio_layer.h"

namespace {

// About six seconds at 44.1 kHz stereo: enough to tell songs apart, cheap to decode.
constexpr DWORD kHashedBytes = 1u << 20;

}  // namespace

QString SongFingerprint(const QString& file) {
  const QByteArray path = QFile::encodeName(file);
  const HSTREAM stream = BASS_StreamCreateFile(false, path.constData(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (!stream) return QString();
  QCryptographicHash hash(QCryptographicHash::Sha1);
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(stream, &info);
  const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
  hash.addData(QByteArrayView(reinterpret_cast<const char*>(&info.freq), sizeof info.freq));
  hash.addData(QByteArrayView(reinterpret_cast<const char*>(&info.chans), sizeof info.chans));
  hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
  std::vector<char> block(64 * 1024);
  // The limit is checked between blocks: 16 full blocks of 64 KiB reach 1 MiB. In float stereo
  // that is 131,072 frames, about 3 seconds at 44.1 kHz.
  for (DWORD done = 0; done < kHashedBytes;) {
    const DWORD got = BASS_ChannelGetData(stream, block.data(), DWORD(block.size()));
    // The end of the song and a read error both stop here, so a shorter song is identified by what
    // it gave.
    if (got == DWORD(-1) || got == 0) break;
    hash.addData(QByteArrayView(block.data(), qsizetype(got)));
    done += got;
  }
  BASS_StreamFree(stream);
  return QString::fromLatin1(hash.result().toHex());
}
