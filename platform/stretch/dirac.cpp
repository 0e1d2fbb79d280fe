#include "platform/stretch/dirac.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "platform/cpu/vector_state.h"
#include "platform/stretch/stretch_options.h"

namespace {

using RubberBand::RubberBandStretcher;

constexpr double kMinFactor = 0.1;
constexpr double kMaxFactor = 10.0;
constexpr float kMinRate = 44100.0f;
constexpr float kMaxRate = 48000.0f;

// Largest single input block handed to the stretcher and to the read procedure.
// Rubber Band asks for at most its window source (4,096 frames with the standard
// window) times the pitch factor, at most 10: 40,960 frames. Reads stay far below
// the callers' 100,000-frame scratch.
constexpr long kInputBlock = 65536;

// Consecutive input blocks without any output after which processing gives up.
constexpr int kMaxBlocksWithoutOutput = 1000;

// Rubber Band reports warnings through its logger, from inside process(); the layer
// keeps them off the audio thread's path entirely.
struct SilentLogger : RubberBandStretcher::Logger {
  void log(const char*) override {}
  void log(const char*, double) override {}
  void log(const char*, double, double) override {}
};

double clampFactor(double value) { return std::clamp(value, kMinFactor, kMaxFactor); }

// Rubber Band's finer engine takes a pitch factor this close to 1.0 as 1.0 and then,
// on an instance that was resampling, stops resampling once its buffers have drained,
// with a glitch a quarter of a second after the change. An instance whose pitch
// changes while it runs is kept just outside (0.02 cent), where it resamples on.
constexpr double kLiveUnityMargin = 1e-5;

}  // namespace

struct DiracInstance {
  std::unique_ptr<RubberBandStretcher> stretcher;
  int options = 0;            // the stretcher's options, pitch method aside
  DiracReadProc read = nullptr;
  void* user = nullptr;
  std::vector<float> input;   // kInputBlock frames: what the read procedure fills
  long startSkip = 0;         // output frames still to drop for the start delay
  bool started = false;       // DiracProcess has run since creation or the last reset
  bool offline = false;       // studies its input before processing it
  bool studied = false;       // offline: DiracStudy has run since creation or the last reset
  long toFeed = 0;            // offline: studied input frames not yet processed
  bool livePitch = false;     // kDiracPropertyLivePitch: resampling after the stretch
  bool avx = tonalift::CpuHasAvx();     // the upper vector state can be cleared

  float rate = 44100.0f;

  // A new stretcher with the options and the pitch method, at factors 1.0, primed.
  // Allocates: runs on the caller's (UI) thread.
  void build() {
    const int pitchMethod =
        livePitch ? RubberBandStretcher::OptionPitchHighConsistency : RubberBandStretcher::OptionPitchHighSpeed;
    stretcher = std::make_unique<RubberBandStretcher>(size_t(std::lrint(rate)), 1, std::make_shared<SilentLogger>(),
                                                      options | pitchMethod, 1.0, 1.0);
    // Sizes the stretcher's own ring buffers for the largest block once, here.
    stretcher->setMaxProcessSize(kInputBlock);
    prime();
  }

  // The lead-in the stretcher asks for before the first input frame to be heard, and
  // the start delay of its output. Runs on the caller's (UI) thread.
  void leadIn(long* pad, long* delay) const {
    *pad = long(stretcher->getPreferredStartPad());
    *delay = long(stretcher->getStartDelay());
#if RUBBERBAND_API_MAJOR_VERSION == 2 && RUBBERBAND_API_MINOR_VERSION <= 7
    // Rubber Band 3.1 reports both for resampling after the stretch, but with the
    // HighSpeed pitch method it resamples first when shifting up: the lead-in must
    // then be the pitch factor longer and the delay is not shortened by it.
    const double pitch = stretcher->getPitchScale();
    if (pitch > 1.0 && !livePitch) {
      *pad = long(std::ceil(double(*pad) * pitch));
      *delay = std::lrint(double(*delay) * pitch);
    }
#endif
  }

  // Empties the stretcher and feeds it its lead-in: silence, then the last `fromSource`
  // frames of it read through the read procedure. The first output frame kept (after
  // dropping the start delay) lines up with the first frame read after the lead-in:
  // output is delayed no more than the stretch itself needs. Runs on the caller's (UI)
  // thread.
  void prime(long fromSource = 0) {
    tonalift::ClearUpperVectorState(avx);
    stretcher->reset();
    started = false;
    if (offline) {  // the library pads and aligns offline output itself
      studied = false;
      startSkip = toFeed = 0;
      return;
    }
    long pad = 0, delay = 0;
    leadIn(&pad, &delay);
    fromSource = std::clamp(fromSource, 0L, pad);
    std::fill(input.begin(), input.end(), 0.0f);
    const float* channel = input.data();
    for (long silent = pad - fromSource; silent > 0;) {
      const long n = std::min(silent, kInputBlock);
      stretcher->process(&channel, size_t(n), false);
      silent -= n;
    }
    while (fromSource > 0) {
      const long n = std::min(fromSource, kInputBlock);
      readInput(n);
      stretcher->process(&channel, size_t(n), false);
      fromSource -= n;
    }
    startSkip = delay;
  }

