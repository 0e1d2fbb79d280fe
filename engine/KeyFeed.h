// The song's key and the recording's tuning, found on a pass that decodes the song for
// something else (the BPM detection, the batch analysis): a DSP procedure on the
// decode channel hands every block, mixed to mono, to the key detector.
#pragma once

#include <vector>

#include "platform/audio/analysis/key_detector.h"
#include "platform/audio/audio_layer.h"

class TKeyFeed {
 public:
  // Sets the procedure on `channel`, a decode channel standing at its start.
  explicit TKeyFeed(DWORD channel);
  // Removes it (nothing to do when the channel was freed meanwhile).
  ~TKeyFeed();
  TKeyFeed(const TKeyFeed&) = delete;
  TKeyFeed& operator=(const TKeyFeed&) = delete;

  // Whether every block followed the one before it: a pass that skipped or repeated
  // part of the song would name a key for part of it.
  bool InOrder() const { return FInOrder && FDsp != 0; }
  // The key and tuning of what was fed; no key (tonic -1) when nothing was.
  KeyEstimate Finish() { return FDetector.finish(); }

 private:
  TKeyFeed(DWORD channel, const BASS_CHANNELINFO& info);
  static void Feed(HDSP, DWORD channel, void* buffer, DWORD length, void* user);
  DWORD FChannel;
  DWORD FChannels;
  DWORD FBytesPerFrame;  // in the channel's own sample format, in which its position counts
  KeyDetector FDetector;
  std::vector<float> FMono;
  QWORD FNextFrame = 0;
  bool FInOrder = true;
  HDSP FDsp = 0;
};
