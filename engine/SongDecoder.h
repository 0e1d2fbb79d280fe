// A song file as one decode channel of interleaved 32-bit float stereo at 44,100 Hz:
// the file's own decode channel when it already is that, else the layer's mixer
// (high-quality resampling, mono spread, more channels downmixed) in front of it.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/audio/audio_layer.h"

// What the user is told wherever a song stops early because its file cannot be read.
QString SongReadErrorText();

class TSongDecoder {
 public:
  static constexpr int kRate = 44100;

  TSongDecoder() = default;
  ~TSongDecoder();
  TSongDecoder(const TSongDecoder&) = delete;
  TSongDecoder& operator=(const TSongDecoder&) = delete;

  // Opens `path` with an exact length (prescan) at `startSeconds`; false when the file
  // cannot be decoded.
  bool Open(const QString& path, double startSeconds = 0.0);
  // The channel to read; 0 when not open.
  HSTREAM Handle() const { return mixer_ != 0 ? mixer_ : file_; }
  // Whether everything has been read (or the channel is not open).
  bool Ended() const { return BASS_ChannelIsActive(Handle()) == BASS_ACTIVE_STOPPED; }
  // The whole song's length in 44,100 Hz frames (from its start, not from startSeconds).
  std::int64_t LengthFrames() const { return lengthFrames_; }
  // The song's own sample rate and channel count.
  int SourceRate() const { return sourceRate_; }
  int SourceChannels() const { return sourceChannels_; }
  // The song's file could not be read on: what was read so far is all there is.
  bool ReadFailed() const { return BASS_ChannelReadFailed(Handle()); }

 private:
  void Close();
  HSTREAM file_ = 0;
  HSTREAM mixer_ = 0;
  std::int64_t lengthFrames_ = 0;
  int sourceRate_ = 0;
  int sourceChannels_ = 0;
};
