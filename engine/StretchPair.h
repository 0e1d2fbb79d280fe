// The HQ engine's pair of mono time-stretch instances: the left one fed with the left
// samples of one decode channel, the right one with the right samples of another,
// their output interleaved. One class for both uses:
//   real time  the engine's pair: its instances and output buffers are the engine's
//              DiracLeft, DiracRight, DiracOutLeft and DiracOutRight, and Process runs
//              on the playback thread inside the carrier's DSP procedure;
//   offline    the HQ preview and saving: a pair that owns its instances and buffers,
//              runs them in the library's offline mode (Open, Study) and is pulled
//              through a decode carrier of its own (Pull), inside BASS_ChannelGetData
//              on the thread that calls Pull.
// Everything but Process, Read and Pull runs on the UI thread (or the offline caller's
// thread) while Process is out.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/stretch/dirac.h"

// Room in each output buffer: the most frames one Process call hands an instance.
constexpr long kStretchOutFrames = 50000;  // 200,000 bytes

struct TStretchSettings {
  long Lambda = kDiracLambdaPreview;
  long Quality = kDiracQualityPreview;
  double PitchFactor = 1.0;    // 2^(n/12) for n semitones
  double TimeFactor = 1.0;     // output duration / input duration
  double FormantFactor = 1.0;  // 2^(-n/12)
  bool Formant = false;        // formant preservation; takes effect only when PitchFactor != 1.0
};

// The pitch and formant factors for a transposition of n semitones: 2^(n/12) and
// 2^(-n/12), computed in extended precision; exactly 1.0 for 0.
struct TTransposition {
  double PitchFactor = 1.0;
  double FormantFactor = 1.0;
};
TTransposition TranspositionFactors(float semitones);
// The settings' factors for a transposition of n semitones.
void SetTransposition(TStretchSettings& stretch, float semitones);

class TStretchPair {
 public:
  enum class OpenStatus { Ok, InstanceRefused, InstanceRaised, CarrierFailed, DspFailed };
  // A refused factor: the property's name ("kDiracPropertyPitchFactor", ...) and the code.
  using PropertyError = std::function<void(const char* name, long code)>;

  // An offline pair, owning its instances and output buffers.
  TStretchPair();
  // A pair whose instances live in `left` and `right` and whose output goes to
  // `outLeft` and `outRight` (kStretchOutFrames floats each, allocated by the caller
  // before the first Process); all four stay the caller's.
  TStretchPair(DiracInstance*& left, DiracInstance*& right, float*& outLeft, float*& outRight);
  ~TStretchPair();
  TStretchPair(const TStretchPair&) = delete;
  TStretchPair& operator=(const TStretchPair&) = delete;

  // Creates both instances on the decode channels `left` and `right` (which stay the
  // caller's and must stay open while the pair is used), the second even when the
  // first was refused. `reads` and `user` are the instances' read procedures and
  // their user value; by default the pair's own, which call Read. On failure no
  // instance is left.
  OpenStatus Create(HSTREAM left, HSTREAM right, long lambda, long quality, float sampleRate,
                    const DiracReadProc* reads = nullptr, void* user = nullptr, bool offline = false);
  bool Created() const { return *instance_[0] != nullptr && *instance_[1] != nullptr; }
  // Hands both instances, left first, formant (when asked for and the pitch factor is
  // not 1.0), pitch and time factor in that order; a refused factor is reported and
  // the rest are still set.
  void SetFactors(const TStretchSettings& settings, const PropertyError& onPropertyError);
  // Sets the right decode channel to the left one's position.
  void AlignInputs();
  // Moves one side's decode channel (0 left, 1 right) to `seconds`, drops what its
  // instance had buffered and primes it again from there.
  void Reposition(int side, double seconds);
  // Primes both instances where their decode channels stand: each reads the song
  // before that point as its lead-in (its output dropped), so that it starts inside
  // the song as cleanly as it plays on, not on a hard edge; and works through its
  // start delay, so that its first Process costs no more than any other.
  void Prepare();
  void Destroy();

  // Prepare for one side.
  void PrepareSide(int side);
  // One side (0 left, 1 right) of the side's decode channel, silence past its end,
  // always the full count. For the read procedures: runs inside DiracProcess.
  long Read(int side, float* out, long frames);
  // Fills `frames` interleaved stereo frames with the instances' output, in pieces of
  // at most kStretchOutFrames, both instances on every piece (each side reads through
  // a scratch buffer of its own). Returns 0; or, when an instance fails, its code with
  // `failedSide` (0 left, 1 right; the left first when both fail), and the block is
  // silent from the failed piece on. Runs on the thread that pulls the pair (and, for
  // an offline pair on two threads, on its right side's thread); allocates nothing.
  long Process(float* block, long frames, int& failedSide);

  // Offline: Create with the settings' lambda and quality in the library's offline
  // mode, SetFactors, and the decode carrier that Pull reads. With `threads` of 2 or
  // more the right instance works on a thread of its own while the left one works on
  // the caller's (the two share nothing but the block they fill). On failure
  // everything made is released again.
  OpenStatus Open(HSTREAM left, HSTREAM right, float sampleRate, const TStretchSettings& settings,
                  const PropertyError& onPropertyError, int threads = 1);
  // Offline, after Open and before the first Pull: each instance studies leadInFrames +
  // frames of its side, read from `left` and `right`, the caller's own decode channels
  // standing where the pair's stand (these are not moved: a resampled song cannot
  // seek). The output then begins `leadInFrames` into the pair's channels and ends,
  // in silence, after `frames`. Returns 0, or the first refusal's code.
  long Study(HSTREAM left, HSTREAM right, long leadInFrames, std::int64_t frames);
  // Pulls `bytes` (a multiple of 8) of interleaved stereo float output. Returns the bytes
  // delivered, or DWORD(-1) when the carrier fails. The read procedures give the
  // instances silence once a decode channel has ended, so output never runs out.
  DWORD Pull(float* block, DWORD bytes);
  // A time-stretch failure in the last Pull: 0 when none, else its code, with the side
  // that failed (1 left, 2 right). The failed block is silent from there on.
  long PullError() const { return pullError_; }
  int PullErrorSide() const { return pullErrorSide_; }
  HSTREAM Carrier() const { return carrier_; }
  // Releases the carrier and the instances (and the buffers the pair owns).
  void Close();

 private:
  static long ReadLeft(float** channels, long frames, void* user);
  static long ReadRight(float** channels, long frames, void* user);
  // The carrier's DSP procedure. Runs inside BASS_ChannelGetData on the carrier.
  static void Dsp(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
  // The right instance's thread of an offline pair on two threads.
  class TSideThread;

  const bool owned_;
  DiracInstance* ownedInstance_[2] = {nullptr, nullptr};
  float* ownedOut_[2] = {nullptr, nullptr};
  DiracInstance** instance_[2];
  float** out_[2];
  std::vector<float> ownedBuffers_;
  std::vector<float> scratch_;
  HSTREAM decode_[2] = {0, 0};
  QByteArray carrierImage_;
  HSTREAM carrier_ = 0;
  long pullError_ = 0;
  int pullErrorSide_ = 0;
  std::unique_ptr<TSideThread> sideThread_;
};
