// BPM detection over a span of a decode channel, on the calling thread. Fails with
// BASS_ERROR_FILEREAD when the channel's file cannot be read through the span.
//
// Range: minMaxBPM holds the lowest BPM in its low word and the highest in its high
// word; 0 means 60 to 200. A faster result is halved until it fits under the
// highest. BASS_FX_BPM_MULT2: a result below the lowest is doubled until it fits;
// without it such a result is returned as detected. BASS_FX_BPM_BKGRND is accepted;
// detection still runs on the calling thread, which the progress procedure can use
// to keep its window responsive.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/audio/analysis/tempo_detector.h"
#include "platform/audio/audio_layer.h"
#include "platform/audio/layer_error.h"
#include "platform/audio/layer_state.h"

using namespace tonalift::audio;

namespace {

constexpr float kBpmError = -1.0f;
constexpr double kDefaultMinBpm = 60.0, kDefaultMaxBpm = 200.0;
constexpr long kChunkFrames = 4096;

}  // namespace

float BASS_FX_BPM_DecodeGet(DWORD chan, double startSec, double endSec, DWORD minMaxBPM, DWORD flags,
                            BPMPROGRESSPROC* proc) {
  auto channel = findChannel(chan);
  if (!channel) return kBpmError;
  if (!channel->isDecode()) return fail(BASS_ERROR_DECODE, kBpmError);
  if (flags & BASS_FX_FREESOURCE) channel->bpmOwnsChannel = true;
  double minBpm = kDefaultMinBpm, maxBpm = kDefaultMaxBpm;
  if (minMaxBPM != 0) {
    minBpm = minMaxBPM & 0xFFFF;
    maxBpm = minMaxBPM >> 16;
    if (!(minBpm > 0.0 && maxBpm >= minBpm)) return fail(BASS_ERROR_ILLPARAM, kBpmError);
  }

  std::int64_t first, last;
  {
    std::lock_guard lock(channel->data);
    const std::int64_t length = channel->lengthFrames();
    first = std::max<std::int64_t>(0, std::llrint(std::max(startSec, 0.0) * channel->freq));
    last = std::llrint(std::max(endSec, 0.0) * channel->freq);
    if (length >= 0) last = std::min(last, length);
    if (last <= first) return fail(BASS_ERROR_ILLPARAM, kBpmError);
    if (!channel->seekFrames(first)) return fail(BASS_ERROR_POSITION, kBpmError);
    channel->endReached = false;
  }

  TempoDetector detector(static_cast<int>(channel->freq));
  std::vector<float> block(static_cast<size_t>(kChunkFrames) * channel->chans);
  std::vector<float> mono(kChunkFrames);
  const std::int64_t total = last - first;
  std::int64_t done = 0;
  int reported = -1;
  while (done < total) {
    const long want = static_cast<long>(std::min<std::int64_t>(kChunkFrames, total - done));
    long got;
    {
      std::lock_guard lock(channel->data);
      got = channel->produce(block.data(), want);
    }
    // A tempo from part of the song would be presented as the song's.
    if (channel->readFailed) return fail(BASS_ERROR_FILEREAD, kBpmError);
    for (long f = 0; f < got; ++f) {
      float sum = 0.0f;
      for (DWORD c = 0; c < channel->chans; ++c) sum += block[static_cast<size_t>(f) * channel->chans + c];
      mono[static_cast<size_t>(f)] = sum / static_cast<float>(channel->chans);
    }
    detector.process(mono.data(), static_cast<std::size_t>(got));
    done += got;
    const int percent = got < want ? 100 : static_cast<int>(done * 100 / total);
    if (proc && percent > reported) {
      reported = percent;
      proc(chan, static_cast<float>(percent));
      // The procedure may run the event loop, and whatever runs there may free the
      // channel or close the layer.
      if (channel->freed) return fail(BASS_ERROR_HANDLE, kBpmError);
    }
    if (got < want) break;
  }

  const bool doubleSlow = (flags & BASS_FX_BPM_MULT2) != 0;
  double bpm = detector.finish(doubleSlow ? minBpm : 1e-6, maxBpm);
  if (!(bpm > 0.0)) return fail(BASS_ERROR_UNKNOWN, kBpmError);
  channel->detectedBpm = static_cast<float>(bpm);
  {
    std::lock_guard lock(channel->data);
    channel->detectedBeats.clear();
    const double offset = static_cast<double>(first) / channel->freq;
    for (double beat : detector.beatTimes()) channel->detectedBeats.push_back(offset + beat);
  }
  setError(BASS_OK);
  return static_cast<float>(bpm);
}

// BASS_FX_BPM_TRAN_PERCENT2: the detected BPM at `val2tran` percent of the
// channel's own speed.
float BASS_FX_BPM_Translate(DWORD handle, float val2tran, DWORD trans) {
  auto channel = findChannel(handle);
  if (!channel) return kBpmError;
  if (trans != BASS_FX_BPM_TRAN_PERCENT2) return fail(BASS_ERROR_ILLPARAM, kBpmError);
  const float bpm = channel->detectedBpm;
  if (!(bpm > 0.0f)) return fail(BASS_ERROR_NOTAVAIL, kBpmError);
  setError(BASS_OK);
  return bpm * val2tran / 100.0f;
}

std::vector<double> tonalift::audio::bpmBeatTimes(DWORD handle) {
  auto channel = findChannel(handle);
  if (!channel) return {};
  std::lock_guard lock(channel->data);
  setError(BASS_OK);
  return channel->detectedBeats;
}

bool tonalift::audio::setDetectedBpm(DWORD handle, float bpm) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  if (!(bpm > 0.0f)) return fail(BASS_ERROR_ILLPARAM, false);
  if (!(channel->detectedBpm.load() > 0.0f)) return fail(BASS_ERROR_NOTAVAIL, false);
  channel->detectedBpm = bpm;
  setError(BASS_OK);
  return true;
}

// Ends the detection data of `handle`; a channel the detection owns (it was started
// with BASS_FX_FREESOURCE) is freed with it.
bool BASS_FX_BPM_Free(DWORD handle) {
  auto channel = findChannel(handle);
  if (!channel) return false;
  channel->detectedBpm = 0.0f;
  {
    std::lock_guard lock(channel->data);
    channel->detectedBeats.clear();
  }
  if (channel->bpmOwnsChannel) {
    channel.reset();
    return BASS_StreamFree(handle);
  }
  setError(BASS_OK);
  return true;
}
