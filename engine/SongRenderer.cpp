/*
 * Renders a song by pulling blocks from one of two engines through a shared loop. RenderSong
 * checks the ratio and the song, then hands over to RenderHq, which studies the whole song before
 * pulling from a stretch pair, or to RenderLq, which reads one tempo stream. Both give Drive a
 * producer and a frame total from RenderedFrames; Drive pads, filters, clips, writes and reports
 * progress. Everything runs on the calling thread's loop, and a result stays Failed unless Drive
 * finishes or is cancelled.
 */
#include "engine/SongRenderer.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/SongDecoder.h"
#include "engine/VoiceReduction.h"

namespace {

// Also the interval between chances to cancel: 8192 frames are about 186 ms of output.
constexpr long kBlockFrames = 8192;

// Every sink gets finite samples within full scale: LAME's psychoacoustic model and
// bit allocation fail their own assertions (and end the program) on NaN or samples far
// beyond it, and the stretchers overshoot full scale a little even on a sane song.
void ClipToFullScale(float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const float v = samples[i];
    // NaN is the only value unequal to itself, and clamp would pass it through. Infinities become
    // plus or minus 1.
    samples[i] = v == v ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
  }
}

// Call it straight after the failing call: BASS keeps only the latest error code of the thread.
QString LayerError(const QString& what) { return what + QStringLiteral(" (audio layer error %1)").arg(BASS_ErrorGetCode()); }

// Hands `frames` to the sink in blocks until `total` is reached, with progress; the
// producer fills a block and returns the frames it made (fewer at its end: the rest of
// the output is silence), or -1 with the reason when the song cannot be rendered on.
// With `voiceCut` the voice reduction is applied to every block, as playback applies it.
template <typename Produce>
TRenderResult Drive(std::int64_t total, bool voiceCut, TAudioSink& sink, const TRenderProgress& progress,
                    Produce produce) {
  TRenderResult result;
  std::vector<float> block(size_t(2 * kBlockFrames));
  TVoiceReduction voice;
  voice.Reset(TSongDecoder::kRate, true);
  // Once the producer comes up short it is not asked again; the remaining blocks are silence.
  bool producerEnded = false;
  while (result.frames < total) {
    // The last block is cut to fit: a total of 20,000 frames goes out as 8192, 8192 and 3616.
    const long want = long(std::min<std::int64_t>(kBlockFrames, total - result.frames));
    long got = 0;
    if (!producerEnded) {
      QString error;
      got = produce(block.data(), want, error);
      if (got < 0) {
        result.message = error;
        return result;
      }
      if (got < want) producerEnded = true;
    }
    // The block is reused, so the part the producer left unfilled still holds old samples and must
    // be cleared before the sink gets all `want` frames.
    std::fill(block.begin() + 2 * got, block.begin() + 2 * want, 0.0f);
    if (voiceCut) voice.Apply(block.data(), got);
    ClipToFullScale(block.data(), std::size_t(2 * got));
    if (!sink.Write(block.data(), want)) {
      result.message = QStringLiteral("The output could not be written.");
      return result;
    }
    // Counted only after the sink took the block, so on a failure `frames` tells how much was
    // really handed over.
    result.frames += want;
    // Asked after the last block too, so a stop at that point gives Cancelled although every frame
    // was written.
    if (progress && !progress(double(result.frames) / double(total))) {
      result.status = TRenderResult::Status::Cancelled;
      return result;
    }
  }
  result.status = TRenderResult::Status::Done;
  return result;
}

TRenderResult RenderHq(const QString& source, const TSongDecoder& left, const TSongDecoder& right,
                       const TRenderSettings& settings, TAudioSink& sink, const TRenderProgress& progress) {
  TStretchPair pair;
  QString propertyError;
  const auto status = pair.Open(
      left.Handle(), right.Handle(), float(TSongDecoder::kRate), settings.Stretch,
      [&](const char* name, long code) {
        // Keeps the first refusal only; later ones do not overwrite it.
        if (propertyError.isEmpty())
          propertyError = QStringLiteral("The time-stretch refused %1 (%2).").arg(QLatin1String(name)).arg(code);
      },
      RenderThreads(settings.Threads));
  TRenderResult failed;
  switch (status) {
    case TStretchPair::OpenStatus::Ok: break;
    case TStretchPair::OpenStatus::InstanceRefused:
    case TStretchPair::OpenStatus::InstanceRaised:
      failed.message = QStringLiteral("Error creating HQ instance!");
      return failed;
    case TStretchPair::OpenStatus::CarrierFailed:
    case TStretchPair::OpenStatus::DspFailed:
      failed.message = LayerError(QStringLiteral("The render stream could not be opened."));
      return failed;
  }
  // A refused factor would save the song in the wrong key or tempo.
  if (!propertyError.isEmpty()) {
    failed.message = propertyError;
    return failed;
  }
  long code = 0;
  // The study has to come before the first Pull. It reads the song through decoders of its own, so
  // `left` and `right` are not advanced by it.
  switch (StudySpan(pair, source, 0.0, 0, left.LengthFrames(), &code)) {
    case TStudyStatus::Ok: break;
    case TStudyStatus::OpenFailed: failed.message = QStringLiteral("The song could not be read."); return failed;
    case TStudyStatus::ReadFailed: failed.message = SongReadErrorText(); return failed;
    case TStudyStatus::Refused:
      failed.message = QStringLiteral("The time-stretch failed (%1).").arg(code);
      return failed;
  }
  const std::int64_t total = RenderedFrames(left.LengthFrames(), settings);
  return Drive(total, settings.VoiceCut, sink, progress, [&](float* block, long frames, QString& error) -> long {
    // A frame is two 4-byte floats, 8 bytes.
    const DWORD bytes = DWORD(frames) * 8;
    const DWORD got = pair.Pull(block, bytes);
    // The instances read silence past a channel's end, so a failed read shows only here.
    if (left.ReadFailed() || right.ReadFailed()) {
      error = SongReadErrorText();
      return -1;
    }
    // Unlike the LQ producer, this one never reports a short block: anything but the full amount
    // ends the render as a failure, because `total` is meant to be filled by the pair.
    if (got != bytes || pair.PullError() != 0) {
      error = pair.PullError() != 0
                  ? QStringLiteral("The time-stretch failed (%1).").arg(pair.PullError())
                  : LayerError(QStringLiteral("Error reading from save stream."));
      return -1;
    }
    return frames;
  });
}

