#include "engine/SongTempo.h"

#include <QFile>

#include "platform/audio/audio_layer.h"

namespace {

constexpr DWORD kDetectFlags = BASS_FX_BPM_BKGRND | BASS_FX_BPM_MULT2 | BASS_FX_FREESOURCE;
constexpr double kDetectStartSeconds = 5.0;
constexpr float kLowestBpm = 20.0f;
constexpr float kNoBpm = 100.0f;

}  // namespace

float DetectSongBpm(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const HSTREAM channel = BASS_StreamCreateFile(false, name.constData(), 0, 0, BASS_STREAM_DECODE | BASS_STREAM_PRESCAN);
  if (channel == 0) return kNoBpm;
  const double seconds = BASS_ChannelBytes2Seconds(channel, BASS_ChannelGetLength(channel, BASS_POS_BYTE));
  // The main window ends the span at the length in milliseconds divided by 1,001.
  const double end = double(int(seconds * 1000.0) / 1001);
  const float bpm = BASS_FX_BPM_DecodeGet(channel, kDetectStartSeconds, end, 0, kDetectFlags, nullptr);
  BASS_FX_BPM_Free(channel);
  return bpm >= kLowestBpm ? bpm : kNoBpm;
}