  // Reads `frames` input frames through the read procedure into `input`; frames it
  // does not deliver are silence. Runs on the audio thread (or the caller's, ahead).
  void readInput(long frames) {
    float* channel = input.data();
    long got = read(&channel, frames, user);
    tonalift::ClearUpperVectorState(avx);  // the read procedure is the caller's code
    got = std::clamp(got, 0L, frames);
    std::fill(input.begin() + got, input.begin() + frames, 0.0f);
  }

  // Hands the stretcher the next input block it asks for. Runs on the audio thread
  // (or the caller's, ahead).
  void feed() {
    long wanted = long(stretcher->getSamplesRequired());
    if (wanted <= 0) wanted = 256;
    wanted = std::min(wanted, kInputBlock);
    if (offline) wanted = std::min(wanted, toFeed);
    readInput(wanted);
    const float* in = input.data();
    if (offline) toFeed -= wanted;
    stretcher->process(&in, size_t(wanted), offline && toFeed == 0);
  }

  // Drops up to `room` frames of the start delay into `scratch`, of what is available.
  // Returns the frames dropped. Runs on the audio thread (or the caller's, ahead).
  long dropStartDelay(float* scratch, long room) {
    const long n = std::min({long(stretcher->available()), room, startSkip});
    const long dropped = long(stretcher->retrieve(&scratch, size_t(n)));
    startSkip -= dropped;
    return dropped;
  }
};

