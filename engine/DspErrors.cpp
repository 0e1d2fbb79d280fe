// Failures of the output DSP reach the user from the UI thread: the playback thread
// only records the first failure of an episode (a run of failing blocks, ended by a
// block that succeeds or by new instances), and a UI timer shows it once.
#include "engine/TL_AudioPlayer.h"

void TAudioPlayer::RaiseDspError(int side, long code) {
  // Runs on the playback thread: two atomic stores, nothing else.
  if (FDspErrorEpisode.exchange(true, std::memory_order_relaxed)) return;
  FDspErrorSide.store(side, std::memory_order_relaxed);
  FDspErrorCode.store(int(code), std::memory_order_release);
}

void TAudioPlayer::ShowDspError() {
  if (FShowingDspError) return;
  const int code = FDspErrorCode.exchange(0, std::memory_order_acquire);
  if (code == 0) return;
  const int side = FDspErrorSide.load(std::memory_order_relaxed);
  FShowingDspError = true;
  Tell((side == 0 ? QStringLiteral("HQ Error X2a: ") : QStringLiteral("HQ Error X2b: ")) +
           DiracErrorText(code),
       TEngineMessage::Caption::Hmm);
  FShowingDspError = false;
}
