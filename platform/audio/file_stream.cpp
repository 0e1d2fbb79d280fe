#include "platform/audio/file_stream.h"

#include <algorithm>

namespace tonalift::audio {

FileStream::FileStream(std::unique_ptr<Decoder> decoder, DWORD flags)
    : Channel(static_cast<DWORD>(decoder->format().rate), static_cast<DWORD>(decoder->format().channels), flags,
              static_cast<DWORD>(decoder->format().bits)),
      decoder_(std::move(decoder)) {}

// Runs on the audio thread when the stream plays.
long FileStream::render(float* out, long frames) {
  if (readFailed) return 0;  // until a seek: what follows a failed read is not the song
  const bool loop = (flags & BASS_SAMPLE_LOOP) != 0;
  long done = 0;
  bool rewound = false;
  while (done < frames) {
    float* at = out + static_cast<size_t>(done) * chans;
    std::int64_t got = decoder_->read(at, frames - done);
    if (got < 0) {
      readFailed = true;
      break;
    }
    makeSamplesSafe(at, got * chans);
    done += static_cast<long>(got);
    position_ += got;
    if (done == frames) break;
    if (got > 0) continue;
    // The end: a looping stream goes on from its start (once per call, so that an
    // empty file cannot spin here).
    if (!loop || rewound || !decoder_->seek(0)) break;
    position_ = 0;
    rewound = true;
  }
  // A stream read up to its exact length has reached its end, even before a read
  // comes back empty.
  if (!loop && decoder_->lengthIsExact() && position_ >= decoder_->lengthFrames()) endReached = true;
  return done;
}

bool FileStream::seekFrames(std::int64_t frame) {
  std::int64_t length = decoder_->lengthFrames();
  if (frame < 0 || (length >= 0 && frame > length)) return false;
  if (!decoder_->seek(frame)) return false;
  position_ = frame;
  endReached = false;
  readFailed = false;
  return true;
}

// Runs on the audio thread when the stream plays.
long SilentStream::render(float* out, long frames) {
  std::fill(out, out + static_cast<size_t>(frames) * chans, 0.0f);
  position_ += frames;
  return frames;
}

bool SilentStream::seekFrames(std::int64_t frame) {
  if (frame < 0) return false;
  position_ = frame;
  return true;
}

}  // namespace tonalift::audio
