// Tonalift's time-stretch and pitch-shift layer: one mono instance per channel that
// pulls its input through a read procedure from inside DiracProcess (and from inside
// DiracPrepare, when the caller reads ahead).
#pragma once

struct DiracInstance;

// Lambda: the balance between time and frequency localisation.
constexpr int kDiracLambdaPreview = 200;
constexpr int kDiracLambda1 = 201;
constexpr int kDiracLambda2 = 202;
constexpr int kDiracLambda3 = 203;
constexpr int kDiracLambda4 = 204;
constexpr int kDiracLambda5 = 205;

constexpr int kDiracQualityPreview = 300;
constexpr int kDiracQualityGood = 301;
constexpr int kDiracQualityBetter = 302;
constexpr int kDiracQualityBest = 303;

constexpr int kDiracPropertyPitchFactor = 100;    // output pitch / input pitch
constexpr int kDiracPropertyTimeFactor = 101;     // output duration / input duration
constexpr int kDiracPropertyFormantFactor = 102;  // formants move to pitch factor x this
// 1.0: the pitch factor is to change while the instance runs, so the instance takes a
// pitch method whose processing order stays the same on both sides of 1.0 (no step
// when a change crosses it) and that resamples after the stretch (a new pitch factor
// is heard at once), at some cost of purity when shifting up; 0.0 (the default): the
// factor stays put between resets. Set it first, right after DiracCreate, on the
// caller's (UI) thread: it makes the instance anew, with every factor at 1.0.
constexpr int kDiracPropertyLivePitch = 103;

constexpr int kDiracErrorNoErr = 0;
constexpr int kDiracErrorParamErr = -1;
constexpr int kDiracErrorUnknownErr = -2;
constexpr int kDiracErrorInvalidCb = -3;
constexpr int kDiracErrorCacheErr = -4;
constexpr int kDiracErrorNotInited = -5;
constexpr int kDiracErrorMultipleInits = -6;
constexpr int kDiracErrorFeatureNotSupported = -7;
constexpr int kDiracErrorMemErr = -108;

// Fills channels[0][0 .. frames-1] and returns the number of frames delivered.
using DiracReadProc = long (*)(float** channels, long frames, void* user);

// Returns nullptr when the parameters are refused (more than one channel, a rate
// outside 44,100 to 48,000 Hz, an unknown lambda or quality, no read procedure).
DiracInstance* DiracCreate(long lambda, long quality, long channels, float sampleRate, DiracReadProc read,
                           void* user);
// The same instance in the library's offline mode: it studies all of its input before
// processing it, for renders that need not keep up with real time (the best quality
// the library gives). Set the factors, then DiracStudy, then pull the output with
// DiracProcess; DiracPrepare does nothing, DiracPrepareWithLeadIn is refused, and a
// reset drops the study too.
DiracInstance* DiracCreateOffline(long lambda, long quality, long channels, float sampleRate, DiracReadProc read,
                                  void* user);
// Offline instances, once, after the factors are set: reads leadInFrames + frames input
// frames through the read procedure and studies them. The caller then places the
// source back where the study began: DiracProcess reads the same frames again and
// delivers the output of the last `frames` of them (the lead-in's output, its length
// times the time factor, is dropped, so that a render starting inside a song begins
// as it would play on), then silence. Factors set after it are refused. Returns 0, or
// a negative error code.
long DiracStudy(DiracInstance* instance, long leadInFrames, long frames);
// Returns 0 or more on success, a negative error code on failure. Factors are kept
// within 0.1 to 10 and take effect for the following output; a formant factor of
// exactly 1.0 lets the formants move with the pitch again, as in a new instance. Call
// it while the instance is out of DiracProcess: between two DiracProcess calls on
// their thread, it changes a running instance without a reset.
long DiracSetProperty(long selector, double value, DiracInstance* instance);
// Clears channels[0], then writes exactly `frames` output frames into it. Returns a
// non-negative count on success, a negative error code on failure.
long DiracProcess(float** channels, long frames, DiracInstance* instance);
// Reads, on the calling thread, the input that the first output frame needs and
// processes it, so that the first DiracProcess after creation or a reset costs no more
// than any later one; the output stays the same. Call it after the factors are set and
// the read procedure's source is in place, before that DiracProcess (later calls do
// nothing); a factor set after it takes effect for the following output. Returns 0, or
// a negative error code.
long DiracPrepare(DiracInstance* instance);
// The input frames an instance reads before the first frame it is to play, with its
// factors as set: its analysis window's lead-in. Returns a negative error code on failure.
long DiracLeadInFrames(DiracInstance* instance);
// DiracPrepare after a lead-in of real audio: of the instance's lead-in, the last
// `leadInFrames` frames (at most DiracLeadInFrames) are read through the read
// procedure, the rest is silence. The caller places the source `leadInFrames` frames
// before the first frame to be heard, so that a start or a resume inside a song
// begins as cleanly as continuous playback, instead of on a hard edge of it; the
// output still starts at that frame. Call it after the factors are set.
long DiracPrepareWithLeadIn(DiracInstance* instance, long leadInFrames);
// Drops all buffered input and output; the next output is made from input read after it.
void DiracReset(bool clear, DiracInstance* instance);
void DiracDestroy(DiracInstance* instance);
