// The HQ preview's playable result: a looping stream over a 16-bit stereo WAV image
// in memory, read in place, so the image must outlive the stream. Started from its
// start, stopped back to it. The first pass plays the whole image, fade-in first;
// every pass after it runs from just after the fade-in to just before the fade-out,
// its end joined to its start by the layer's crossfade, so the loop does not dip to
// silence where it wraps. UI thread.
#pragma once

#include <QByteArray>

#include "platform/audio/audio_layer.h"

// Opens the image as a looping float stream; `fadeInFrames` and `fadeOutFrames` are
// the lengths of its faded start and end. 0 when the layer refuses it.
HSTREAM OpenPreviewLoop(const QByteArray& image, int fadeInFrames, int fadeOutFrames);
// Plays the loop from its start; false when it cannot be started.
bool PlayPreviewLoop(HSTREAM loop);
// Stops the loop and puts it back to its start; false when it cannot be stopped.
bool StopPreviewLoop(HSTREAM loop);
// Stops and frees the loop (or the render's carrier); 0 does nothing.
void FreePreviewLoop(HSTREAM loop);
