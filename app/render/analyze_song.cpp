#include "app/render/analyze_song.h"

#include <algorithm>
#include <sys/stat.h>
#include <vector>

#include "engine/TL_AudioPlayer.h"
#include "engine/TempoAnalysis.h"
#include "platform/audio/audio_layer.h"

namespace {

constexpr DWORD kOpenFlags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT;
constexpr DWORD kReadFrames = 16384;
constexpr DWORD kReadFailed = 0xFFFFFFFF;

// Everything the channel decodes, in order, mixed to mono for the key detector: what
// the analysis reads itself and what the tempo detection reads. The tempo detection
// seeks to the start of its span; the analysis has read up to there, so the key
// detector sees the song once from start to end. A block that does not follow the one
// before (which would mean the span started elsewhere) marks the feed out of order.
struct KeyFeed {
  KeyFeed(int rate, DWORD channels) : detector(rate), channels(channels) {}
  KeyDetector detector;
  DWORD channels;
  std::vector<float> mono;
  QWORD nextByte = 0;
  bool inOrder = true;
};

// The channel's DSP procedure; runs on the thread reading the channel.
void FeedKey(HDSP, DWORD channel, void* buffer, DWORD length, void* user) {
  auto& feed = *static_cast<KeyFeed*>(user);
  const QWORD end = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
  if (end - length != feed.nextByte) feed.inOrder = false;
  feed.nextByte = end;
  const auto* samples = static_cast<const float*>(buffer);
  const std::size_t frames = length / (sizeof(float) * feed.channels);
  feed.mono.resize(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (DWORD c = 0; c < feed.channels; ++c) sum += samples[f * feed.channels + c];
    feed.mono[f] = sum / static_cast<float>(feed.channels);
  }
  feed.detector.process(feed.mono.data(), frames);
}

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

  KeyFeed feed(static_cast<int>(info.freq), info.chans);
  BASS_ChannelSetDSP(channel, &FeedKey, &feed, 0);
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

  if (!feed.inOrder) {
    result.error = QStringLiteral("the song was not decoded in order");
    return result;
  }
  result.key = feed.detector.finish().key;
  return result;
}
