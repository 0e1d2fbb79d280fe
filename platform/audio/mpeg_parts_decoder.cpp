// An MPEG stream whose sample rate or channel count changes part way (songs joined
// without re-encoding, say 44.1 kHz, then 22.05 kHz, then 48 kHz) plays as one song at
// the format of its first part: each part is decoded on its own, with its own exact
// length and gapless trim, and the parts of another format are brought to the song's
// (libsoxr through the format adapter). Lengths and seeks are in the song's frames.
#include <algorithm>
#include <cmath>

#include "platform/audio/audio_layer.h"
#include "platform/audio/decoder.h"
#include "platform/audio/format_adapter.h"

namespace tonalift::audio {
namespace {

constexpr long kPieceFrames = 4096;  // the most frames one adapter pull asks for

class PartedMpegDecoder final : public Decoder {
 public:
  struct Part {
    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<FormatAdapter> adapter;  // null when the part has the song's format
    std::int64_t first = 0, length = 0;      // in the song's frames
  };

  PartedMpegDecoder(std::vector<Part> parts, DecodedFormat format) : parts_(std::move(parts)), format_(format) {
    length_ = parts_.back().first + parts_.back().length;
  }

  DecodedFormat format() const override { return format_; }
  std::int64_t lengthFrames() const override { return length_; }
  bool lengthIsExact() const override { return true; }

  // Runs on the playback thread for playing streams.
  std::int64_t read(float* out, std::int64_t frames) override {
    std::int64_t done = 0;
    while (done < frames && current_ < parts_.size()) {
      Part& part = parts_[current_];
      float* at = out + static_cast<size_t>(done) * static_cast<size_t>(format_.channels);
      const long want = static_cast<long>(std::min<std::int64_t>(frames - done, kPieceFrames));
      const long got = part.adapter ? part.adapter->pull(at, want, &readPart, this)
                                    : static_cast<long>(part.decoder->read(at, want));
      if (got < 0 || failed_) return -1;
      done += got;
      if (got < want && !startPart(current_ + 1, 0)) current_ = parts_.size();
    }
    return done;
  }

  bool seek(std::int64_t frame) override {
    if (frame < 0 || frame > length_) return false;
    size_t index = 0;
    while (index + 1 < parts_.size() && frame >= parts_[index + 1].first) ++index;
    const Part& part = parts_[index];
    const double ratio = static_cast<double>(part.decoder->format().rate) / format_.rate;
    const std::int64_t native = std::min<std::int64_t>(part.decoder->lengthFrames(),
                                         std::llrint(static_cast<double>(frame - part.first) * ratio));
    failed_ = false;
    return startPart(index, native);
  }

 private:
  // Makes part `index` the one read next, from its frame `native`; false past the last.
  bool startPart(size_t index, std::int64_t native) {
    if (index >= parts_.size()) return false;
    Part& part = parts_[index];
    if (part.adapter) part.adapter->reset();
    if (!part.decoder->seek(native)) return false;
    current_ = index;
    return true;
  }

  // The adapter's reader: the current part's own frames. Runs on the playback thread.
  static long readPart(void* context, float* buffer, long frames) {
    auto* self = static_cast<PartedMpegDecoder*>(context);
    const std::int64_t got = self->parts_[self->current_].decoder->read(buffer, frames);
    if (got < 0) self->failed_ = true;
    return got < 0 ? 0 : static_cast<long>(got);
  }

  std::vector<Part> parts_;
  DecodedFormat format_;
  std::int64_t length_ = 0;
  size_t current_ = 0;
  bool failed_ = false;  // a part's file could not be read
};

}  // namespace

std::unique_ptr<Decoder> openPartedMpegDecoder(std::unique_ptr<ByteSource> bytes,
                                               const std::vector<std::int64_t>& partStarts, int& error) {
  std::shared_ptr<ByteSource> whole(std::move(bytes));
  std::vector<PartedMpegDecoder::Part> parts;
  DecodedFormat song;
  for (size_t i = 0; i < partStarts.size(); ++i) {
    const std::int64_t end = i + 1 < partStarts.size() ? partStarts[i + 1] : whole->size();
    PartedMpegDecoder::Part part;
    part.decoder = openUniformMpg123Decoder(sliceBytes(whole, partStarts[i], end - partStarts[i]), true, error);
    if (!part.decoder || part.decoder->lengthFrames() < 0) return nullptr;
    const DecodedFormat format = part.decoder->format();
    if (i == 0) song = format;
    part.first = parts.empty() ? 0 : parts.back().first + parts.back().length;
    part.length = std::llrint(static_cast<double>(part.decoder->lengthFrames()) * song.rate / format.rate);
    if (format.rate != song.rate || format.channels != song.channels)
      part.adapter = std::make_unique<FormatAdapter>(format.rate, format.channels, song.rate, song.channels,
                                                     kPieceFrames);
    parts.push_back(std::move(part));
  }
  return std::make_unique<PartedMpegDecoder>(std::move(parts), song);
}

}  // namespace tonalift::audio
