#include "platform/audio/analysis/tempo_detector.h"

#include <dsp/onsets/DetectionFunction.h>
#include <dsp/rateconversion/Decimator.h>
#include <dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/analysis/beat_grid.h"
#include "platform/audio/analysis/beat_level.h"
#include "platform/audio/analysis/frame_feeder.h"
#include "platform/cpu/vector_state.h"

namespace {

// The tracker is tuned for an onset function with an 11.61 ms step (512 samples at
// 44100 Hz); other rates keep about the step's duration, rounded to a multiple of 16
// samples so that the FFT of two steps factors into small primes and stays fast
// (557 samples at 48000 Hz is prime; 560 is not).
constexpr double kStepSeconds = 0.01161;
constexpr long kStepMultiple = 16;

unsigned int StepFor(int sampleRate) {
  const long multiples = std::lrint(sampleRate * kStepSeconds / kStepMultiple);
  return static_cast<unsigned int>(std::max(1L, multiples) * kStepMultiple);
}
// The first two values of the detection function hold start-up transients.
constexpr std::size_t kSkippedValues = 2;
// A tempo needs at least this many evenly spaced beats in a row.
constexpr int kMinSteadyBeats = 8;
// Onsets on the beats must stand out this much from those between them. On the
// evaluation set of bench/analysis songs measure 1.6 and more at the tracker's beats or
// at a 3:2 or 4:3 grid of them (a pushed-kick groove at 186 BPM tracked at 124: 1.41
// there, 1.99 at its beat); noise, sweeps, tones, held chords and tremolo 1.3 at most.
constexpr double kMinBeatContrast = 1.45;
// No song's beat is slower than this, whatever range is asked for.
constexpr double kSlowestBeat = 40.0;
// A tempo this share beyond an edge of the range counts as inside it: a song written at
// the edge (60 or 200 BPM) must not be doubled or halved by its measurement's last
// decimals (the WAV and the MP3 copy of a 60 BPM ballad measured 60.0006 and 59.9997).
// It still shows as the edge at 60 and 200 BPM.
constexpr double kRangeEdgeShare = 0.0025;

DFConfig OnsetConfig(unsigned int step) {
  DFConfig config{};
  config.stepSize = step;
  config.frameLength = step * 2;
  config.DFType = DF_COMPLEXSD;
  config.dbRise = 3.0;
  config.adaptiveWhitening = false;
  config.whiteningRelaxCoeff = -1.0;
  config.whiteningFloor = -1.0;
  return config;
}

// Songs at 32 kHz and more are analysed at half their rate: the onsets that carry the
// beat lie well below a quarter of the rate, and the onset function, the costliest
// part of the detection, then takes half the work.
constexpr int kHalvedFrom = 32000;
constexpr unsigned int kHalvingBlock = 1024;

// The drums' registers, in Hz from the lower edge up to the upper: the kick drum, the
// snare's body and its attack.
constexpr double kKickHz[] = {40.0, 140.0};
constexpr double kSnareBodyHz[] = {140.0, 300.0};
constexpr double kSnareSnapHz[] = {300.0, 3000.0};
// The compression of magnitudes before their rise is taken (so that a quiet drum
// counts beside a loud one).
constexpr double kMagnitudeCompression = 100.0;

int AnalysisRate(int sampleRate) { return sampleRate >= kHalvedFrom ? sampleRate / 2 : sampleRate; }

// The onset function of one register: the rise of a frame's log-compressed magnitudes
// from the frame before, summed over the FFT bins whose frequency lies in the register.
class RegisterRise {
 public:
  RegisterRise(const double (&hz)[2], int rate, unsigned int frameLength)
      : first_(Bin(hz[0], rate, frameLength)), levels_(Bin(hz[1], rate, frameLength) - first_, 0.0) {}

  double next(const double* magnitudes) {
    double rise = 0.0;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
      const double level = std::log1p(kMagnitudeCompression * magnitudes[first_ + i]);
      rise += std::max(0.0, level - levels_[i]);
      levels_[i] = level;
    }
    return rise;
  }

 private:
  // The first bin at or above `hz` (never the DC bin nor beyond the last one).
  static std::size_t Bin(double hz, int rate, unsigned int frameLength) {
    const double bins = std::ceil(hz * frameLength / rate);
    return static_cast<std::size_t>(std::clamp(bins, 1.0, frameLength / 2.0 + 1.0));
  }

  std::size_t first_;
  std::vector<double> levels_;  // the last frame's compressed magnitudes
};

}  // namespace

struct TempoDetector::Impl {
  explicit Impl(int sampleRate)
      : rate(AnalysisRate(sampleRate)),
        halve(rate != sampleRate),
        step(StepFor(rate)),
        onsets(OnsetConfig(step)),
        halver(kHalvingBlock, 2),
        input(kHalvingBlock, kHalvingBlock),
        halved(kHalvingBlock / 2),
        feeder(step * 2, step),
        kick(kKickHz, rate, step * 2),
        snareBody(kSnareBodyHz, rate, step * 2),
        snareSnap(kSnareSnapHz, rate, step * 2) {}

