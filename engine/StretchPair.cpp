/*
 * Runs two mono time-stretch instances as one stereo stretcher. Process asks both instances for a
 * piece, each instance fetches its input through Read from its own decode channel, and the two
 * outputs are interleaved into the caller's block. The constructors decide who owns the instances
 * and buffers, and the rest reaches them through the instance_ and out_ slots either way. Offline,
 * Open must succeed before Study or Pull; Pull reads the carrier, whose DSP procedure calls
 * Process and leaves any failure for PullError. Close undoes it all and may be called repeatedly.
 */
#include "engine/StretchPair.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/StretchCalls.h"
#include "engine/WavHeader.h"

namespace {

// The largest piece read from a decode channel at once; longer requests are served in
// pieces of this size.
constexpr long kScratchFrames = 16384;

}  // namespace

TTransposition TranspositionFactors(float semitones) {
  const long double n = semitones;
  // For 12 semitones this gives 2.0 and 0.5, for -12 semitones 0.5 and 2.0; the two factors are
  // reciprocal.
  return TTransposition{double(std::pow(2.0L, n / 12.0L)), double(std::pow(2.0L, -n / 12.0L))};
}

void SetTransposition(TStretchSettings& stretch, float semitones) {
  const TTransposition factors = TranspositionFactors(semitones);
  stretch.PitchFactor = factors.PitchFactor;
  stretch.FormantFactor = factors.FormantFactor;
}

// Runs one side's DiracProcess for each piece the pair hands it, while the pulling
// thread runs the other side: one handshake per piece, nothing allocated.
class TStretchPair::TSideThread {
 public:
  explicit TSideThread(TStretchPair& pair) : pair_(pair), thread_([this] { Run(); }) {}
  // Sets quit_ under the mutex so that Run cannot miss it between testing its condition and going
  // to sleep, then waits for the thread to end.
  ~TSideThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  // Each Start must be followed by a Wait before the next Start, since there is room for just one
  // piece and one result.
  void Start(long piece) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      piece_ = piece;
      busy_ = true;
    }
    wake_.notify_one();
  }
  long Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Testing busy_ rather than relying on the signal alone covers a side that finished before
    // Wait was called.
    done_.wait(lock, [this] { return !busy_; });
    return rc_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return busy_ || quit_; });
      if (quit_) return;
      const long piece = piece_;
      // The mutex is released while the instance works, so Start and Wait never hold it for the
      // length of a DiracProcess call.
      lock.unlock();
      const long rc = GuardedDiracProcess(*pair_.out_[1], piece, *pair_.instance_[1]);
      lock.lock();
      // The result is stored before busy_ is cleared, both under the mutex, so Wait always returns
      // the code of the piece just done.
      rc_ = rc;
      busy_ = false;
      done_.notify_one();
    }
  }

  TStretchPair& pair_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  long piece_ = 0;
  long rc_ = 0;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;  // last: starts once the rest is in place
};

TStretchPair::TStretchPair()
    : owned_(true),
      instance_{&ownedInstance_[0], &ownedInstance_[1]},
      out_{&ownedOut_[0], &ownedOut_[1]} {}

TStretchPair::TStretchPair(DiracInstance*& left, DiracInstance*& right, float*& outLeft, float*& outRight)
    : owned_(false), instance_{&left, &right}, out_{&outLeft, &outRight} {}

TStretchPair::~TStretchPair() { Close(); }

void TStretchPair::Close() {
  // The side thread is joined first, because it uses the instances and buffers released below.
  sideThread_.reset();
  // The stream plays straight from carrierImage_, so it has to be freed before that memory is
  // cleared.
  if (carrier_ != 0) BASS_StreamFree(carrier_);
  carrier_ = 0;
  carrierImage_.clear();
  Destroy();
  if (owned_) {
    ownedOut_[0] = ownedOut_[1] = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<float>().swap(ownedBuffers_);
  }
  std::vector<float>().swap(scratch_);
  decode_[0] = decode_[1] = 0;
}

void TStretchPair::Destroy() {
  GuardedDiracDestroy(*instance_[0]);
  GuardedDiracDestroy(*instance_[1]);
}

