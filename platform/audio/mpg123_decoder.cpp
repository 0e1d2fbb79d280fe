// MPEG audio through libmpg123: gapless, float output, reader over a ByteSource.
// With `scan` the whole file is scanned first (mpg123_scan), which makes the length
// exact and seeks sample-exact even without a LAME tag; a stream whose sample rate or
// channel count changes part way is then found too, and opened in parts.
#include <mpg123.h>

#include <mutex>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/audio/decoder.h"

namespace tonalift::audio {
namespace {

mpg123_ssize_t ioRead(void* handle, void* buffer, size_t size) {
  std::int64_t got = static_cast<ByteSource*>(handle)->read(buffer, static_cast<std::int64_t>(size));
  return static_cast<mpg123_ssize_t>(got);
}
off_t ioSeek(void* handle, off_t offset, int whence) {
  return static_cast<off_t>(static_cast<ByteSource*>(handle)->seek(offset, whence));
}

// Layer III needs frames decoded ahead of a seek target to refill its bit reservoir;
// with fewer, VBR files decode wrong for thousands of samples after a seek.
constexpr long kPreFrames = 8;
// How far into the file the first frame may start (junk or tags before it).
constexpr long kResyncLimit = 65536;

class Mpg123Decoder final : public Decoder {
 public:
  Mpg123Decoder(std::unique_ptr<ByteSource> bytes, mpg123_handle* handle, DecodedFormat format, std::int64_t length,
                bool scanned)
      : bytes_(std::move(bytes)), handle_(handle), format_(format), length_(length), scanned_(scanned) {}
  ~Mpg123Decoder() override {
    mpg123_close(handle_);
    mpg123_delete(handle_);
  }

  DecodedFormat format() const override { return format_; }
  std::int64_t lengthFrames() const override { return length_; }
  bool lengthIsExact() const override { return scanned_; }

  // Runs on the playback thread for playing streams (decoding happens there, not in the device callback).
  std::int64_t read(float* out, std::int64_t frames) override {
    const std::int64_t frameBytes = static_cast<std::int64_t>(sizeof(float)) * format_.channels;
    std::int64_t doneBytes = 0;
    const std::int64_t wantedBytes = frames * frameBytes;
    while (doneBytes < wantedBytes && !finished_) {
      size_t got = 0;
      int rc = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out) + doneBytes,
                           static_cast<size_t>(wantedBytes - doneBytes), &got);
      doneBytes += static_cast<std::int64_t>(got);
      if (rc == MPG123_NEW_FORMAT || (rc == MPG123_OK && got > 0)) continue;
      if (rc != MPG123_OK || got == 0) finished_ = true;  // end of stream or damaged data
    }
    if (bytes_->takeReadFailure()) return -1;
    return doneBytes / frameBytes;
  }

  bool seek(std::int64_t frame) override {
    if (frame < 0 || (length_ >= 0 && frame > length_)) return false;
    off_t at = mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET);
    if (at < 0) return false;
    finished_ = false;
    return true;
  }

 private:
  std::unique_ptr<ByteSource> bytes_;
  mpg123_handle* handle_;
  DecodedFormat format_;
  std::int64_t length_;
  bool scanned_;
  bool finished_ = false;
};

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

mpg123_handle* newHandle() {
  int rc = MPG123_OK;
  mpg123_handle* handle = mpg123_new(nullptr, &rc);
  if (!handle) return nullptr;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
  mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
  mpg123_param(handle, MPG123_PREFRAMES, kPreFrames, 0.0);
  mpg123_param(handle, MPG123_RESYNC_LIMIT, kResyncLimit, 0.0);
  mpg123_param(handle, MPG123_INDEX_SIZE, -1000, 0.0);  // grow the seek index as needed
  mpg123_format_none(handle);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  return handle;
}

// A stream with more parts than this is taken for damaged data rather than joined songs.
constexpr std::size_t kMaxParts = 16;

// The byte offsets at which the stream's output format changes, after 0 for its start,
// from its frame headers (nothing is decoded); empty when more than kMaxParts.
std::vector<std::int64_t> formatParts(ByteSource& bytes) {
  std::vector<std::int64_t> starts{0};
  mpg123_handle* handle = newHandle();
  if (!handle) return starts;
  if (mpg123_replace_reader_handle(handle, ioRead, ioSeek, nullptr) == MPG123_OK &&
      mpg123_open_handle(handle, &bytes) == MPG123_OK) {
    long rate = 0, lastRate = 0;
    int channels = 0, lastChannels = 0, encoding = 0;
    for (int rc; (rc = mpg123_framebyframe_next(handle)) == MPG123_OK || rc == MPG123_NEW_FORMAT;) {
      if (rc != MPG123_NEW_FORMAT || mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) continue;
      if (lastRate != 0 && (rate != lastRate || channels != lastChannels)) {
        if (starts.size() == kMaxParts) {
          starts.clear();
          break;
        }
        starts.push_back(mpg123_framepos(handle));
      }
      lastRate = rate;
      lastChannels = channels;
    }
  }
  mpg123_close(handle);
  mpg123_delete(handle);
  bytes.seek(0, SEEK_SET);
  bytes.takeReadFailure();  // the decoders read again for themselves
  return starts;
}

}  // namespace

std::unique_ptr<Decoder> openMpg123Decoder(std::unique_ptr<ByteSource> bytes, bool scan, int& error) {
  if (scan) {
    initLibrary();
    const std::vector<std::int64_t> starts = formatParts(*bytes);
    if (starts.empty()) {
      error = BASS_ERROR_FILEFORM;
      return nullptr;
    }
    if (starts.size() > 1) return openPartedMpegDecoder(std::move(bytes), starts, error);
  }
  return openUniformMpg123Decoder(std::move(bytes), scan, error);
}

std::unique_ptr<Decoder> openUniformMpg123Decoder(std::unique_ptr<ByteSource> bytes, bool scan, int& error) {
  initLibrary();
  error = BASS_ERROR_FILEFORM;
  mpg123_handle* handle = newHandle();
  if (!handle) {
    error = BASS_ERROR_MEM;
    return nullptr;
  }
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  bool ok = mpg123_replace_reader_handle(handle, ioRead, ioSeek, nullptr) == MPG123_OK &&
            mpg123_open_handle(handle, bytes.get()) == MPG123_OK &&
            mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK && rate > 0 && channels > 0;
  // A real MPEG stream decodes its first frame; stray sync words in other data do not.
  if (ok) {
    unsigned char* audio = nullptr;
    size_t bytesOut = 0;
    off_t frameNumber = 0;
    ok = mpg123_decode_frame(handle, &frameNumber, &audio, &bytesOut) == MPG123_OK;
  }
  if (ok && scan) ok = mpg123_scan(handle) == MPG123_OK;
  if (ok) ok = mpg123_seek(handle, 0, SEEK_SET) == 0;
  if (!ok) {
    mpg123_close(handle);
    mpg123_delete(handle);
    return nullptr;
  }
  std::int64_t length = mpg123_length(handle);
  DecodedFormat format{static_cast<int>(rate), channels, 0};
  return std::make_unique<Mpg123Decoder>(std::move(bytes), handle, format, length, scan);
}

}  // namespace tonalift::audio
