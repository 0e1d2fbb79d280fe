// The formats a song is saved in, as sinks for the song renderer writing into a safe
// output file, all at 44,100 Hz stereo:
//   WAV   16-bit PCM, the 44-byte header, dithered as the preview is.
//   MP3   LAME, constant bitrate, joint stereo, with the LAME/Xing tag frame in front
//         so that decoders know the exact length (encoder delay and padding).
//   FLAC  24-bit, through libsndfile.
//   Ogg   Vorbis quality 6, through libsndfile.
//   Opus  160 kbps in Ogg, through libopusenc (exact length through the granules).
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/SongRenderer.h"

class TSafeOutputFile;

class TSongEncoder : public TAudioSink {
 public:
  // Writes what precedes the audio, at the file's current end. False with Error() set.
  virtual bool Begin() = 0;
  // Writes what follows it and completes the header. False with Error() set.
  virtual bool Finish() = 0;
  const QString& Error() const { return error_; }

 protected:
  QString error_;
};

class TWavEncoder final : public TSongEncoder {
 public:
  explicit TWavEncoder(TSafeOutputFile& file) : file_(file) {}
  bool Begin() override;
  bool Write(const float* interleaved, long frames) override;
  bool Finish() override;

 private:
  TSafeOutputFile& file_;
  std::vector<std::int16_t> pcm_;
  std::uint64_t dataBytes_ = 0;
};

class TMp3Encoder final : public TSongEncoder {
 public:
  TMp3Encoder(TSafeOutputFile& file, int kbps);
  ~TMp3Encoder() override;
  bool Begin() override;
  bool Write(const float* interleaved, long frames) override;
  bool Finish() override;

 private:
  struct Lame;
  TSafeOutputFile& file_;
  int kbps_;
  std::int64_t audioStart_ = 0;  // where the first frame is: after an ID3v2 tag
  std::unique_ptr<Lame> lame_;
  std::vector<unsigned char> out_;
};

class TSndfileEncoder final : public TSongEncoder {
 public:
  enum class Kind { Flac, Vorbis };
  TSndfileEncoder(TSafeOutputFile& file, Kind kind);
  ~TSndfileEncoder() override;
  bool Begin() override;
  bool Write(const float* interleaved, long frames) override;
  bool Finish() override;

 private:
  struct Impl;
  Kind kind_;
  std::unique_ptr<Impl> impl_;
};

class TOpusEncoder final : public TSongEncoder {
 public:
  explicit TOpusEncoder(TSafeOutputFile& file);
  ~TOpusEncoder() override;
  bool Begin() override;
  bool Write(const float* interleaved, long frames) override;
  bool Finish() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