namespace {

DiracInstance* create(long lambda, long quality, long channels, float sampleRate, DiracReadProc read, void* user,
                      bool offline) {
  const auto options = tonalift::stretch::optionsFor(lambda, quality, offline);
  if (!options || channels != 1 || read == nullptr) return nullptr;
  if (!(sampleRate >= kMinRate && sampleRate <= kMaxRate)) return nullptr;
  try {
    auto instance = std::make_unique<DiracInstance>();
    instance->offline = offline;
    instance->read = read;
    instance->user = user;
    instance->input.assign(kInputBlock, 0.0f);
    instance->options = *options;
    instance->rate = sampleRate;
    instance->build();
    return instance.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

DiracInstance* DiracCreate(long lambda, long quality, long channels, float sampleRate, DiracReadProc read,
                           void* user) {
  return create(lambda, quality, channels, sampleRate, read, user, false);
}

DiracInstance* DiracCreateOffline(long lambda, long quality, long channels, float sampleRate, DiracReadProc read,
                                  void* user) {
  return create(lambda, quality, channels, sampleRate, read, user, true);
}

// Runs on the caller's thread. The library's study pass takes any block size; the
// input block is reused for it.
long DiracStudy(DiracInstance* instance, long leadInFrames, long frames) {
  if (instance == nullptr) return kDiracErrorNotInited;
  if (!instance->offline || instance->studied || leadInFrames < 0 || frames <= 0) return kDiracErrorParamErr;
  RubberBandStretcher& s = *instance->stretcher;
  const long total = leadInFrames + frames;
  s.setExpectedInputDuration(size_t(total));
  const float* channel = instance->input.data();
  for (long left = total; left > 0;) {
    const long n = std::min(left, kInputBlock);
    instance->readInput(n);
    left -= n;
    s.study(&channel, size_t(n), left == 0);
  }
  instance->studied = true;
  instance->toFeed = total;
  instance->startSkip = std::lrint(double(leadInFrames) * s.getTimeRatio());
  return kDiracErrorNoErr;
}

// Runs on the UI thread while the instance is out of DiracProcess (playback paused),
// or on the thread that calls DiracProcess, between two calls: Rubber Band has no lock
// between its ratio setters and process(), and its real-time mode takes new ratios
// between two process() calls.
long DiracSetProperty(long selector, double value, DiracInstance* instance) {
  if (instance == nullptr) return kDiracErrorNotInited;
  if (std::isnan(value) || instance->studied) return kDiracErrorParamErr;
  const double factor = clampFactor(value);
  RubberBandStretcher& s = *instance->stretcher;
  switch (selector) {
    case kDiracPropertyPitchFactor:
      s.setPitchScale(instance->livePitch && std::fabs(factor - 1.0) < kLiveUnityMargin ? 1.0 + kLiveUnityMargin
                                                                                         : factor);
      break;
    case kDiracPropertyTimeFactor:
      s.setTimeRatio(factor);
      break;
    case kDiracPropertyLivePitch:
      // Rubber Band fixes the pitch method of its finer engine at construction.
      if ((value != 0.0) == instance->livePitch) break;
      if (instance->started || instance->offline) return kDiracErrorFeatureNotSupported;
      instance->livePitch = value != 0.0;
      try {
        instance->build();
      } catch (const std::bad_alloc&) {
        return kDiracErrorMemErr;
      }
      return kDiracErrorNoErr;
    case kDiracPropertyFormantFactor:
      if (factor == 1.0) {
        // Formants that move with the pitch: the instance's own default, so that a
        // running instance can be given it back.
        s.setFormantOption(RubberBandStretcher::OptionFormantShifted);
        s.setFormantScale(0.0);
        break;
      }
      // Rubber Band's formant scale is relative to the shifted pitch, as this factor is.
      s.setFormantOption(RubberBandStretcher::OptionFormantPreserved);
      s.setFormantScale(factor);
      break;
    default:
      return kDiracErrorParamErr;
  }
  // Before the first output the lead-in and start delay depend on the factors:
  // prime again so that output stays aligned with the input.
  if (!instance->started) instance->prime();
  return kDiracErrorNoErr;
}

// Runs on the audio thread: no allocation, no locks, no logging.
long DiracProcess(float** channels, long frames, DiracInstance* instance) {
  if (instance == nullptr) return kDiracErrorNotInited;
  if (channels == nullptr || channels[0] == nullptr || frames < 0) return kDiracErrorParamErr;
  tonalift::ClearUpperVectorState(instance->avx);
  float* out = channels[0];
  std::fill(out, out + frames, 0.0f);
  if (instance->offline && !instance->studied) return kDiracErrorNotInited;
  instance->started = true;
  RubberBandStretcher& s = *instance->stretcher;
  long delivered = 0;
  int blocksWithoutOutput = 0;
  while (delivered < frames) {
    const long available = s.available();
    if (available < 0) break;  // offline: all of the studied input is out; silence follows
    if (available > 0) {
      float* target = out + delivered;
      const long room = frames - delivered;
      if (instance->startSkip > 0) {
        // The caller's buffer past `delivered` is free: use it to drop the start delay.
        std::fill(target, target + instance->dropStartDelay(target, room), 0.0f);
      } else {
        delivered += long(s.retrieve(&target, size_t(std::min(available, room))));
      }
      blocksWithoutOutput = 0;
      continue;
    }
    if (++blocksWithoutOutput > kMaxBlocksWithoutOutput) return kDiracErrorUnknownErr;
    instance->feed();
  }
  return frames;
}

// Runs on the caller's (UI) thread while the instance is out of DiracProcess. The
// stretcher goes through the same calls as in a first DiracProcess, so the output is
// the same to the sample.
long DiracPrepare(DiracInstance* instance) {
  if (instance == nullptr) return kDiracErrorNotInited;
  if (instance->started || instance->offline) return kDiracErrorNoErr;
  tonalift::ClearUpperVectorState(instance->avx);
  instance->started = true;
  RubberBandStretcher& s = *instance->stretcher;
  int blocksWithoutOutput = 0;
  while (instance->startSkip > 0 || s.available() <= 0) {
    if (s.available() > 0) {
      // The input block is free until the next feed overwrites it.
      instance->dropStartDelay(instance->input.data(), kInputBlock);
      blocksWithoutOutput = 0;
      continue;
    }
    if (++blocksWithoutOutput > kMaxBlocksWithoutOutput) return kDiracErrorUnknownErr;
    instance->feed();
  }
  return kDiracErrorNoErr;
}

long DiracLeadInFrames(DiracInstance* instance) {
  if (instance == nullptr) return kDiracErrorNotInited;
  long pad = 0, delay = 0;
  instance->leadIn(&pad, &delay);
  return pad;
}

// Runs on the caller's (UI) thread while the instance is out of DiracProcess.
long DiracPrepareWithLeadIn(DiracInstance* instance, long leadInFrames) {
  if (instance == nullptr) return kDiracErrorNotInited;
  if (instance->offline) return kDiracErrorFeatureNotSupported;
  instance->prime(leadInFrames);
  return DiracPrepare(instance);
}

// Every reset drops everything buffered, whatever the flag: the engine always clears.
void DiracReset(bool /*clear*/, DiracInstance* instance) {
  if (instance != nullptr) instance->prime();
}

void DiracDestroy(DiracInstance* instance) { delete instance; }
