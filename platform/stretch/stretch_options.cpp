#include "platform/stretch/stretch_options.h"

#include <rubberband/RubberBandStretcher.h>

#include "platform/stretch/dirac.h"

namespace tonalift::stretch {

// Every lambda and quality runs Rubber Band's R3 ("finer") engine, in real-time mode for
// playback and in offline mode for renders, one channel, no extra threads, with the
// standard (multi-resolution) window and the HighSpeed pitch method. Formants are handled per instance by the formant factor
// (OptionFormantPreserved plus setFormantScale), not by the mapping.
//
//   lambda            quality            engine  window    transients phase  pitch      formant
//   200 Preview       300 Preview        R3      standard  (R2 only)  (R2)   HighSpeed  by factor
//   201 .. 205        301 Good           R3      standard  (R2 only)  (R2)   HighSpeed  by factor
//   (any)             302 Better         R3      standard  (R2 only)  (R2)   HighSpeed  by factor
//   (any)             303 Best           R3      standard  (R2 only)  (R2)   HighSpeed  by factor
//
// Why one setting for all: measured in real-time mode at 44.1 kHz (440 Hz sine shifted
// by -12, -3, +2, +3, +12 semitones; A3 minor triad shifted by -12; clicks; CPU for
// +2 semitones at time factor 1/1.05, two instances):
//   R3 standard, HighSpeed       exact (< 0.2 cent in every 100 ms window, triad too),
//                                clicks spread 1-2 ms, 0.11-0.12 CPU s per s stereo.
//   R3 standard, HighQuality     sine exact; -12 triad drifts up to 60 cents.
//   R3 standard, HighConsistency exact, same cost, but up-shifts resample after the
//                                stretch and lose 13-19 dB of signal-to-residual on a triad.
//   R3 short window              sine exact, 0.05 CPU s per s, but an A3 triad drifts up to
//                                30 cents at -12 and 18 cents at +2, and clicks spread 4-5 ms.
//   R2 (any pitch option)        off tune: 100 ms stretches 20-100 cents off about once a
//                                second, steady sines up to 47 cents off.
// Rubber Band's transient, detector, phase and smoothing options act on R2 only, and
// R3 ignores the long window, so no R3 option trades time against frequency resolution
// for the better; the lambda values are accepted and all take the best setting.
std::optional<int> optionsFor(long lambda, long quality, bool offline) {
  if (lambda < kDiracLambdaPreview || lambda > kDiracLambda5) return std::nullopt;
  if (quality < kDiracQualityPreview || quality > kDiracQualityBest) return std::nullopt;
  using RB = RubberBand::RubberBandStretcher;
  return (offline ? RB::OptionProcessOffline : RB::OptionProcessRealTime) | RB::OptionEngineFiner |
         RB::OptionThreadingNever | RB::OptionWindowStandard | RB::OptionPitchHighSpeed | RB::OptionFormantShifted;
}

}  // namespace tonalift::stretch
