// Renders a whole song offline in a new key and tempo, as interleaved 32-bit float
// stereo at 44,100 Hz, block by block into a sink: on the HQ engine through a pair of
// time-stretch instances (the preview's graph, with the user's lambda, quality and
// formant choice), on the LQ engine through a decode tempo stream. The output is
// exactly the song's length times the tempo's duration ratio.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "engine/StretchPair.h"

enum class TRenderEngine { Hq, Lq };

struct TRenderSettings {
  TRenderEngine Engine = TRenderEngine::Hq;
  TStretchSettings Stretch;     // HQ: lambda, quality, factors, formant
  float TempoPercent = 0.0f;    // LQ: tempo change in percent
  float PitchSemitones = 0.0f;  // LQ: transposition in semitones
  int Threads = 0;              // HQ: 2 or more renders the channels side by side; 0: as the cores allow
  bool VoiceCut = false;        // the voice reduction applied to the output (TVoiceReduction)
};

// The threads a render uses for `threads` (TRenderSettings::Threads): 0 is the cores.
int RenderThreads(int threads);

// Receives the rendered frames, finite and within full scale (NaN as silence); false
// when they cannot be taken (a write failed).
class TAudioSink {
 public:
  virtual ~TAudioSink() = default;
  virtual bool Write(const float* interleaved, long frames) = 0;
};

// Called after every block with the share done (0 to 1); false asks to stop.
using TRenderProgress = std::function<bool(double done)>;

struct TRenderResult {
  enum class Status { Done, Cancelled, Failed } status = Status::Failed;
  QString message;          // why it failed, for the user
  std::int64_t frames = 0;  // frames handed to the sink
};

// Runs on the calling thread (the save worker or a command-line program); needs the
// audio layer initialised.
TRenderResult RenderSong(const QString& source, const TRenderSettings& settings, TAudioSink& sink,
                         const TRenderProgress& progress);

// The study pass of an offline pair (TStretchPair::Study) over `source`, read on two
// decode channels of its own from `startSeconds` on: leadInFrames + frames. Ok, or why
// not (with the layer's code when it refused).
enum class TStudyStatus { Ok, OpenFailed, ReadFailed, Refused };
TStudyStatus StudySpan(TStretchPair& pair, const QString& source, double startSeconds, long leadInFrames,
                       std::int64_t frames, long* code = nullptr);

// The output length for a song of `inputFrames` at these settings.
std::int64_t RenderedFrames(std::int64_t inputFrames, const TRenderSettings& settings);

