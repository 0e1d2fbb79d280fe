#include "platform/audio/analysis/key_detector.h"

#include <dsp/chromagram/Chromagram.h>
#include <dsp/keydetection/GetKeyMode.h>
#include <dsp/rateconversion/Decimator.h>
#include <dsp/rateconversion/Resampler.h>
#include <maths/MathUtilities.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/analysis/frame_feeder.h"
#include "platform/audio/analysis/peak_tuning.h"
#include "platform/cpu/vector_state.h"

namespace {

constexpr float kTuningHz = 440.0f;
// The chroma's top octave reaches C7 (2093 Hz) on a stream the analyser decimates by
// eight: a song at a lower rate would fold that octave onto other pitch classes, so it
// is resampled to this rate first.
constexpr int kLowestAnalysisRate = 44100;
// Its filter: the chroma sums energy per pitch class, so a short one does; the
// library's default (100 dB) made the analysis of a 22,050 Hz song twice as slow.
constexpr double kUpsamplerSnrDb = 50.0;
constexpr double kUpsamplerBandwidth = 0.9;
constexpr int kBinsPerSemitone = 3;
constexpr int kBins = 12 * kBinsPerSemitone;
using Chroma = std::array<double, kBins>;
// Chroma frames overlap by three quarters.
constexpr int kOverlap = 4;
// The analyser's averaging and median settings; its own key decision is not used.
constexpr double kAveragedFrames = 1.0;
constexpr double kNoMedian = 1.0;
// Frames quieter than this (RMS, about -70 dBFS) carry no key; every other frame
// counts alike, however loud.
constexpr double kSilentRms = 3e-4;

// The bass register (C1 to C3) has a chromagram of its own on the stream decimated
// once more; its pitch classes, mostly the chords' roots, weigh this much against
// those of the register above.
constexpr double kBassLowHz = 32.70;
constexpr double kBassHighHz = 130.81;
constexpr double kBassWeight = 0.5;
// The chromagram's threshold for its constant-Q kernel, as the analyser sets it.
constexpr double kConstantQThreshold = 0.0054;

// Key profiles fitted to popular music (Sha'ath's study of key estimation in
// recordings), from the tonic up by semitones. On the evaluation set of
// bench/analysis they name more keys right over the whole song's chroma than the
// Krumhansl-Kessler or Temperley profiles, with fewer relative-key errors.
constexpr std::array<double, 12> kMajorProfile = {7.24, 3.50, 3.58, 2.85, 5.82, 4.56,
                                                  2.45, 6.99, 3.39, 4.56, 4.07, 4.46};
constexpr std::array<double, 12> kMinorProfile = {7.00, 3.14, 4.36, 5.40, 3.67, 4.09,
                                                  3.91, 6.20, 3.63, 2.87, 5.35, 3.83};

bool IsSilent(const double* frame, std::size_t length) {
  double energy = 0.0;
  for (std::size_t i = 0; i < length; ++i) energy += frame[i] * frame[i];
  return energy < kSilentRms * kSilentRms * static_cast<double>(length);
}

double Correlation(const std::array<double, 12>& a, const std::array<double, 12>& b) {
  double meanA = 0.0, meanB = 0.0;
  for (int i = 0; i < 12; ++i) meanA += a[i], meanB += b[i];
  meanA /= 12.0;
  meanB /= 12.0;
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (int i = 0; i < 12; ++i) {
    ab += (a[i] - meanA) * (b[i] - meanB);
    aa += (a[i] - meanA) * (a[i] - meanA);
    bb += (b[i] - meanB) * (b[i] - meanB);
  }
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Twelve pitch classes from C out of a 36-bin chroma, tuning-aware: the song's tuning
// is the bin of the three per semitone that holds the most energy over the song, and
// each pitch class gathers the three bins centred on it.
std::array<double, 12> PitchClasses(const Chroma& chroma) {
  std::array<double, kBinsPerSemitone> byOffset{};
  for (int k = 0; k < kBins; ++k) byOffset[k % kBinsPerSemitone] += chroma[k];
  const int centre = static_cast<int>(std::max_element(byOffset.begin(), byOffset.end()) - byOffset.begin());
  std::array<double, 12> classes{};
  for (int k = 0; k < kBins; ++k) {
    const int fromCentre = ((k - centre + 1) % kBins + kBins) % kBins;  // 0..2 around the centre bin
    classes[static_cast<std::size_t>(fromCentre / kBinsPerSemitone)] += chroma[k];
  }
  return classes;
}

// The chroma frames of one register summed over the song, each frame normalised to a
// sum of one so that every frame with sound counts alike, however loud.
struct ChromaSum {
  Chroma sum{};
  long frames = 0;

  void add(const Chroma& frame) {
    double total = 0.0;
    for (double v : frame) total += v;
    if (!(total > 0.0)) return;
    for (int k = 0; k < kBins; ++k) sum[k] += frame[k] / total;
    ++frames;
  }
  // The mean frame, as shares of one; all zeros when no frame was added.
  double share(int bin) const { return frames > 0 ? sum[bin] / static_cast<double>(frames) : 0.0; }
};

// The analyser's chromagram on a stream decimated once, with the analyser's factor.
// Its own process() decimates every frame anew, which with frames overlapping by
// three quarters filters each sample four times.
class KeyChroma : public GetKeyMode {
 public:
  using GetKeyMode::GetKeyMode;

  unsigned int decimation() const { return m_DecimationFactor; }
  unsigned int frameSize() const { return m_ChromaFrameSize; }
  double lowHz() const { return m_ChromaConfig.min; }
  double highHz() const { return m_ChromaConfig.max; }

  // 36 bins from C, the middle bin of each semitone's three on its pitch in tune.
  Chroma process(const double* decimatedFrame) {
    double* bins = m_Chroma->process(decimatedFrame);
    MathUtilities::circShift(bins, kBins, 1);
    Chroma chroma;
    std::copy(bins, bins + kBins, chroma.begin());
    return chroma;
  }
};

}  // namespace

struct KeyDetector::Impl {
  explicit Impl(int sampleRate)
      : chroma(sampleRate, kTuningHz, kAveragedFrames, kNoMedian),
        hop(chroma.frameSize() / kOverlap),
        decimator(hop * chroma.decimation(), chroma.decimation()),
        input(hop * chroma.decimation(), hop * chroma.decimation()),
        frames(chroma.frameSize(), hop),
        decimated(hop),
        bassChroma(BassConfig(sampleRate / chroma.decimation() / chroma.decimation())),
        bassDecimator(hop, chroma.decimation()),
        bassFrames(bassChroma.getFrameSize(), bassChroma.getFrameSize() / kOverlap),
        bassDecimated(hop / chroma.decimation()),
        tuning(static_cast<double>(sampleRate) / chroma.decimation(), chroma.frameSize(), chroma.lowHz(),
               chroma.highHz()) {}

