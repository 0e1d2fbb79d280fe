// RenderPreview: about 20 seconds of the loaded song rendered offline through two
// time-stretch instances of its own, converted to dithered 16-bit PCM with fades, kept
// as a WAV image and opened as a looping stream.
//
// The render pulls blocks from the time-stretch pair's decode carrier (the graph that
// saving uses too), its instances in the library's offline mode, having studied the
// span first; the instances pull the song through the read procedures from the
// render's own decode channels. Everything runs on the UI thread, inside the pair's
// pull, so the render needs no lock and shares nothing with the real-time engine.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/PcmDither.h"
#include "engine/PreviewLoop.h"
#include "engine/SongDecoder.h"
#include "engine/SongRenderer.h"
#include "engine/StretchCalls.h"
#include "engine/StretchPair.h"
#include "engine/TL_AudioPlayer.h"
#include "engine/WavHeader.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/preview/TL_DiracPreview.h"

namespace {

constexpr DWORD kBlockBytes = 10240;       // 2,560 floats, 1,280 stereo frames
constexpr int kBlockSamples = kBlockBytes / 4;
constexpr int kReserveMs = 25000;          // the span starts at least this long before the end
constexpr qint64 kSpanBytes = 7056000;     // 20 s of 44,100 Hz stereo float samples

void FadeIn(std::int16_t* samples, int n) {
  for (int i = 0; i < n; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * i / n);
}

void FadeOut(std::int16_t* samples, int n) {
  for (int i = 0; i < n; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * (n - i) / n);
}

}  // namespace

