// The calls into the time-stretch layer that both HQ graphs make, the real-time one
// and the offline pair: each guarded so that a call that raises counts as
// kDiracCallRaised, and the reader that feeds a mono instance one side of a stereo
// decode channel. The offline pair makes the playback-thread calls on the thread that
// pulls it. Nothing here but the message text allocates or takes a lock.
#pragma once

#include "platform/audio/audio_layer.h"
#include "platform/stretch/dirac.h"

#include <QString>

// The result counted for a time-stretch call that raised.
constexpr long kDiracCallRaised = -100;

// DiracProcess into the one channel `out`. Runs on the playback thread.
long GuardedDiracProcess(float* out, long frames, DiracInstance* instance);
// DiracPrepare, on the UI thread while the instance is out of DiracProcess; returns its
// result. A failure leaves the work to the next DiracProcess, which reports its own.
long GuardedDiracPrepare(DiracInstance* instance);
// DiracLeadInFrames and DiracPrepareWithLeadIn, on the UI thread while the instance is
// out of DiracProcess; a call that raised reads no lead-in (0) or returns
// kDiracCallRaised.
long GuardedDiracLeadInFrames(DiracInstance* instance);
long GuardedDiracPrepareWithLeadIn(DiracInstance* instance, long leadInFrames);
// DiracStudy, on the offline caller's thread; returns its result.
long GuardedDiracStudy(DiracInstance* instance, long leadInFrames, long frames);
// DiracSetProperty; returns its result.
long GuardedDiracSetProperty(long selector, double value, DiracInstance* instance);
// Destroys the instance, if any, and sets it to nullptr.
void GuardedDiracDestroy(DiracInstance*& instance);

// Reads up to `bytes` from a decode channel, asking again after a short read until the
// channel has nothing more. Returns the bytes read. Runs on the playback thread.
DWORD ReadChannelFully(HSTREAM channel, void* buffer, DWORD bytes);
// Fills out[0 .. frames-1] with one side (0 left, 1 right) of the channel's stereo
// frames, zeros where the channel has none, reading through `scratch` (room for
// 2 * scratchFrames floats). Returns `frames`. Runs on the playback thread.
long ReadStereoSide(HSTREAM channel, int side, float* out, long frames, float* scratch, long scratchFrames);

// The message for an instance refusing the property `name` ("kDiracPropertyPitchFactor",
// ...) with `code`; shown with the caption "hmm".
QString DiracPropertyErrorText(const char* name, long code);
