// What the engine and the window that drives it hand each other. A load takes the
// song's settings; the engine hands back its readiness, the float fallback, the tempo
// label's text, the conversion's progress and the messages for the user through
// TPlayerHost. The engine knows no window; the window implements TPlayerHost and
// decides how each report is shown. Every call comes on the UI thread.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/audio/analysis/key_detector.h"

// What a load takes from the window's settings; the engine keeps its own copy for
// the song it loads.
struct TSongSettings {
  bool UseDirac = false;      // the song runs through the HQ engine
  bool DiracFormant = false;  // formant preservation on the HQ engine
  bool DiracLiveChanges = false;  // HQ tempo and key changes without a pause
};

// A message for the user, as a value: its text and which caption it carries.
struct TEngineMessage {
  enum class Caption {
    Application,  // the application title
    Hmm,          // "hmm": a time-stretch failure
  };
  QString Text;
  Caption Kind = Caption::Application;
};

class TPlayerHost {
 public:
  virtual ~TPlayerHost() = default;
  // The engine's creation has run to its end.
  virtual void PlayerCreated() = 0;
  // The output device cannot play float streams: the HQ engine is off for this run
  // (in memory only).
  virtual void FloatStreamsUnsupported() = 0;
  // The tempo label's new text: the detection's progress or the tempo in force.
  virtual void ShowTempoText(const QString& text) = 0;
  // The tempo detection has done `percent` (0 to 100); the label shows it as text
  // just before. The next ShowTempoText that is no progress ends the measuring.
  virtual void ShowTempoProgress(float percent) = 0;
  // The song's key and the recording's tuning, found after its load.
  virtual void ShowSongKey(const KeyEstimate& key) = 0;
  // A conversion for the HQ engine: it starts (the song's length in ms), has reached
  // `doneMs` of the source, has ended.
  virtual void ConversionStarted(std::int64_t lengthMs) = 0;
  virtual void ConversionProgress(std::int64_t doneMs) = 0;
  virtual void ConversionEnded() = 0;
  // The output device was lost while the song played: pause it as the window's Stop
  // does while it plays, so that Play resumes it where it was.
  virtual void PausePlayback() = 0;
  // Shows `message` and returns once the user has answered it.
  virtual void ShowEngineMessage(const TEngineMessage& message) = 0;
};
