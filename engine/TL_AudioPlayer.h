// The audio engine: one object for the whole run that owns the output device, the
// loaded song's stream graph, both engines (the tempo stream "LQ" and the
// time-stretch instances "HQ"), playback and BPM detection. Never shown.
//
//   engine/Lifecycle.cpp      creation, devices, teardown
//   engine/ErrorTexts.cpp     the texts for audio layer and time-stretch result codes
//   engine/Loading.cpp        LoadSong, CloseSong and the two stream graphs
//   engine/TempWav.cpp        ConvertToTempWav and the private temporary folder
//   engine/WavHeader.cpp      the 44-byte PCM WAV header and the carrier image
//   engine/Realtime.cpp       the HQ instances (a TStretchPair), their factors, the output DSP
//   engine/StretchPair.cpp    the pair of mono time-stretch instances, real-time and offline
//   engine/DspErrors.cpp      showing the output DSP's failures on the UI thread
//   engine/OutputWatch.cpp    a lost output device: the message, opening it again
//   engine/Playback.cpp       Play, Pause, Stop, SetVolume, SetTempo, SetPitch
//   engine/Position.cpp       the song position: read, seek, rewind, the end of the song
//   engine/Loop.cpp           the practice loop between marks A and B
//   engine/HqLoop.cpp         the HQ loop rendered offline in the background and looped
//   engine/Markers.cpp        the song's named markers (TMarkers)
//   engine/CountIn.cpp        the count-in clicks before playback and before each pass
//   engine/Bpm.cpp            BPM detection and the tempo label
//   engine/Overview.cpp       the waveform overview and beats from the detection's pass
//   engine/Voice.cpp          the voice reduction on the output (engine/VoiceReduction.*)
//
// Threads: every operation runs on the UI thread unless its comment says otherwise.
// Only DiracOutputDsp and the read procedures run on the playback thread; whatever
// they use is replaced on the UI thread only while the carrier is paused or stopped.
// What the engine reports goes to the TPlayerHost given at creation, never to a window.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/LiveFactors.h"
#include "engine/HeardPosition.h"
#include "engine/LoopPlayback.h"
#include "engine/LoopRenderJob.h"
#include "engine/Markers.h"
#include "engine/PlayerHost.h"
#include "engine/SongPeaks.h"
#include "engine/StereoSpread.h"
#include "engine/StretchPair.h"
#include "engine/VoiceReduction.h"
#include "engine/WavHeader.h"
#include "platform/audio/audio_layer.h"

struct TDeviceList {
  int Number = 0;  // layer device number, 1 and up
  QString Name;
};

// The real-time time-stretch instances and their output buffers, the engine's
// stretch pair FStretch. Used on the playback thread by DiracOutputDsp while the
// carrier plays; created, replaced and reset on the UI thread only while it is paused
// or stopped.
constexpr long kDiracOutFrames = kStretchOutFrames;  // 200,000 bytes per buffer
extern DiracInstance* DiracLeft;
extern DiracInstance* DiracRight;
extern float* DiracOutLeft;
extern float* DiracOutRight;

class TAudioPlayer : public QObject {
  Q_OBJECT
 public:
  // FormCreate: opens the device named `deviceName` (the first usable one when none
  // matches) and reports to `host` (may be null: nothing is reported).
  TAudioPlayer(TPlayerHost* host, const QString& deviceName, QObject* parent = nullptr);
  ~TAudioPlayer() override;  // FormDestroy

  // Lifecycle and devices.
  int FDeviceNumber = -1;
  QVector<TDeviceList> FDevices;
  std::uint8_t FDeviceCount = 0;
  bool FBassReady = false;
  bool FFloatSupported = false;
  void InitAudio();
  void FreeAudio();
  static QString BASSErrorText();
  static QString BASSErrorCodeText(int code);  // the text for one audio layer code
  static QString DiracErrorText(int code);
  // Opens a lost output device again; when it cannot be opened yet, says so (once
  // for each loss) and returns false. Called before Play.
  bool RestoreOutput();
  static const QString OutputLostText;