  static ChromaConfig BassConfig(int rate) {
    return ChromaConfig{static_cast<unsigned int>(rate), kBassLowHz, kBassHighHz, kBins, kConstantQThreshold,
                        MathUtilities::NormaliseNone};
  }

  // A block of the input, decimated, on to the chroma frames and, decimated again, to
  // the bass chroma frames.
  void addBlock(const double* block) {
    decimator.process(block, decimated.data());
    frames.push(decimated.data(), decimated.size(), [this](const double* frame) { addFrame(frame); });
    bassDecimator.process(decimated.data(), bassDecimated.data());
    bassFrames.push(bassDecimated.data(), bassDecimated.size(), [this](const double* frame) { addBassFrame(frame); });
  }

  void addBassFrame(const double* frame) {
    if (IsSilent(frame, bassChroma.getFrameSize())) return;
    const double* bins = bassChroma.process(frame);
    Chroma c;
    std::copy(bins, bins + kBins, c.begin());
    std::rotate(c.begin(), c.end() - 1, c.end());  // as the register above: semitone centres in the middle
    bass.add(c);
  }

  // Adds one chroma frame to the song's, and every kOverlap-th frame's
  // peaks to the tuning (frames that do not overlap cover the song as well at a
  // quarter of the cost); silent frames are skipped.
  void addFrame(const double* frame) {
    if (IsSilent(frame, chroma.frameSize())) return;
    if (song.frames % kOverlap == 0) tuning.add(frame);
    song.add(chroma.process(frame));
  }

