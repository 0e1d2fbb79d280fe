// The two formats a song is saved in, as sinks for the song renderer writing into a
// safe output file:
//   WAV  16-bit PCM, 44,100 Hz stereo, the 44-byte header, dithered as the preview is.
//   MP3  LAME, constant bitrate, 44,100 Hz joint stereo, with the LAME/Xing tag frame
//        in front so that decoders know the exact length (encoder delay and padding).
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/SongRenderer.h"

class TSafeOutputFile;

class TSongEncoder : public TAudioSink {
 public:
  // Writes what precedes the audio. False with Error() set.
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
  std::unique_ptr<Lame> lame_;
  std::vector<unsigned char> out_;
};
