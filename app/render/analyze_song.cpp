#include "app/render/analyze_song.h"

#include <algorithm>
#include <sys/stat.h>
#include <vector>

#include "engine/KeyFeed.h"
#include "engine/TL_AudioPlayer.h"
#include "engine/TempoAnalysis.h"
#include "platform/audio/audio_layer.h"

namespace {

constexpr DWORD kOpenFlags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT;
constexpr DWORD kReadFrames = 16384;
constexpr DWORD kReadFailed = 0xFFFFFFFF;

// Reads the channel on until its position reaches `untilByte` or its end; false when
// its file could not be read on.
bool ReadUntil(DWORD channel, QWORD untilByte, std::vector<float>& block) {
  const QWORD blockBytes = block.size() * sizeof(float);
  for (QWORD at = BASS_ChannelGetPosition(channel, BASS_POS_BYTE); at < untilByte;) {
    const DWORD want = static_cast<DWORD>(std::min(blockBytes, untilByte - at));
    const DWORD got = BASS_ChannelGetData(channel, block.data(), want);
    if (got == kReadFailed || got == 0) return !BASS_ChannelReadFailed(channel);
    at += got;
  }
  return true;
}

QString OpenError(const QByteArray& name) {
  struct stat file {};
  if (::stat(name.constData(), &file) != 0) return QStringLiteral("no such file");
  if (S_ISDIR(file.st_mode)) return QStringLiteral("a folder, not a song");
  if (!S_ISREG(file.st_mode)) return QStringLiteral("not a regular file");
  return QStringLiteral("not a song the program can read (%1)").arg(TAudioPlayer::BASSErrorText());
}

}  // namespace

TSongAnalysis AnalyseSong(const QByteArray& name) {
  TSongAnalysis result;
  const HSTREAM channel = BASS_StreamCreateFile(false, name.constData(), 0, 0, kOpenFlags);
  if (channel == 0) {
    result.error = OpenError(name);
    return result;
  }
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(channel, &info);
  result.lengthMs = ChannelLengthMs(channel);
  if (result.lengthMs <= 0) {
    BASS_StreamFree(channel);
    result.error = QStringLiteral("holds no audio");
    return result;
  }

  // The key detector sees every block of the song once: what is read here before the
  // tempo detection's span and after it, and what the tempo detection reads.
  TKeyFeed feed(channel);
  std::vector<float> block(static_cast<std::size_t>(kReadFrames) * info.chans);
  // A key and tempo from part of the song would be reported as the song's.
  bool read = ReadUntil(channel, BASS_ChannelSeconds2Bytes(channel, kTempoSpanStartSeconds), block);
  if (read) {
    result.bpm = DetectSongTempo(channel, result.lengthMs, nullptr);
    read = !BASS_ChannelReadFailed(channel) &&
           ReadUntil(channel, BASS_ChannelGetLength(channel, BASS_POS_BYTE), block);
  }
  BASS_StreamFree(channel);
  if (!read) {
    result.bpm = -1.0f;
    result.error = QStringLiteral("could not be read to its end (a read error, or the file became shorter while it "
                                  "was read)");
    return result;
  }

  if (!feed.InOrder()) {
    result.error = QStringLiteral("the song was not decoded in order");
    return result;
  }
  const KeyEstimate key = feed.Finish();
  result.key = key.key;
  result.tuningCents = key.tuningCents;
  return result;
}