  KeyChroma chroma;
  unsigned int hop;  // of the chroma frames, in decimated samples
  Decimator decimator;
  FrameFeeder input;
  FrameFeeder frames;
  std::vector<double> decimated;
  ChromaSum song;
  Chromagram bassChroma;
  Decimator bassDecimator;
  FrameFeeder bassFrames;
  std::vector<double> bassDecimated;
  ChromaSum bass;
  PeakTuning tuning;
  // Songs below the lowest analysis rate: the input resampled to it.
  std::unique_ptr<Resampler> upsampler;
  int sourceRate = kLowestAnalysisRate;
  std::vector<double> lowRate;
  std::vector<double> upsampled;
};

KeyDetector::KeyDetector(int sampleRate) : impl_(std::make_unique<Impl>(std::max(sampleRate, kLowestAnalysisRate))) {
  if (sampleRate >= kLowestAnalysisRate) return;
  impl_->upsampler = std::make_unique<Resampler>(sampleRate, kLowestAnalysisRate, kUpsamplerSnrDb, kUpsamplerBandwidth);
  impl_->sourceRate = sampleRate;
}

KeyDetector::~KeyDetector() = default;

void KeyDetector::process(const float* mono, std::size_t frames) {
  static const bool avx = tonalift::CpuHasAvx();
  tonalift::ClearUpperVectorState(avx);  // the caller may be Qt code
  const auto addBlock = [this](const double* block) { impl_->addBlock(block); };
  if (!impl_->upsampler) {
    impl_->input.push(mono, frames, addBlock);
    return;
  }
  impl_->lowRate.assign(mono, mono + frames);
  impl_->upsampled.resize(frames * kLowestAnalysisRate / static_cast<std::size_t>(impl_->sourceRate) + 1);
  const int made = impl_->upsampler->process(impl_->lowRate.data(), impl_->upsampled.data(), static_cast<int>(frames));
  impl_->input.push(impl_->upsampled.data(), static_cast<std::size_t>(made), addBlock);
}

KeyEstimate KeyDetector::finish() {
  impl_->input.flush([this](const double* block) { impl_->addBlock(block); });
  impl_->frames.flush([this](const double* frame) { impl_->addFrame(frame); });
  impl_->bassFrames.flush([this](const double* frame) { impl_->addBassFrame(frame); });
  if (impl_->song.frames == 0) return {};
  Chroma mix{};
  for (int k = 0; k < kBins; ++k) mix[k] = impl_->song.share(k) + kBassWeight * impl_->bass.share(k);
  const std::array<double, 12> classes = PitchClasses(mix);
  std::array<double, 24> correlations{};
  for (int tonic = 0; tonic < 12; ++tonic) {
    std::array<double, 12> major, minor;
    for (int k = 0; k < 12; ++k) {
      major[static_cast<std::size_t>(k)] = kMajorProfile[static_cast<std::size_t>((k - tonic + 12) % 12)];
      minor[static_cast<std::size_t>(k)] = kMinorProfile[static_cast<std::size_t>((k - tonic + 12) % 12)];
    }
    correlations[static_cast<std::size_t>(tonic)] = Correlation(classes, major);
    correlations[static_cast<std::size_t>(12 + tonic)] = Correlation(classes, minor);
  }
  std::array<double, 24> sorted = correlations;
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  const int best = static_cast<int>(std::max_element(correlations.begin(), correlations.end()) - correlations.begin());
  return {MusicalKey{best % 12, best >= 12}, sorted[0] - sorted[1], impl_->tuning.cents()};
}