bool TDiracPreviewForm::RenderPreview() {
  TAudioPlayer* player = AudioPlayer;

  FCancelRequested = false;
  FreePreviewLoop(FPreviewStream);
  FPreviewStream = 0;

  // The dialog let window messages run before calling: a load may have replaced the
  // song it checked.
  if (!MainForm->FSongLoaded || !MainForm->FUseDirac) return false;

  // Everything the render depends on is read here, once: a load, tempo or key change
  // made from the main window while it runs does not reach it.
  const std::int64_t songLength = player->SongLengthMs();
  std::int64_t startMs = MainForm->TrackBar->position();
  if (songLength < startMs + kReserveMs) startMs = songLength - kReserveMs;
  if (startMs < 0) startMs = 0;
  const QString source = player->FTempFile.isEmpty() ? MainForm->FSongFile : player->FTempFile;
  const long lambda = 200 + CB_DiracLambda->currentIndex();
  const long quality = 300 + CB_DiracQuality->currentIndex();
  const bool formant = CB_DiracFormant->isChecked();
  const TStretchSettings settings = player->CurrentStretch(lambda, quality, formant);
  const double timeFactor = settings.TimeFactor;
  const int sampleRate = player->FSampleRate;
  FLastRender = {lambda, quality, startMs, source, formant && settings.PitchFactor != 1.0};

  // Its own decode channels, placed at the span's start, keep the file open even if a
  // new load deletes the temporary copy meanwhile.
  TSongDecoder left, right;
  if (!left.Open(source, double(startMs) / 1000.0)) return false;
  if (!right.Open(source, double(startMs) / 1000.0)) return false;

  TStretchPair pair;
  const auto status =
      pair.Open(left.Handle(), right.Handle(), static_cast<float>(sampleRate), settings, [this](const char* name, long code) {
        ShowMessageBox(this, DiracPropertyErrorText(name, code), "hmm");
      }, RenderThreads(0));
  switch (status) {
    case TStretchPair::OpenStatus::Ok: break;
    case TStretchPair::OpenStatus::InstanceRefused:
      ShowMessageBox(this, "HQ Error B:", "hmm");
      [[fallthrough]];
    case TStretchPair::OpenStatus::InstanceRaised:
      ShowMessageBox(this, "Error creating HQ instance!", ApplicationTitle);
      return false;
    case TStretchPair::OpenStatus::CarrierFailed:
      ShowMessageBox(this, "Open error 1: error creating mem stream!", ApplicationTitle);
      return false;
    case TStretchPair::OpenStatus::DspFailed:
      ShowMessageBox(this, "Open error 2: error creating dsp handle!", ApplicationTitle);
      return false;
  }
  const qint64 gaugeMaximum = songLength >= 20000 ? kSpanBytes : qint64(songLength) * 3528 / 10;
  // The instances study the span first: the blocks the loop below can take, and a
  // second more, so that where the study ends lies beyond what is kept.
  const qint64 spanFrames = (gaugeMaximum / kBlockBytes + 1) * (kBlockBytes / 8);
  const auto studyFrames = std::int64_t(std::ceil(double(spanFrames) / timeFactor)) + sampleRate;
  switch (StudySpan(pair, source, double(startMs) / 1000.0, 0, studyFrames)) {
    case TStudyStatus::Ok: break;
    case TStudyStatus::ReadFailed:
      ShowMessageBox(this, SongReadErrorText(), ApplicationTitle);
      return false;
    case TStudyStatus::OpenFailed: return false;
    case TStudyStatus::Refused:
      ShowMessageBox(this, "Error creating HQ instance!", ApplicationTitle);
      return false;
  }
  FPreviewStream = pair.Carrier();

  ProgressBar->setMaximum(gaugeMaximum);
  ProgressBar->setProgress(0);
  ProgressBar->show();
  QApplication::setOverrideCursor(Qt::WaitCursor);

  FPreviewImage = std::make_unique<QByteArray>(PcmWavHeader(2, 44100, 16));
  FPreviewImage->reserve(44 + int(std::min<qint64>(gaugeMaximum, kSpanBytes) / 2) + int(kBlockBytes));

  float block[kBlockSamples];
  std::int16_t samples[kBlockSamples];
  qint64 total = 0;
  int lastBlockSamples = 0;
  int fadeInFrames = 0, fadeOutFrames = 0;  // stereo frames of the image's two fades
  bool sourceEnded = true;  // the loop ran until the song's decode channel stopped
  bool readFailed = false;
  while (!left.Ended()) {
    const DWORD t = pair.Pull(block, kBlockBytes);
    // The instances read silence past a channel's end: a failed read shows only here.
    if (left.ReadFailed() || right.ReadFailed()) {
      readFailed = true;
      sourceEnded = false;
      break;
    }
    if (t == static_cast<DWORD>(-1) || t == 0) {
      sourceEnded = false;
      if (t != 0) ShowMessageBox(this, "Error reading from save stream " + TAudioPlayer::BASSErrorText(), "hmm");
      break;
    }
    // A failed instance leaves the rest of its block silent; the render goes on.
    if (pair.PullError() != 0)
      ShowMessageBox(this,
                     (pair.PullErrorSide() == 1 ? "HQ Error X2a: " : "HQ Error X2b: ") +
                         TAudioPlayer::DiracErrorText(static_cast<int>(pair.PullError())),
                     "hmm");
    const int n = static_cast<int>(t / 4);
    DitherTo16(block, samples, n);
    if (total == 0 && n >= 1) {
      FadeIn(samples, n);
      fadeInFrames = n / 2;
    }
    total += t;
    ProgressBar->setProgress(total);
    QCoreApplication::processEvents();
    if (total > gaugeMaximum) {
      FadeOut(samples, n);
      fadeOutFrames = n / 2;
      FPreviewImage->append(reinterpret_cast<const char*>(samples), int(t / 2));
      sourceEnded = false;
      break;
    }
    FPreviewImage->append(reinterpret_cast<const char*>(samples), int(t / 2));
    lastBlockSamples = n;
    if (FCancelRequested) {
      sourceEnded = false;
      break;
    }
  }
  // The song ran out before the span was full: the last block fades out too, so the
  // loop does not click where it wraps.
  if (sourceEnded && lastBlockSamples > 0) {
    FadeOut(reinterpret_cast<std::int16_t*>(FPreviewImage->data() + FPreviewImage->size()) - lastBlockSamples,
            lastBlockSamples);
    fadeOutFrames = lastBlockSamples / 2;
  }

  PatchWavSizes(*FPreviewImage, std::uint32_t(FPreviewImage->size()));

  pair.Close();
  FPreviewStream = 0;
  ProgressBar->setProgress(0);
  QApplication::restoreOverrideCursor();

  if (readFailed) {
    ShowMessageBox(this, SongReadErrorText(), ApplicationTitle);
    return false;
  }
  if (FCancelRequested) return false;
  FPreviewStream = OpenPreviewLoop(*FPreviewImage, fadeInFrames, fadeOutFrames);
  return FPreviewStream != 0;
}