  // Loading and the stream graph.
  HSTREAM FOutStream = 0;
  HSTREAM FDecodeLeft = 0;
  HSTREAM FDecodeRight = 0;
  QByteArray FCarrierImage;
  QString FTempFile;
  QString FSongFile;            // the song being loaded or loaded
  bool FUseDirac = false;       // the song runs through the HQ engine, copied at its load
  std::int64_t FSongLength = 0;  // milliseconds
  int FChannels = 0;
  int FSongChannels = 0;  // the song's own, before any conversion for HQ
  int FBitsPerSample = 0;
  int FSampleRate = 0;
  bool LoadSong(const QString& fileName, const TSongSettings& settings);
  // Counts the loads begun. A load that lets window messages run (a conversion) and
  // finds a newer load begun meanwhile returns false without a message: the caller
  // can tell it from a failure by this count having moved on.
  quint64 LoadCount() const { return FLoadGeneration; }
  void CloseSong();
  bool ConvertToTempWav();
  static QString GetTempDir();
  static void RemoveStaleTempFile();

  // Real-time time-stretch: the pair on FDecodeLeft and FDecodeRight, whose
  // instances are DiracLeft and DiracRight.
  TStretchPair FStretch{DiracLeft, DiracRight, DiracOutLeft, DiracOutRight};
  bool FDiracReady = false;
  double FPitchFactor = 1.0;
  double FTimeFactor = 1.0;
  double FFormantFactor = 1.0;
  bool FDiracFormant = false;  // formant preservation, read at every ApplyDiracFactors
  // The formant setting changed; it reaches the instances at the next tempo or key change.
  // A rendered loop is rendered anew with it.
  void SetDiracFormant(bool on);
  // Tempo and key changes while the song plays: with this on, the running instances
  // take the new factors within a block, with no pause and no new instances; off,
  // the instances are replaced with the carrier paused. From the next change on: the
  // first change after turning it on still pauses, to make instances whose key can
  // change while they run (FLivePitchInstances).
  bool FDiracLiveChanges = false;
  bool FLivePitchInstances = false;
  void SetDiracLiveChanges(bool on) { FDiracLiveChanges = on; }
  void CreateDiracInstances();
  void ApplyDiracFactors();
  // The DSP procedure set on the carrier with this engine as its user value.
  // Runs on the playback thread.
  static void DiracOutputDsp(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);

  // Playback.
  bool FPlaying = false;
  float FTempoPercent = 0.0f;
  float FPitchSemitones = 0.0f;
  void Play();
  void Pause();
  void Stop();
  void SetVolume(int percent);
  void SetTempo(float value);
  void SetPitch(float semitones);

  // The song position, in whole milliseconds from the song's start, as the channel
  // that holds it reports it: the left decode channel's input position (HQ), the
  // tempo stream's source position (LQ). No tempo factor is applied.
  std::int64_t PositionMs() const;
  // The song's length in milliseconds (0 before the first load).
  std::int64_t SongLengthMs() const { return FSongLength; }
  // Whether the channel holding the position plays: false once the song has run out,
  // and while it is paused or stopped.
  bool SongPlaying() const;
  // Whether that channel has run to the end of the song.
  bool SongEnded() const;
  // Whether the song's file could not be read on while it played: its channels
  // stopped early (HQ: either decode channel; LQ: the tempo stream's source). A move
  // of the position clears it.
  bool SongReadFailed() const;
  // Moves the song to `ms`: both decode channels, with the instances emptied and
  // primed again (HQ), or the tempo stream (LQ). False when the layer refused the
  // position (LQ; BASSErrorText says why, read it at once). The window calls it while
  // the song is paused or stopped; a carrier still playing is held for the move.
  bool SeekTo(std::int64_t ms);
  // Moves the song back to its start, as SeekTo(0).
  void Rewind();

