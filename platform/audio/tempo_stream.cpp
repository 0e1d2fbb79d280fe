#include "platform/audio/tempo_stream.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "platform/audio/file_stream.h"

namespace tonalift::audio {
namespace {
constexpr long kFeedFrames = 1024;
// Source frames kept for the spare stretcher: what the playing one holds at the
// slowest tempo and the lowest key, with room for the lead-in.
constexpr long kHistoryFrames = 65536;
// Source frames the spare is run on before the frame it takes over at, so that its
// overlap windows are full of real audio when its output is first heard.
constexpr long kLeadInFrames = 8192;
// The equal-power crossfade from the old key to the new: 5.8 ms at 44,100 Hz.
constexpr long kFadeFrames = 256;

std::unique_ptr<soundtouch::SoundTouch> makeStretcher(DWORD rate, DWORD chans) {
  auto stretcher = std::make_unique<soundtouch::SoundTouch>();
  stretcher->setSampleRate(rate);
  stretcher->setChannels(chans);
  stretcher->setTempoChange(0.0);
  stretcher->setPitchSemiTones(0.0);
  // Grows its buffers to what a pitch change replays, here rather than on the audio
  // thread; clear() keeps them.
  std::vector<float> silence(static_cast<size_t>(2 * kLeadInFrames) * chans, 0.0f);
  stretcher->putSamples(silence.data(), 2 * kLeadInFrames);
  stretcher->receiveSamples(silence.data(), 2 * kLeadInFrames);
  stretcher->clear();
  return stretcher;
}
}  // namespace

TempoStream::TempoStream(std::shared_ptr<Channel> source, DWORD flags)
    : Channel(source->freq, source->chans, flags | (source->flags & BASS_SAMPLE_FLOAT), source->origres),
      source_(std::move(source)),
      fileSource_(dynamic_cast<FileStream*>(source_.get())),
      stretcher_(makeStretcher(freq, chans)),
      spare_(makeStretcher(freq, chans)),
      input_(static_cast<size_t>(kFeedFrames) * chans),
      history_(static_cast<size_t>(kHistoryFrames) * chans),
      fadeOut_(static_cast<size_t>(kFadeFrames) * chans) {
  std::lock_guard lock(source_->data);
  historyEnd_ = std::max<std::int64_t>(source_->positionFrames(), 0);
}

TempoStream::~TempoStream() = default;

// Runs on the audio thread when the stream plays. A pitch change waits for the
// crossfade of the one before to end.
void TempoStream::applySettings() {
  const float tempo = tempoPercent.load(), pitch = pitchSemitones.load();
  if (tempo != appliedTempo_) {
    stretcher_->setTempoChange(tempo);
    appliedTempo_ = tempo;
  }
  if (pitch != appliedPitch_ && fadeDone_ >= fadeLength_) {
    changePitch(pitch);
    appliedPitch_ = pitch;
  }
}

// SoundTouch reorders its rate and tempo stages when the pitch moves to or across
// unity, and its output then jumps: a loud click. So a pitch change is made on the
// spare stretcher, started on the recent source audio so that its next output frame
// is the playing one's, and the playing one's next frames fade out over the spare's
// first. Runs on the audio thread; allocates nothing.
void TempoStream::changePitch(float semitones) {
  const std::int64_t historyStart = historyEnd_ - historyFrames_;
  const std::int64_t next = historyEnd_ - std::llrint(heldSourceFrames(*stretcher_));
  if (!heard_ || sourceEnded_ || next < historyStart) {
    // Nothing heard yet since the start or a seek, or the end of the song.
    stretcher_->setPitchSemiTones(semitones);
    return;
  }
  fadeLength_ = pull(*stretcher_, fadeOut_.data(), kFadeFrames);
  fadeDone_ = 0;
  spare_->clear();
  spare_->setTempoChange(appliedTempo_);
  spare_->setPitchSemiTones(semitones);
  replayHistory(*spare_, std::max(next - kLeadInFrames, historyEnd_ - historyFrames_), next);
  std::swap(stretcher_, spare_);
  spare_->clear();
  // What the old stretcher flushed was heard through the fade; the new one has it
  // all again, so the end of the song is still to come.
  sourceEnded_ = flushed_ = false;
}

// Feeds `stretcher` the remembered source frames from `from` on, dropping its output
// until its next frame is source frame `next`.
void TempoStream::replayHistory(soundtouch::SoundTouch& stretcher, std::int64_t from, std::int64_t next) {
  for (std::int64_t fed = from; fed < historyEnd_;) {
    const long n = static_cast<long>(std::min<std::int64_t>(kFeedFrames, historyEnd_ - fed));
    for (long f = 0; f < n; ++f) {
      const size_t at = static_cast<size_t>((fed + f) % kHistoryFrames) * chans;
      std::copy_n(history_.begin() + static_cast<std::ptrdiff_t>(at), chans,
                  input_.begin() + static_cast<std::ptrdiff_t>(f) * chans);
    }
    stretcher.putSamples(input_.data(), static_cast<unsigned>(n));
    fed += n;
    const double behind = static_cast<double>(next) - (static_cast<double>(fed) - heldSourceFrames(stretcher));
    const double ratio = stretcher.getInputOutputSampleRatio();
    const long drop = std::min<long>(static_cast<long>(std::ceil(behind * ratio)), stretcher.numSamples());
    if (drop > 0) stretcher.receiveSamples(static_cast<unsigned>(drop));
  }
}

// Source frames that `stretcher` holds: its unprocessed input, and its output
// converted back into source frames.
double TempoStream::heldSourceFrames(soundtouch::SoundTouch& stretcher) const {
  const double ratio = stretcher.getInputOutputSampleRatio();  // output frames per input frame
  return stretcher.numUnprocessedSamples() + (ratio > 0 ? stretcher.numSamples() / ratio : 0.0);
}

// Up to `frames` output frames of `stretcher`, fed from the source as it needs.
// Runs on the audio thread.
long TempoStream::pull(soundtouch::SoundTouch& stretcher, float* out, long frames) {
  long done = 0;
  while (done < frames) {
    done += static_cast<long>(
        stretcher.receiveSamples(out + static_cast<size_t>(done) * chans, static_cast<unsigned>(frames - done)));
    if (done == frames) break;
    if (sourceEnded_) {
      if (flushed_) break;
      stretcher.flush();  // pushes the last buffered input out
      flushed_ = true;
      continue;
    }
    long got = 0;
    if (!source_->freed) {
      std::lock_guard lock(source_->data);
      got = source_->produce(input_.data(), kFeedFrames);
    }
    if (source_->readFailed) {
      readFailed = true;
      break;
    }
    if (got < kFeedFrames) sourceEnded_ = true;
    if (got > 0) {
      remember(input_.data(), got);
      stretcher.putSamples(input_.data(), static_cast<unsigned>(got));
    }
  }
  return done;
}

void TempoStream::remember(const float* frames, long count) {
  for (long f = 0; f < count; ++f) {
    const size_t at = static_cast<size_t>((historyEnd_ + f) % kHistoryFrames) * chans;
    std::copy_n(frames + static_cast<size_t>(f) * chans, chans, history_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  historyEnd_ += count;
  historyFrames_ = std::min<std::int64_t>(historyFrames_ + count, kHistoryFrames);
}

// Fades the old stretcher's frames out over the new one's first frames, with equal
// power (sine and cosine gains). Runs on the audio thread.
void TempoStream::crossfade(float* out, long frames) {
  for (long f = 0; f < frames && fadeDone_ < fadeLength_; ++f, ++fadeDone_) {
    const double angle = std::numbers::pi / 2 * (static_cast<double>(fadeDone_) + 0.5) / static_cast<double>(fadeLength_);
    const float in = static_cast<float>(std::sin(angle)), outGain = static_cast<float>(std::cos(angle));
    for (DWORD c = 0; c < chans; ++c) {
      float& sample = out[static_cast<size_t>(f) * chans + c];
      sample = sample * in + fadeOut_[static_cast<size_t>(fadeDone_) * chans + c] * outGain;
    }
  }
}

// Runs on the audio thread when the stream plays.
long TempoStream::render(float* out, long frames) {
  applySettings();
  const long done = pull(*stretcher_, out, frames);
  crossfade(out, done);
  heard_ = heard_ || done > 0;
  return done;
}

std::int64_t TempoStream::lengthFrames() {
  std::lock_guard lock(source_->data);
  return source_->lengthFrames();
}

// The source position of what comes out next: what was read from the source less
// what SoundTouch still holds, counted back across a loop's wrap.
std::int64_t TempoStream::positionFrames() {
  const std::int64_t held =
      flushed_ && stretcher_->numSamples() == 0 ? 0 : std::llrint(heldSourceFrames(*stretcher_));
  std::lock_guard lock(source_->data);
  const std::int64_t length = source_->lengthFrames();
  const std::int64_t position = fileSource_ ? fileSource_->positionBefore(held)
                                            : std::max<std::int64_t>(source_->positionFrames() - held, 0);
  return length >= 0 ? std::min(position, length) : position;
}

bool TempoStream::seekFrames(std::int64_t frame) {
  {
    std::lock_guard lock(source_->data);
    if (!source_->seekFrames(frame)) return false;
  }
  stretcher_->clear();
  sourceEnded_ = flushed_ = false;
  endReached = false;
  readFailed = false;
  historyEnd_ = frame;
  historyFrames_ = 0;
  fadeLength_ = fadeDone_ = 0;
  heard_ = false;
  return true;
}

}  // namespace tonalift::audio