TStretchPair::OpenStatus TStretchPair::Create(HSTREAM left, HSTREAM right, long lambda, long quality,
                                              float sampleRate, const DiracReadProc* reads, void* user,
                                              bool offline) {
  Destroy();
  decode_[0] = left;
  decode_[1] = right;
  // Two stereo scratch areas of 2 * kScratchFrames floats, one for each side, so that both sides
  // can read at the same time. Later calls keep the buffer until Close empties it.
  if (scratch_.empty()) scratch_.assign(4 * kScratchFrames, 0.0f);
  if (owned_ && ownedBuffers_.empty()) {
    ownedBuffers_.assign(2 * kStretchOutFrames, 0.0f);
    ownedOut_[0] = ownedBuffers_.data();
    ownedOut_[1] = ownedBuffers_.data() + kStretchOutFrames;
  }
  const DiracReadProc ownReads[2] = {&TStretchPair::ReadLeft, &TStretchPair::ReadRight};
  if (reads == nullptr) {
    reads = ownReads;
    // ReadLeft and ReadRight cast the user value back to a pair, so a `user` passed without
    // `reads` is replaced.
    user = this;
  }
  bool raised = false;
  for (int side = 0; side < 2; ++side) {
    try {
      *instance_[side] = offline ? DiracCreateOffline(lambda, quality, 1, sampleRate, reads[side], user)
                                 : DiracCreate(lambda, quality, 1, sampleRate, reads[side], user);
    } catch (...) {
      *instance_[side] = nullptr;
      raised = true;
    }
  }
  if (Created()) return OpenStatus::Ok;
  Destroy();
  // InstanceRaised is returned if either side raised, even when the other one was merely refused.
  return raised ? OpenStatus::InstanceRaised : OpenStatus::InstanceRefused;
}

void TStretchPair::SetFactors(const TStretchSettings& settings, const PropertyError& onPropertyError) {
  const auto set = [&](DiracInstance* instance, long selector, double value, const char* name) {
    const long rc = GuardedDiracSetProperty(selector, value, instance);
    // An empty onPropertyError is allowed; refusals then go unreported.
    if (rc < 0 && onPropertyError) onPropertyError(name, rc);
  };
  for (DiracInstance** slot : instance_) {
    DiracInstance* instance = *slot;
    if (settings.Formant && settings.PitchFactor != 1.0)
      set(instance, kDiracPropertyFormantFactor, settings.FormantFactor, "kDiracPropertyFormantFactor");
    set(instance, kDiracPropertyPitchFactor, settings.PitchFactor, "kDiracPropertyPitchFactor");
    set(instance, kDiracPropertyTimeFactor, settings.TimeFactor, "kDiracPropertyTimeFactor");
  }
}

void TStretchPair::AlignInputs() {
  BASS_ChannelSetPosition(decode_[1], BASS_ChannelGetPosition(decode_[0], BASS_POS_BYTE), BASS_POS_BYTE);
}

void TStretchPair::Reposition(int side, double seconds) {
  const HSTREAM decode = decode_[side];
  // The channel must move before the instance is primed, because PrepareSide takes the channel's
  // position as the point where output starts.
  BASS_ChannelSetPosition(decode, BASS_ChannelSeconds2Bytes(decode, seconds), BASS_POS_BYTE);
  DiracInstance* instance = *instance_[side];
  if (instance == nullptr) return;
  try {
    DiracReset(true, instance);
  } catch (...) {
  }
  PrepareSide(side);
}

void TStretchPair::Prepare() {
  for (int side = 0; side < 2; ++side) PrepareSide(side);
}

// The decode channel goes back by the instance's lead-in (as far as the song's start
// allows) and the instance reads it from there; its output then starts where the
// channel stood.
void TStretchPair::PrepareSide(int side) {
  DiracInstance* instance = *instance_[side];
  if (instance == nullptr) return;
  const HSTREAM decode = decode_[side];
  BASS_CHANNELINFO info{};
  const QWORD at = BASS_ChannelGetPosition(decode, BASS_POS_BYTE);
  // Without a frame size or a position the lead-in cannot be worked out, so the instance is primed
  // from where the channel stands.
  if (!BASS_ChannelGetInfo(decode, &info) || at == QWORD(-1)) {
    GuardedDiracPrepare(instance);
    return;
  }
  const QWORD frameBytes = QWORD(info.chans) * sizeof(float);
  // Limited to the frames that lie before the current position. At byte 8000 of a stereo channel
  // (8 bytes a frame) there are 1000 frames, so a lead-in of 4000 becomes 1000 and the channel
  // goes back to byte 0.
  const long leadIn = long(std::min<QWORD>(QWORD(GuardedDiracLeadInFrames(instance)), at / frameBytes));
  BASS_ChannelSetPosition(decode, at - QWORD(leadIn) * frameBytes, BASS_POS_BYTE);
  GuardedDiracPrepareWithLeadIn(instance, leadIn);
}

long TStretchPair::Read(int side, float* out, long frames) {
  // The left side uses the scratch buffer from float 0, the right side from float 32768.
  return ReadStereoSide(decode_[side], side, out, frames, scratch_.data() + 2 * side * kScratchFrames,
                        kScratchFrames);
}

