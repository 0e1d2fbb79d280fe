/*
 * Detects a song's tempo on a decode channel of its own, returning the same fallback for a file
 * that cannot be opened and for a result IsSongTempo rejects.
 */
#include "engine/SongTempo.h"

#include <QFile>

#include "engine/TempoAnalysis.h"
#include "platform/audio/audio_layer.h"

namespace {

constexpr float kNoBpm = 100.0f;

}  // namespace

float DetectSongBpm(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // Prescanning makes BASS work out an MP3's exact length, which the detection is given.
  const HSTREAM channel = BASS_StreamCreateFile(false, name.constData(), 0, 0, BASS_STREAM_DECODE | BASS_STREAM_PRESCAN);
  if (channel == 0) return kNoBpm;
  const float bpm = DetectSongTempo(channel, ChannelLengthMs(channel), nullptr);
  BASS_FX_BPM_Free(channel);
  return IsSongTempo(bpm) ? bpm : kNoBpm;
}
