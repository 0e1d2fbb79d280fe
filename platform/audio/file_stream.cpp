#include "platform/audio/file_stream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonalift::audio {
namespace {
// The crossfade that joins a loop's end to its start: 3 ms at 44,100 Hz, centred on
// both ends.
constexpr long kJoinFrames = 128;
constexpr long kHalfJoin = kJoinFrames / 2;
}  // namespace

FileStream::FileStream(std::unique_ptr<Decoder> decoder, DWORD flags)
    : Channel(static_cast<DWORD>(decoder->format().rate), static_cast<DWORD>(decoder->format().channels), flags,
              static_cast<DWORD>(decoder->format().bits)),
      decoder_(std::move(decoder)),
      tail_(static_cast<size_t>(kJoinFrames) * chans),
      head_(static_cast<size_t>(kJoinFrames) * chans),
      join_(static_cast<size_t>(kJoinFrames) * chans) {}

// Reads on from the decoder, makes the samples safe and keeps the position; -1 (and
// the stream marked as failed) when the file could not be read. Runs on the audio
// thread.
long FileStream::read(float* out, long frames) {
  const std::int64_t got = decoder_->read(out, frames);
  if (got < 0) {
    readFailed = true;
    return -1;
  }
  makeSamplesSafe(out, got * chans);
  position_ += got;
  return static_cast<long>(got);
}

// At the loop's end less half the crossfade: reads the frames on to its end plus
// half, and those around its start, and crossfades them with equal power (sine and
// cosine gains); the decoder goes on after the start's half. Runs on the audio thread.
void FileStream::prepareJoin() {
  std::fill(tail_.begin(), tail_.end(), 0.0f);
  std::fill(head_.begin(), head_.end(), 0.0f);
  if (read(tail_.data(), kJoinFrames) < 0) return;
  if (!decoder_->seek(loopStart_ - kHalfJoin)) {
    loopEnd_ = -1;  // the decoder cannot go back: play on from here
    return;
  }
  position_ = loopStart_ - kHalfJoin;
  if (read(head_.data(), kJoinFrames) < 0) return;
  for (long f = 0; f < kJoinFrames; ++f) {
    const double angle = std::numbers::pi / 2 * (static_cast<double>(f) + 0.5) / kJoinFrames;
    const float in = static_cast<float>(std::sin(angle)), out = static_cast<float>(std::cos(angle));
    for (DWORD c = 0; c < chans; ++c) {
      const size_t i = static_cast<size_t>(f) * chans + c;
      join_[i] = tail_[i] * out + head_[i] * in;
    }
  }
  joinLeft_ = kJoinFrames;
  wrapped_ = true;
  ++passes_;
}

// Runs on the audio thread when the stream plays.
long FileStream::render(float* out, long frames) {
  if (readFailed) return 0;  // until a seek: what follows a failed read is not the song
  const bool loop = (flags & BASS_SAMPLE_LOOP) != 0;
  long done = 0;
  bool rewound = false;
  while (done < frames) {
    if (joinLeft_ > 0) {
      const long n = std::min(joinLeft_, frames - done);
      std::copy_n(join_.begin() + static_cast<std::ptrdiff_t>(kJoinFrames - joinLeft_) * chans, n * chans,
                  out + static_cast<size_t>(done) * chans);
      joinLeft_ -= n;
      done += n;
      continue;
    }
    long want = frames - done;
    if (loopEnd_ >= 0 && position_ <= loopEnd_ - kHalfJoin) {
      if (position_ == loopEnd_ - kHalfJoin) {
        prepareJoin();
        if (readFailed) break;
        continue;
      }
      want = std::min<long>(want, static_cast<long>(loopEnd_ - kHalfJoin - position_));
    }
    const long got = read(out + static_cast<size_t>(done) * chans, want);
    if (got < 0) break;
    done += got;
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
  joinLeft_ = 0;
  wrapped_ = false;
  return true;
}

bool FileStream::setLoop(std::int64_t startFrame, std::int64_t endFrame) {
  if (endFrame <= startFrame) {
    loopStart_ = loopEnd_ = -1;
    return true;
  }
  const std::int64_t length = decoder_->lengthFrames();
  // Half the crossfade must exist before the start and after the end.
  const std::int64_t start = std::max<std::int64_t>(startFrame, kHalfJoin);
  const std::int64_t end = length >= 0 ? std::min<std::int64_t>(endFrame, length - kHalfJoin) : endFrame;
  if (startFrame < 0 || (length >= 0 && endFrame > length) || end - start < 2 * kJoinFrames) return false;
  loopStart_ = start;
  loopEnd_ = end;
  return true;
}

std::int64_t FileStream::positionBefore(std::int64_t frames) const {
  const std::int64_t at = position_ - joinLeft_ - frames;
  if (loopEnd_ >= 0 && wrapped_ && at < loopStart_) return loopEnd_ - (loopStart_ - at);
  return std::max<std::int64_t>(at, 0);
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
