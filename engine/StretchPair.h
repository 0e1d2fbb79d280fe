// The HQ engine's graph for offline work: two mono time-stretch instances, the left one
// fed with the left samples of one decode channel and the right one with the right
// samples of another, pulled through a decode carrier whose DSP procedure overwrites
// each block of silence with their output, interleaved. Used by the HQ preview and by
// saving; everything runs on the thread that calls Pull, inside BASS_ChannelGetData.
#pragma once

#include <QByteArray>
#include <functional>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/stretch/dirac.h"

struct TStretchSettings {
  long Lambda = kDiracLambdaPreview;
  long Quality = kDiracQualityPreview;
  double PitchFactor = 1.0;    // 2^(n/12) for n semitones
  double TimeFactor = 1.0;     // output duration / input duration
  double FormantFactor = 1.0;  // 2^(-n/12)
  bool Formant = false;        // formant preservation; takes effect only when PitchFactor != 1.0
};

class TStretchPair {
 public:
  enum class OpenStatus { Ok, InstanceRefused, InstanceRaised, CarrierFailed, DspFailed };
  // A refused factor: the property's name ("kDiracPropertyPitchFactor", ...) and the code.
  using PropertyError = std::function<void(const char* name, long code)>;

  TStretchPair() = default;
  ~TStretchPair();
  TStretchPair(const TStretchPair&) = delete;
  TStretchPair& operator=(const TStretchPair&) = delete;

  // Creates the instances with the settings' lambda and quality, hands them formant (when
  // asked for and the pitch factor is not 1.0), pitch and time factor in that order, and
  // opens the carrier. `left` and `right` stay the caller's; they must stay open until
  // Close. A refused factor is reported and the open goes on. On failure everything made
  // is released again.
  OpenStatus Open(HSTREAM left, HSTREAM right, float sampleRate, const TStretchSettings& settings,
                  const PropertyError& onPropertyError);
  // Pulls `bytes` (a multiple of 8) of interleaved stereo float output. Returns the bytes
  // delivered, or DWORD(-1) when the carrier fails. The read procedures give the
  // instances silence once a decode channel has ended, so output never runs out.
  DWORD Pull(float* block, DWORD bytes);
  // A time-stretch failure in the last Pull: 0 when none, else its code, with the side
  // that failed (1 left, 2 right). The failed block is silent from there on.
  long PullError() const { return pullError_; }
  int PullErrorSide() const { return pullErrorSide_; }
  HSTREAM Carrier() const { return carrier_; }
  void Close();

 private:
  // The read procedures: one side of the decode channel's frames, silence past its end,
  // always the full count. Run inside DiracProcess, on the thread that called Pull.
  static long ReadLeft(float** channels, long frames, void* user);
  static long ReadRight(float** channels, long frames, void* user);
  long ReadSide(int side, float* out, long frames);
  // The carrier's DSP procedure. Runs inside BASS_ChannelGetData on the carrier, on the
  // thread that called Pull.
  static void Dsp(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
  void FillBlock(float* block, DWORD length);

  HSTREAM decode_[2] = {0, 0};
  DiracInstance* instance_[2] = {nullptr, nullptr};
  std::vector<float> out_[2];
  std::vector<float> scratch_;
  QByteArray carrierImage_;
  HSTREAM carrier_ = 0;
  long pullError_ = 0;
  int pullErrorSide_ = 0;
};