long TStretchPair::ReadLeft(float** channels, long frames, void* user) {
  return static_cast<TStretchPair*>(user)->Read(0, channels[0], frames);
}

long TStretchPair::ReadRight(float** channels, long frames, void* user) {
  return static_cast<TStretchPair*>(user)->Read(1, channels[0], frames);
}

long TStretchPair::Process(float* block, long frames, int& failedSide) {
  for (long done = 0; done < frames;) {
    // 120000 frames are served as pieces of 50000, 50000 and 20000.
    const long piece = std::min(frames - done, kStretchOutFrames);
    if (sideThread_) sideThread_->Start(piece);
    // A braced list is evaluated from left to right, so the left side runs here while the side
    // thread works, and Wait follows it. Both sides are therefore finished before either code is
    // looked at, also when the left one failed.
    const long rc[2] = {GuardedDiracProcess(*out_[0], piece, *instance_[0]),
                        sideThread_ ? sideThread_->Wait() : GuardedDiracProcess(*out_[1], piece, *instance_[1])};
    for (int side = 0; side < 2; ++side) {
      if (rc[side] < 0) {
        // Pieces completed earlier stay in the block; silence begins at sample 2 * done, the start
        // of the failed piece.
        std::fill(block + 2 * done, block + 2 * frames, 0.0f);
        failedSide = side;
        return rc[side];
      }
    }
    const float* left = *out_[0];
    const float* right = *out_[1];
    float* target = block + 2 * done;
    for (long i = 0; i < piece; ++i) {
      target[2 * i] = left[i];
      target[2 * i + 1] = right[i];
    }
    done += piece;
  }
  return 0;
}

TStretchPair::OpenStatus TStretchPair::Open(HSTREAM left, HSTREAM right, float sampleRate,
                                            const TStretchSettings& settings, const PropertyError& onPropertyError,
                                            int threads) {
  Close();
  // With no read procedures given, the instances read through this pair, which must therefore stay
  // at the same address while they exist.
  const OpenStatus created = Create(left, right, settings.Lambda, settings.Quality, sampleRate, nullptr, nullptr, true);
  if (created != OpenStatus::Ok) {
    Close();
    return created;
  }
  SetFactors(settings, onPropertyError);

  // Silence in a looping decode stream: it only paces the pulls, its content is overwritten.
  carrierImage_ = BuildCarrierImage(2, 44100, 16);
  // The float flag makes the DSP procedure receive 8 bytes per stereo frame even though the image
  // is 16-bit, which is what Dsp divides by.
  carrier_ = BASS_StreamCreateFile(true, carrierImage_.constData(), 0, QWORD(carrierImage_.size()),
                                   BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_SAMPLE_LOOP);
  if (carrier_ == 0) {
    Close();
    return OpenStatus::CarrierFailed;
  }
  if (BASS_ChannelSetDSP(carrier_, &TStretchPair::Dsp, this, 10000) == 0) {
    Close();
    return OpenStatus::DspFailed;
  }
  // Started last, so the thread exists only for a pair that opened completely.
  if (threads >= 2) sideThread_ = std::make_unique<TSideThread>(*this);
  return OpenStatus::Ok;
}

long TStretchPair::Study(HSTREAM left, HSTREAM right, long leadInFrames, std::int64_t frames) {
  const HSTREAM own[2] = {decode_[0], decode_[1]};
  // Read looks up its channel in decode_, so swapping the handles makes the instances study the
  // caller's channels; the pair's own are put back afterwards.
  decode_[0] = left;
  decode_[1] = right;
  long rc = 0;
  for (int side = 0; side < 2; ++side) {
    const long sideRc = GuardedDiracStudy(*instance_[side], leadInFrames, long(frames));
    // The right side studies even when the left one was refused, and the first negative code is
    // kept.
    if (rc == 0 && sideRc < 0) rc = sideRc;
  }
  decode_[0] = own[0];
  decode_[1] = own[1];
  return rc;
}

DWORD TStretchPair::Pull(float* block, DWORD bytes) {
  // Cleared before the read, because Dsp runs inside BASS_ChannelGetData and may set both fields
  // during this very call.
  pullError_ = 0;
  pullErrorSide_ = 0;
  return BASS_ChannelGetData(carrier_, block, bytes);
}

void TStretchPair::Dsp(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  // No exception may pass from here into the audio library that called the procedure.
  try {
    auto* pair = static_cast<TStretchPair*>(user);
    int side = 0;
    const long rc = pair->Process(static_cast<float*>(buffer), long(length / 8), side);
    if (rc < 0) {
      pair->pullError_ = rc;
      // Process counts sides from 0, PullErrorSide from 1, which leaves 0 to mean no failure.
      pair->pullErrorSide_ = side + 1;
    }
  } catch (...) {
  }
}