  // The practice loop: marks A and B in song milliseconds, and whether the song loops
  // between them. With the loop on, playback runs from A to B and on from A again, on
  // either engine, with no gap: the decode channels themselves loop, so the tempo
  // stream or the time-stretch instances get one continuous input and keep running
  // through the wrap at the current key and tempo. Every load clears the marks and
  // turns the loop off. UI thread; the playing song takes a change at its next block.
  void SetLoopStart(std::int64_t ms);
  void SetLoopEnd(std::int64_t ms);
  // False (and the loop stays off) when the marks hold no loop.
  bool SetLoopOn(bool on);
  bool LoopOn() const { return FLoopOn; }
  std::int64_t LoopStartMs() const { return FLoopStartMs; }
  std::int64_t LoopEndMs() const { return FLoopEndMs; }
  // The song's named markers; every load clears them. Set a song's stored markers
  // after its load with FMarkers.Set.
  TMarkers FMarkers;
  // How often the loop has wrapped since the song was loaded, counted where the song
  // is decoded (a little ahead of what is heard).
  std::int64_t LoopPasses() const;
  // The HQ loop rendered offline: with it on, the loop's passage is rendered in the
  // background at the current key, tempo and formant setting (with `lambda` and
  // `quality`), and the output switches to that buffer at a wrap and loops it sample
  // by sample, with no time-stretch running. Any change of key, tempo, formant or
  // marks goes back to the real-time loop, which plays while the passage is rendered
  // anew; so do a seek, the loop turned off, Stop and a load. Off after creation.
  void SetLoopRendered(bool on, long lambda = kDiracLambdaPreview, long quality = kDiracQualityPreview);
  bool LoopRenderedOn() const { return FLoopRendered; }
  // Whether what plays is the rendered loop.
  bool LoopRenderedPlaying() const { return FLoopPlayback.Rendered(); }

  // The count-in: 0 (off), 1 or 2 bars of 4/4 clicks at the tempo shown, before Play
  // and, with `everyPass`, before each pass of the loop. None while the song has no
  // detected tempo. Kept across loads.
  static constexpr int kMaxCountInBars = 2;
  void SetCountIn(int bars, bool everyPass);
  int CountInBars() const { return FCountInBars; }
  bool CountInEveryPass() const { return FCountInEveryPass; }
  // Whether the output still has count-in clicks to play before the song goes on.
  bool CountInPending() const { return FOutStream && tonalift::audio::countInPending(FOutStream); }
  // The tempo the label shows in BPM: the detected tempo at the current tempo factor;
  // 0 while there is none.
  double ShownBpm() const;

  // The voice reduction: takes out what is panned to the centre in the voice's band,
  // on either engine, fading in or out over 20 ms while the song plays. Stereo songs
  // only: a mono song has no centre to tell apart, nor has a stereo one whose two
  // channels the BPM detection's pass found alike (it then fades out if it was on).
  // Off at every load.
  bool CanReduceVoice() const { return FVoiceReductionDsp != 0 && !FChannelsAlike; }
  void SetVoiceReduction(bool on);
  bool VoiceReductionOn() const;
  // The offline time-stretch settings at the present key and tempo, with the given
  // lambda, quality and formant preservation: what SAVE, the preview and the
  // rendered loop render with.
  TStretchSettings CurrentStretch(long lambda, long quality, bool formant) const {
    return {lambda, quality, FPitchFactor, FTimeFactor, FFormantFactor, formant};
  }

