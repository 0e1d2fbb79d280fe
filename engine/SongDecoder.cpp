/*
 * Opens a song through BASS and settles which of two channels the caller reads. Open always
 * creates the file's own decode channel, takes its rate, channel count and length, and seeks it; a
 * mixer is put in front only when the format differs from 44,100 Hz stereo. Close frees both and
 * also serves a repeated Open, a failed mixer and the destructor.
 */
#include "engine/SongDecoder.h"

#include <QFile>
#include <cmath>

QString SongReadErrorText() {
  return QStringLiteral("The song could not be read to its end: its file gave a read error or became shorter "
                        "while it was read.");
}

TSongDecoder::~TSongDecoder() { Close(); }

void TSongDecoder::Close() {
  // The mixer reads the file's channel: it goes first.
  if (mixer_ != 0) BASS_StreamFree(mixer_);
  if (file_ != 0) BASS_StreamFree(file_);
  mixer_ = file_ = 0;
}

bool TSongDecoder::Open(const QString& path, double startSeconds) {
  Close();
  const QByteArray name = QFile::encodeName(path);
  file_ = BASS_StreamCreateFile(false, name.constData(), 0, 0,
                                BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT);
  if (file_ == 0) return false;
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(file_, &info);
  sourceRate_ = int(info.freq);
  sourceChannels_ = int(info.chans);
  const QWORD bytes = BASS_ChannelGetLength(file_, BASS_POS_BYTE);
  const std::int64_t frames = bytes == QWORD(-1) ? 0 : std::int64_t(bytes / (4 * info.chans));
  // At 48,000 Hz stereo, 1,920,000 bytes are 240,000 frames of 8 bytes, which become 220,500 here.
  // An unknown length counts as 0.
  lengthFrames_ = sourceRate_ == kRate ? frames : std::int64_t(std::llrint(double(frames) * kRate / sourceRate_));
  if (startSeconds > 0.0) BASS_ChannelSetPosition(file_, BASS_ChannelSeconds2Bytes(file_, startSeconds), BASS_POS_BYTE);
  if (sourceRate_ == kRate && sourceChannels_ == 2) return true;
  mixer_ = BASS_Mixer_StreamCreate(kRate, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (mixer_ == 0 || !BASS_Mixer_StreamAddChannel(mixer_, file_, BASS_MIXER_DOWNMIX)) {
    Close();
    return false;
  }
  return true;
}
