// WAV and the other formats libsndfile reads, through its virtual I/O over a
// ByteSource (so memory blocks are read in place).
#include <sndfile.h>

#include <algorithm>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/audio/decoder.h"

namespace tonalift::audio {
namespace {

sf_count_t ioLength(void* user) { return static_cast<ByteSource*>(user)->size(); }
sf_count_t ioSeek(sf_count_t offset, int whence, void* user) {
  return static_cast<ByteSource*>(user)->seek(offset, whence);
}
sf_count_t ioRead(void* buffer, sf_count_t count, void* user) {
  std::int64_t got = static_cast<ByteSource*>(user)->read(buffer, count);
  return got < 0 ? 0 : got;
}
sf_count_t ioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t ioTell(void* user) { return static_cast<ByteSource*>(user)->tell(); }

SF_VIRTUAL_IO virtualIo{ioLength, ioSeek, ioRead, ioWrite, ioTell};

int bitsOf(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 32;
    case SF_FORMAT_DOUBLE: return 64;
    default: return 0;
  }
}

// Lossy codecs decode a block from its overlap with the one before; libsndfile's seek
// starts at the target itself, so its first samples there come out wrong. The seek
// starts this far ahead of the target instead (Vorbis blocks are at most 8192 samples,
// Opus needs 80 ms).
constexpr sf_count_t kLossyPreRollFrames = 8192;

bool isLossy(int format) {
  const int subtype = format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS;
}

class SndfileDecoder final : public Decoder {
 public:
  SndfileDecoder(std::unique_ptr<ByteSource> bytes, SNDFILE* file, const SF_INFO& info)
      : bytes_(std::move(bytes)), file_(file), info_(info) {
    if (isLossy(info.format)) preRoll_.resize(static_cast<size_t>(kLossyPreRollFrames * info.channels));
  }
  ~SndfileDecoder() override { sf_close(file_); }

  DecodedFormat format() const override { return {info_.samplerate, info_.channels, bitsOf(info_.format)}; }
  std::int64_t lengthFrames() const override { return info_.frames; }
  bool lengthIsExact() const override { return true; }
  // Runs on the playback thread for playing streams (decoding happens there, not in the device callback).
  std::int64_t read(float* out, std::int64_t frames) override {
    sf_count_t got = sf_readf_float(file_, out, frames);
    if (bytes_->takeReadFailure()) return -1;
    return got < 0 ? 0 : got;
  }
  bool seek(std::int64_t frame) override {
    if (preRoll_.empty() || frame == 0) return sf_seek(file_, frame, SEEK_SET) == frame;
    if (frame < 0 || frame > info_.frames) return false;
    const sf_count_t from = std::max<sf_count_t>(0, frame - kLossyPreRollFrames);
    if (sf_seek(file_, from, SEEK_SET) != from) return false;
    return from == frame || sf_readf_float(file_, preRoll_.data(), frame - from) == frame - from;
  }

 private:
  std::unique_ptr<ByteSource> bytes_;
  SNDFILE* file_;
  SF_INFO info_;
  std::vector<float> preRoll_;  // lossy codecs only: the frames decoded ahead of a seek target
};

constexpr int kMaxFileRate = 384000;
constexpr int kMaxFileChannels = 32;
// Even digital silence takes an Ogg Vorbis or Opus stream a byte per few hundred
// frames; a damaged stream claims far more (or an unknown length), and libsndfile's
// seek then decodes towards a target that never comes.
constexpr sf_count_t kMaxLossyFramesPerByte = 4096;

}  // namespace

// Takes `bytes` only on success, so that another decoder can try them next.
std::unique_ptr<Decoder> openSndfileDecoder(std::unique_ptr<ByteSource>& bytes, int& error) {
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&virtualIo, SFM_READ, &info, bytes.get());
  if (!file) {
    error = sf_error(nullptr) == SF_ERR_UNSUPPORTED_ENCODING ? BASS_ERROR_FORMAT : BASS_ERROR_FILEFORM;
    return nullptr;
  }
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {  // MPEG goes to mpg123
    sf_close(file);
    error = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  // Beyond the rates and channel counts the layer's streams take, the converters
  // would size their buffers by a header's claim: gigabytes for a damaged file.
  if (info.channels <= 0 || info.samplerate <= 0 || info.channels > kMaxFileChannels ||
      info.samplerate > kMaxFileRate) {
    sf_close(file);
    error = BASS_ERROR_FORMAT;
    return nullptr;
  }
  if (info.frames < 0 || info.frames == SF_COUNT_MAX ||
      (isLossy(info.format) && info.frames / kMaxLossyFramesPerByte > bytes->size())) {
    sf_close(file);
    error = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  // Float files may hold values beyond full scale; keep them as they are.
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  return std::make_unique<SndfileDecoder>(std::move(bytes), file, info);
}

}  // namespace tonalift::audio