  // BPM detection.
  QTimer* BPMTimer = nullptr;
  DWORD FBPMChannel = 0;
  float FBPM = 0.0f;
  void BPMTimerTimer();
  void ShowTempo();
  void ResetBPM();
  // Puts `bpm` in place of the detected tempo (a correction of a tempo found at half
  // or twice the song's): the tempo label and the steps follow it, and at a whole
  // multiple of the beats' tempo the beats between them are put in (FBeatsMs).
  // False, changing nothing, while no detected tempo is shown or for a `bpm` out of
  // the song tempos' range.
  bool SetSongTempo(float bpm);
  // The song's waveform overview, filled while the BPM detection decodes the song
  // (readable while it fills), and the beats the detection placed, in song
  // milliseconds, ascending (empty when it found no tempo). Every load clears both.
  TSongPeaks FPeaks;
  std::vector<std::int64_t> FBeatsMs;
  // The song's key and the recording's tuning, found on the detection's pass over the
  // whole song and reported to the host; no key (tonic -1) until then. Every load
  // clears it.
  KeyEstimate FSongKey;

 private:
  void FormCreate(const QString& deviceName);
  void FormDestroy();
  void Tell(const QString& text, TEngineMessage::Caption caption = TEngineMessage::Caption::Application);
  bool RepositionHq(double seconds);
  // HQ: the left decode channel's position in frames.
  std::int64_t DecodeFrame() const;
  // HQ, with the DSP out: both decode channels to `frame`, the instances primed there;
  // `moved` as for TrackOutput.
  void MoveRealTimeTo(std::int64_t frame, bool moved);
  bool ApplyLoop();
  // The HQ loop rendered offline (engine/HqLoop.cpp).
  bool FLoopRendered = false;
  long FLoopRenderLambda = kDiracLambdaPreview, FLoopRenderQuality = kDiracQualityPreview;
  TLoopPlayback FLoopPlayback;
  // HQ: the song position as the device plays the output.
  THeardPosition FHeardPosition;
  // HQ, with the DSP out: the output's next frame is song frame `songFrame` at the
  // present time factor (the instances were just primed there); `moved`: the song
  // was moved there (a seek, a load), rather than going on from what was heard.
  void TrackOutput(std::int64_t songFrame, bool moved);
  // HQ, on the playback thread: the carrier's block from the instances (or the
  // rendered loop, or the decode channel unprocessed when there are no instances).
  void FillOutput(float* out, long frames, DWORD length);
  // The loop offered to the output or playing; replaced only while the output DSP is out.
  std::unique_ptr<TLoopBuffer> FLoopBuffer;
  // The render for the loop as it now is, and those cancelled that have not yet ended.
  std::unique_ptr<TLoopRenderJob> FLoopRenderJob;
  std::vector<std::unique_ptr<TLoopRenderJob>> FCancelledLoopRenders;
  // The song's loop marks in the decode channels' frames.
  std::int64_t LoopFrame(std::int64_t ms) const;
  // With the DSP out: the output back on the real-time path and the buffer released.
  // Returns the song frame where the rendered loop stood, or -1 when it did not play.
  std::int64_t ReleaseRenderedLoop();
  // Back on the real-time path where the rendered loop was heard, the carrier held
  // for it when it plays.
  void DropRenderedLoop();
  // Drops the rendered loop, cancels its render and starts one for the loop, key and
  // tempo as they now are, when the rendered loop is on and the song loops on HQ.
  void RenderLoopAnew();
  void LoopRenderFinished();
  // Cancels every render and waits for them.
  void EndLoopRenders();
  // Output duration over song duration at the current tempo, on either engine.
  double DurationRatio() const;
  void ScheduleCountIn(bool now);
  // Sets the voice reduction, off, on the new FOutStream of a stereo song.
  void AttachVoiceReduction();
  TVoiceReduction FVoiceReduction;
  HDSP FVoiceReductionDsp = 0;
  // The song's two channels as the detection's pass reads them, and whether it found
  // them alike.
  TStereoSpread FStereoSpread;
  bool FChannelsAlike = false;
  HDSP FStereoSpreadDsp = 0;
  int FCountInBars = 0;
  bool FCountInEveryPass = false;
  std::int64_t FLoopStartMs = -1, FLoopEndMs = -1;  // -1: not marked
  bool FLoopOn = false;
  void EnumerateDevices(int available);
  bool LoadLq(const QString& fileName);
  bool LoadHq(const QString& fileName, quint64 generation);
  void FreeDecodeChannels();
  bool WriteTempWav(HSTREAM mixer, quint64 generation);
  void DestroyDiracInstances();
  // Pauses the carrier if it plays, so that the DSP procedure is out; true when it
  // did, and the caller resumes it.
  bool HoldCarrier();
  // HQ: the song frame heard next, the first of what a pause of the carrier took back
  // from the output before the device played it (the output's next frame when nothing
  // was).
  std::int64_t HeardStopFrame() const;
  // HQ, with the DSP out, as the real-time path moves: what the pause took back is
  // not to be heard; the carrier drops it and the heard position forgets it.
  void ForgetTakenBackOutput();
  // HQ, with the DSP out: the real-time path goes on from the frame heard next, not
  // from where its output ran ahead to, and a rendered loop that played is left
  // there and offered again, to take over at a wrap.
  void GoOnFromHeard();
  void RaiseDspError(int side, long code);
  void FadeIn(float* block, long frames);
  void ShowDspError();
  // Every 250 ms: a lost output device stops playback with the message once and is
  // opened again as soon as that works.
  void StartOutputWatch();
  void WatchOutput();
  void ShowOutputLost();
  void ReleaseBPM();
  // Starts the overview on the detection's channel: the peaks sized for the song, a
  // DSP procedure adding to them, the song read up to the detection's span. Returns
  // the procedure (0 when it could not be set).
  HDSP BeginOverview(DWORD channel);
  // Reads the rest of the song after the detection, removes the procedure and takes
  // the detection's beats.
  void EndOverview(DWORD channel, HDSP dsp);
  void SetTempoLabel(const QString& text);
  friend void BPMProgress(DWORD channel, float percent);

