// A lost output device (its audio server went away): playback stops with one
// message, and the device is opened again as soon as the server is back, or at the
// next Play, so that the song plays on without a restart of the program.
#include "engine/TL_AudioPlayer.h"

namespace {

constexpr int kWatchIntervalMs = 250;

}  // namespace

const QString TAudioPlayer::OutputLostText = QStringLiteral(
    "The audio output was lost: the sound server stopped or the device is gone.\r\n"
    "Playback is stopped. It comes back as soon as the sound server does; then press Play.");

void TAudioPlayer::StartOutputWatch() {
  OutputWatchTimer = new QTimer(this);
  OutputWatchTimer->setInterval(kWatchIntervalMs);
  connect(OutputWatchTimer, &QTimer::timeout, this, &TAudioPlayer::WatchOutput);
  OutputWatchTimer->start();
}

void TAudioPlayer::WatchOutput() {
  if (!FBassReady || FShowingOutputLost) return;
  if (BASS_IsStarted() != BASS_ACTIVE_STALLED) {
    FOutputLost = false;
    return;
  }
  if (!FOutputLost) {
    FOutputLost = true;
    FOutputLostShown = false;
  }
  // Stopped as the user's Stop would first pause it, so that Play resumes the song
  // where it was.
  if (FPlaying && FHost) {
    FHost->PausePlayback();
    ShowOutputLost();
  }
  if (BASS_Start()) FOutputLost = false;
}

bool TAudioPlayer::RestoreOutput() {
  if (!FBassReady || BASS_IsStarted() != BASS_ACTIVE_STALLED || BASS_Start()) {
    FOutputLost = false;
    return true;
  }
  if (!FOutputLost) {
    FOutputLost = true;
    FOutputLostShown = false;
  }
  ShowOutputLost();
  return false;
}

void TAudioPlayer::ShowOutputLost() {
  if (FOutputLostShown) return;
  FOutputLostShown = true;
  FShowingOutputLost = true;
  Tell(OutputLostText);
  FShowingOutputLost = false;
}
