// The HQ preview's playable result: a looping stream over a WAV image in memory,
// read in place, so the image must outlive the stream. Started from its start,
// stopped back to it. UI thread.
#pragma once

#include <QByteArray>

#include "platform/audio/audio_layer.h"

// Opens the image as a looping float stream; 0 when the layer refuses it.
HSTREAM OpenPreviewLoop(const QByteArray& image);
// Plays the loop from its start; false when it cannot be started.
bool PlayPreviewLoop(HSTREAM loop);
// Stops the loop and puts it back to its start; false when it cannot be stopped.
bool StopPreviewLoop(HSTREAM loop);
// Stops and frees the loop (or the render's carrier); 0 does nothing.
void FreePreviewLoop(HSTREAM loop);