  // Counts the loads; a load or conversion that finds it changed after letting
  // window messages run was superseded by a newer load and gives up quietly.
  quint64 FLoadGeneration = 0;

  // Counts every release of the detection; a detection that finds it changed when
  // it returns drops its result.
  quint64 FBPMRun = 0;
  bool FBPMDetecting = false;

  // Failures of the output DSP: the playback thread stores the first code of an
  // episode (a run of failing blocks), a UI timer shows it.
  std::atomic<int> FDspErrorCode{0};
  std::atomic<int> FDspErrorSide{0};
  std::atomic<bool> FDspErrorEpisode{false};
  bool FShowingDspError = false;

  // Output frames of new instances still to fade in: their first output starts
  // wherever the decode channels stand, mid-waveform. Set on the UI thread while the
  // carrier is out, counted down by the output DSP.
  std::atomic<int> FFadeInLeft{0};
  // Factors for the running instances, taken by the output DSP (FDiracLiveChanges).
  TLiveFactors FLiveFactors;
  void TakeLiveFactors();
  QTimer* DspErrorTimer = nullptr;

  // The output device was found lost and not yet opened again; the message for this
  // loss was shown; it is showing.
  bool FOutputLost = false;
  bool FOutputLostShown = false;
  bool FShowingOutputLost = false;
  QTimer* OutputWatchTimer = nullptr;
  TPlayerHost* const FHost;
};

// The progress procedure of BPM detection: writes the percentage into the tempo
// label and lets window messages run. Called on the UI thread.
void BPMProgress(DWORD channel, float percent);

// The read procedures of DiracLeft and DiracRight: the left (right) samples of
// FDecodeLeft (FDecodeRight) of the engine given as user value, zeros past the end;
// always deliver `frames`. Run inside DiracProcess, on the playback thread.
long DiracReadLeft(float** channels, long frames, void* user);
long DiracReadRight(float** channels, long frames, void* user);

