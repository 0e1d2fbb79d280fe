// A file decoder: interleaved 32-bit float frames at the file's own rate and
// channel count, with exact lengths and sample-exact seeks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/byte_source.h"

namespace tonalift::audio {

struct DecodedFormat {
  int rate = 0;
  int channels = 0;
  int bits = 0;  // the file's resolution; 0 for compressed formats
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual DecodedFormat format() const = 0;
  // Length in frames; exact for every format but MP3, and for MP3 when opened with a full scan.
  virtual std::int64_t lengthFrames() const = 0;
  virtual bool lengthIsExact() const = 0;
  // Decodes up to `frames` frames into `out`; returns the count (0 at the end), or -1
  // when the bytes could not be read (a read error, or the file got shorter since it
  // was opened).
  virtual std::int64_t read(float* out, std::int64_t frames) = 0;
  virtual bool seek(std::int64_t frame) = 0;
};

// Opens `bytes` by their content: WAV, FLAC, Ogg Vorbis and the other formats
// libsndfile reads; Ogg Opus and the MP4 and Matroska families (M4A, MP4, MOV, MKV,
// WebM: their first audio track) through FFmpeg's libraries; else MPEG audio. `scan` asks for an exact MP3 length. On failure returns null and sets
// `error` to a layer error code.
std::unique_ptr<Decoder> openDecoder(std::unique_ptr<ByteSource> bytes, bool scan, int& error);

// Makes decoded samples safe for every stage after the decoder (stretchers, the tempo
// stream, resamplers, encoders, the output): NaN and infinities become 0, and values
// are held within +-kDecodedSampleLimit. Float files may go beyond full scale, so the
// limit keeps 18 dB of headroom; a damaged file's 1e8 or 1e38 never gets further.
// Every stream on a file or memory block passes its decoder's output through this
// (FileStream::render), whatever decoder made it. Runs on the audio thread.
constexpr float kDecodedSampleLimit = 8.0f;
void makeSamplesSafe(float* samples, std::int64_t count);

std::unique_ptr<Decoder> openSndfileDecoder(std::unique_ptr<ByteSource>& bytes, int& error);
// Always scans the track's packets, for an exact length.
std::unique_ptr<Decoder> openFfmpegDecoder(std::unique_ptr<ByteSource> bytes, int& error);
std::unique_ptr<Decoder> openMpg123Decoder(std::unique_ptr<ByteSource> bytes, bool scan, int& error);
// The parts of openMpg123Decoder: an MPEG stream of one output format throughout, and
// one whose format changes at the byte offsets `partStarts` (the first is 0).
std::unique_ptr<Decoder> openUniformMpg123Decoder(std::unique_ptr<ByteSource> bytes, bool scan, int& error);
std::unique_ptr<Decoder> openPartedMpegDecoder(std::unique_ptr<ByteSource> bytes,
                                               const std::vector<std::int64_t>& partStarts, int& error);

}  // namespace tonalift::audio