TRenderResult RenderLq(const TSongDecoder& song, const TRenderSettings& settings, TAudioSink& sink,
                       const TRenderProgress& progress) {
  TRenderResult failed;
  const HSTREAM tempo = BASS_FX_TempoCreate(song.Handle(), BASS_STREAM_DECODE);
  if (tempo == 0) {
    failed.message = LayerError(QStringLiteral("The tempo stream could not be opened."));
    return failed;
  }
  // Frees the tempo stream on every return below. The stream reads from the caller's decoder,
  // which outlives this function and so is still open when the stream goes.
  struct FreeTempo {
    HSTREAM handle;
    ~FreeTempo() { BASS_StreamFree(handle); }
  } freeTempo{tempo};
  if (!BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, settings.TempoPercent) ||
      !BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_PITCH, settings.PitchSemitones)) {
    failed.message = LayerError(QStringLiteral("The tempo stream refused the tempo or key."));
    return failed;
  }
  const std::int64_t total = RenderedFrames(song.LengthFrames(), settings);
  return Drive(total, settings.VoiceCut, sink, progress, [&](float* block, long frames, QString& error) -> long {
    long done = 0;
    // A read may give less than was asked for. The rest is collected here, because Drive takes a
    // short block as the end of the song.
    while (done < frames) {
      const DWORD got = BASS_ChannelGetData(tempo, block + 2 * done, DWORD(frames - done) * 8);
      // -1 comes both at the end and on a failed read. Without this test a damaged song would be
      // padded with silence and reported as done.
      if (got == DWORD(-1) && BASS_ChannelReadFailed(tempo)) {
        error = SongReadErrorText();
        return -1;
      }
      if (got == DWORD(-1) || got == 0) break;  // the end of the song
      done += long(got / 8);
    }
    return done;
  });
}

}  // namespace

int RenderThreads(int threads) {
  // hardware_concurrency may return 0 when the count is unknown; one thread is used then.
  return threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency()));
}

TStudyStatus StudySpan(TStretchPair& pair, const QString& source, double startSeconds, long leadInFrames,
                       std::int64_t frames, long* code) {
  TSongDecoder left, right;
  if (!left.Open(source, startSeconds) || !right.Open(source, startSeconds)) return TStudyStatus::OpenFailed;
  const long rc = pair.Study(left.Handle(), right.Handle(), leadInFrames, frames);
  // Read failures are looked at before `rc`, so a broken file is reported as such even when the
  // study also refused. `code` is left untouched on both early returns.
  if (left.ReadFailed() || right.ReadFailed()) return TStudyStatus::ReadFailed;
  if (code != nullptr) *code = rc;
  return rc < 0 ? TStudyStatus::Refused : TStudyStatus::Ok;
}

std::int64_t RenderedFrames(std::int64_t inputFrames, const TRenderSettings& settings) {
  // TimeFactor multiplies the length directly, while a tempo change divides it: +25 percent gives
  // 1 / 1.25 = 0.8, so 441,000 frames become 352,800.
  const double ratio = settings.Engine == TRenderEngine::Hq ? settings.Stretch.TimeFactor
                                                            : 1.0 / (1.0 + double(settings.TempoPercent) / 100.0);
  return std::int64_t(std::llrint(double(inputFrames) * ratio));
}

TRenderResult RenderSong(const QString& source, const TRenderSettings& settings, TAudioSink& sink,
                         const TRenderProgress& progress) {
  TRenderResult failed;
  const auto ratioOk = [](double r) { return std::isfinite(r) && r > 0.0; };
  // Tested before RenderedFrames divides by the same sum: a tempo of -100 percent gives 0 and is
  // refused here, as are NaN and infinity.
  if (!ratioOk(settings.Engine == TRenderEngine::Hq ? settings.Stretch.TimeFactor
                                                    : 1.0 + double(settings.TempoPercent) / 100.0)) {
    failed.message = QStringLiteral("The tempo is out of range.");
    return failed;
  }
  TSongDecoder first;
  if (!first.Open(source)) {
    failed.message = QStringLiteral("The song could not be read.");
    return failed;
  }
  // A header without samples would be saved as an empty file and called saved.
  if (first.LengthFrames() <= 0) {
    failed.message = QStringLiteral("The song holds no audio.");
    return failed;
  }
  if (settings.Engine == TRenderEngine::Lq) return RenderLq(first, settings, sink, progress);
  // The pair takes a handle for each side, and a decode channel has a single read position, so HQ
  // needs a second decoder on the same file.
  TSongDecoder second;
  if (!second.Open(source)) {
    failed.message = QStringLiteral("The song could not be read.");
    return failed;
  }
  return RenderHq(source, first, second, settings, sink, progress);
}