  // A block of the input at its own rate, halved.
  void addBlock(const double* block) {
    halver.process(block, halved.data());
    feeder.push(halved.data(), halved.size(), [this](const double* frame) { addFrame(frame); });
  }
  // The onset function's value and the drums' registers', from the magnitudes the
  // onset function took.
  void addFrame(const double* frame) {
    values.push_back(onsets.processTimeDomain(frame));
    const double* magnitudes = onsets.getSpectrumMagnitude();
    drums.kick.push_back(kick.next(magnitudes));
    drums.snareBody.push_back(snareBody.next(magnitudes));
    drums.snareSnap.push_back(snareSnap.next(magnitudes));
  }

  int rate;  // of the analysis
  bool halve;
  unsigned int step;
  DetectionFunction onsets;
  Decimator halver;
  FrameFeeder input;
  std::vector<double> halved;
  FrameFeeder feeder;
  std::vector<double> values;
  std::vector<double> beatTimes;
  RegisterRise kick;
  RegisterRise snareBody;
  RegisterRise snareSnap;
  DrumOnsets drums;
};

TempoDetector::TempoDetector(int sampleRate) : impl_(std::make_unique<Impl>(sampleRate)) {}

TempoDetector::~TempoDetector() = default;

void TempoDetector::process(const float* mono, std::size_t frames) {
  static const bool avx = tonalift::CpuHasAvx();
  tonalift::ClearUpperVectorState(avx);  // the caller may be Qt code
  if (impl_->halve) {
    impl_->input.push(mono, frames, [this](const double* block) { impl_->addBlock(block); });
  } else {
    impl_->feeder.push(mono, frames, [this](const double* frame) { impl_->addFrame(frame); });
  }
}

double TempoDetector::finish(double minBpm, double maxBpm) {
  impl_->input.flush([this](const double* block) { impl_->addBlock(block); });
  impl_->feeder.flush([this](const double* frame) { impl_->addFrame(frame); });
  impl_->beatTimes.clear();
  if (impl_->values.size() <= kSkippedValues + 2 * kMinSteadyBeats) return -1.0;
  const auto skipped = [](const std::vector<double>& values) {
    return std::vector<double>(values.begin() + kSkippedValues, values.end());
  };
  std::vector<double> df = skipped(impl_->values);
  const DrumOnsets drums{skipped(impl_->drums.kick), skipped(impl_->drums.snareBody), skipped(impl_->drums.snareSnap)};

  TempoTrackV2 tracker(static_cast<float>(impl_->rate), impl_->step);
  std::vector<double> beatPeriod(df.size());
  std::vector<double> tempi;
  tracker.calculateBeatPeriod(df, beatPeriod, tempi);
  std::vector<double> beats;
  tracker.calculateBeats(df, beatPeriod, beats);

  // The metrical level is chosen within the range (never slower than kSlowestBeat),
  // then anything outside it is folded in.
  const double stepSeconds = static_cast<double>(impl_->step) / impl_->rate;
  const double lowest = std::max(minBpm, kSlowestBeat) * (1.0 - kRangeEdgeShare);
  const double highest = maxBpm * (1.0 + kRangeEdgeShare);
  const double fastest = 60.0 / highest / stepSeconds;
  const double slowest = 60.0 / lowest / stepSeconds;
  beats = BeatsThatStandOut(df, beats, LongestSteadyRun(beats, kMinSteadyBeats).period, kMinBeatContrast, fastest,
                            slowest);
  if (beats.empty()) return -1.0;
  for (double& beat : beats) beat *= stepSeconds;
  const SteadyRun run = LongestSteadyRun(beats, kMinSteadyBeats);
  if (!(run.period > 0.0)) return -1.0;
  const double period = ChooseBeatPeriod(df, drums, run.period / stepSeconds, run.first / stepSeconds,
                                         run.last / stepSeconds, fastest, slowest);
  // The beats handed out are those of the tempo chosen. A beat frame indexes the onset
  // function less its skipped values; an onset shows in the value whose frame starts at it.
  std::vector<double> trackedFrames;
  for (double beat : beats) trackedFrames.push_back(beat / stepSeconds);
  for (double frame : BeatsAtPeriod(trackedFrames, run.period / stepSeconds, period, df))
    impl_->beatTimes.push_back((frame + kSkippedValues) * stepSeconds);
  return FoldTempo(60.0 / (period * stepSeconds), minBpm * (1.0 - kRangeEdgeShare), highest);
}

const std::vector<double>& TempoDetector::beatTimes() const { return impl_->beatTimes; }
