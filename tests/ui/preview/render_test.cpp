// The offline render: what it produces, where in the song it starts, how it ends,
// what it hands the time-stretch layer, and how it copes with the main window being
// used while it works.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/SongDecoder.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/audio/audio_layer.h"
#include "platform/widgets/skin_widgets.h"
#include "preview_fixture.h"
#include "support/read_faults.h"
#include "ui/preview/TL_DiracPreview.h"

using namespace preview_test;

namespace {

constexpr int kBlockBytes16 = 5120;  // one rendered block as 16-bit samples
constexpr int kBlockSamples = 2560;
const double kTransposedA = 440.0 * std::pow(2.0, 2.0 / 12.0);

// The three-minute test song: 440 Hz whose amplitude rises from 0.1 to 0.6, so that the
// level of a preview tells where in the song it was rendered from.
QString RampSong() { return ToneSong("ramp_180s.wav", 180.0, 44100, 2, 440.0, 0.1, 0.6); }
// Thirty seconds of 440 Hz, for what does not depend on the song's length.
QString ShortSong() { return ToneSong("tone_30s.wav", 30.0); }
double RampAmplitudeAt(double seconds) { return 0.1 + 0.5 * seconds / 180.0; }

std::vector<float> AsFloat(const std::vector<std::int16_t>& samples) {
  std::vector<float> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] / 32768.0f;
  return out;
}

// The amplitude of a sine from its RMS.
double SineAmplitude(const std::vector<float>& mono, std::size_t first, std::size_t count) {
  return Rms(mono, first, count) * std::sqrt(2.0);
}

TDiracPreviewForm* RenderAt(int trackBarMs, int semitones) {
  TransposeTo(semitones);
  MainForm->TrackBar->setPosition(trackBarMs);
  TDiracPreviewForm* dialog = OpenDialog();
  dialog->CB_DiracLambda->setCurrentIndex(0);
  dialog->CB_DiracQuality->setCurrentIndex(0);
  QTest::mouseClick(dialog->Btn_Preview, Qt::LeftButton);
  return dialog;
}

}  // namespace

class PreviewRenderTest : public PreviewTest {};

TEST_F(PreviewRenderTest, RendersJustOverTwentySecondsWithFadesAndHeader) {
  ASSERT_TRUE(LoadSong(RampSong(), true));
  TDiracPreviewForm* dialog = RenderAt(0, 2);
  EXPECT_TRUE(Messages().empty()) << MessageTexts().join("|").toStdString();
  ASSERT_NE(dialog->FPreviewStream, 0u);
  EXPECT_EQ(dialog->FLastRender.StartMs, 0);
  EXPECT_EQ(dialog->Btn_Play->Tag, 1);
  EXPECT_TRUE(dialog->Btn_Play->isEnabled());
  EXPECT_EQ(dialog->Btn_Play->text(), "Play");
  EXPECT_FALSE(dialog->Btn_Preview->isEnabled());
  EXPECT_EQ(dialog->Btn_Close->text(), "Close");
  EXPECT_TRUE(dialog->CB_DiracLambda->isEnabled());
  EXPECT_EQ(dialog->ProgressBar->progress(), 0);
  EXPECT_EQ(dialog->ProgressBar->maximum(), 7056000);

  const QByteArray& image = *dialog->FPreviewImage;
  ASSERT_EQ(image.size(), 44 + 690 * kBlockBytes16);
  EXPECT_EQ(image.left(4), "RIFF");
  EXPECT_EQ(Le32(image, 4), std::uint32_t(image.size() - 8));
  EXPECT_EQ(image.mid(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(image, 16), 16u);
  EXPECT_EQ(Le16(image, 20), 1u);
  EXPECT_EQ(Le16(image, 22), 2u);
  EXPECT_EQ(Le32(image, 24), 44100u);
  EXPECT_EQ(Le32(image, 28), 176400u);
  EXPECT_EQ(Le16(image, 32), 4u);
  EXPECT_EQ(Le16(image, 34), 16u);
  EXPECT_EQ(image.mid(36, 4), "data");
  EXPECT_EQ(Le32(image, 40), std::uint32_t(690 * kBlockBytes16));

  const std::vector<std::int16_t> samples = ImageSamples(image);
  const std::vector<float> audio = AsFloat(samples);

  // The first block rises linearly from zero: every sample stays under the ramp, and
  // the ramp's end carries the level of the tone.
  EXPECT_EQ(samples[0], 0);
  for (int i = 0; i < kBlockSamples; ++i) ASSERT_LE(std::abs(samples[i]), 32767 * i / kBlockSamples + 1) << i;
  const double level = RampAmplitudeAt(0.5) * 32768;  // the tone's level near the start
  int peakLate = 0;
  for (int i = kBlockSamples * 3 / 4; i < kBlockSamples; ++i) peakLate = std::max(peakLate, std::abs(int(samples[i])));
  EXPECT_GT(peakLate, 0.5 * level);

  // The last block falls linearly to near zero from the tone's full level.
  const std::size_t last = samples.size() - kBlockSamples;
  int peakEarly = 0;
  for (int i = 0; i < kBlockSamples; ++i) {
    ASSERT_LE(std::abs(samples[last + i]), 32767 * (kBlockSamples - i) / kBlockSamples + 1) << i;
    if (i < kBlockSamples / 4) peakEarly = std::max(peakEarly, std::abs(int(samples[last + i])));
  }
  EXPECT_GT(peakEarly, 0.5 * RampAmplitudeAt(20.0) * 32768);
  EXPECT_LE(std::abs(samples.back()), 20);

  // Two semitones up, from the start of the song.
  const std::vector<float> left = Channel(audio, 2, 0);
  const std::size_t frames = left.size();
  EXPECT_NEAR(Cents(SineFrequency(left, frames / 4, frames / 2, 44100), kTransposedA), 0.0, 3.0);
  EXPECT_NEAR(SineAmplitude(left, frames / 4, frames / 2), RampAmplitudeAt(10.0), 0.1 * RampAmplitudeAt(10.0));
}

TEST_F(PreviewRenderTest, KeepsTwentyFiveSecondsInReserveBeforeTheEnd) {
  ASSERT_TRUE(LoadSong(RampSong(), true));
  TDiracPreviewForm* dialog = RenderAt(170000, 2);
  ASSERT_NE(dialog->FPreviewStream, 0u);
  EXPECT_EQ(dialog->FLastRender.StartMs, 155000);
  EXPECT_EQ(dialog->FPreviewImage->size(), 44 + 690 * kBlockBytes16);
  const std::vector<float> left = Channel(AsFloat(ImageSamples(*dialog->FPreviewImage)), 2, 0);
  const std::size_t frames = left.size();
  EXPECT_NEAR(SineAmplitude(left, frames / 4, frames / 2), RampAmplitudeAt(165.0), 0.1 * RampAmplitudeAt(165.0));
}

TEST_F(PreviewRenderTest, ShortSongRendersFromItsStartUntilItEnds) {
  ASSERT_TRUE(LoadSong(ToneSong("tone_15s.wav", 15.0), true));
  TDiracPreviewForm* dialog = RenderAt(5000, 2);
  ASSERT_NE(dialog->FPreviewStream, 0u);
  EXPECT_EQ(dialog->FLastRender.StartMs, 0);
  EXPECT_EQ(dialog->ProgressBar->maximum(), qint64(15000) * 3528 / 10);
  // The song's own end comes first: at most the blocks that pass the shorter maximum,
  // at least the song less the stretcher's look-ahead.
  const qint64 data = dialog->FPreviewImage->size() - 44;
  EXPECT_EQ(data % kBlockBytes16, 0);
  EXPECT_LE(data, (qint64(15000) * 3528 / 10 / 10240 + 1) * kBlockBytes16);
  EXPECT_GE(data, qint64(14.0 * 44100) * 4);
  // The loop wraps without a click: the last block fades out as well.
  const std::vector<std::int16_t> samples = ImageSamples(*dialog->FPreviewImage);
  const std::size_t last = samples.size() - kBlockSamples;
  for (int i = 0; i < kBlockSamples; ++i)
    ASSERT_LE(std::abs(samples[last + i]), 32767 * (kBlockSamples - i) / kBlockSamples + 1) << i;
}

// Songs read through FFmpeg's libraries and libsndfile, played directly (AAC in M4A at
// 44,100 Hz) or from the converted file (Opus at 48 kHz): the preview is in tune.
TEST_F(PreviewRenderTest, RendersM4aAndOpusSongsInTune) {
  const QString wav = ToneSong("tone_30s_for_encoding.wav", 30.0);
  for (const QStringList& encoding : {QStringList{"m4a", "-c:a", "aac", "-b:a", "192k"},
                                      QStringList{"opus", "-ar", "48000", "-c:a", "libopus", "-b:a", "160k"}}) {
    SCOPED_TRACE(encoding[0].toStdString());
    const QString song = QString(wav).replace(".wav", "." + encoding[0]);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y", "-i", wav} + encoding.mid(1) + QStringList{song});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    ASSERT_TRUE(LoadSong(song, true));
    EXPECT_EQ(AudioPlayer->FTempFile.isEmpty(), encoding[0] == "m4a");
    TDiracPreviewForm* dialog = RenderAt(2000, 2);
    ASSERT_NE(dialog->FPreviewStream, 0u);
    const std::vector<float> left = Channel(AsFloat(ImageSamples(*dialog->FPreviewImage)), 2, 0);
    const std::size_t frames = left.size();
    ASSERT_GT(frames, std::size_t(20 * 44100));
    EXPECT_NEAR(Cents(SineFrequency(left, frames / 4, frames / 2, 44100), kTransposedA), 0.0, 3.0);
    dialog->close();
  }
}

TEST_F(PreviewRenderTest, CancelStopsAfterTheCurrentBlockWithoutAStream) {
  ASSERT_TRUE(LoadSong(ShortSong(), true));
  TransposeTo(2);
  TDiracPreviewForm* dialog = OpenDialog();
  bool sawRendering = false;
  Later(50, [&] {
    sawRendering = dialog->FRendering && dialog->Btn_Close->text() == "Cancel" && !dialog->Btn_Preview->isEnabled() &&
                   !dialog->CB_DiracLambda->isEnabled() && !dialog->Btn_Play->isEnabled();
    QTest::mouseClick(dialog->Btn_Close, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
  });
  QTest::mouseClick(dialog->Btn_Preview, Qt::LeftButton);
  EXPECT_TRUE(sawRendering);
  EXPECT_EQ(dialog->FPreviewStream, 0u);
  EXPECT_FALSE(dialog->FRendering);
  EXPECT_TRUE(dialog->Btn_Preview->isEnabled());
  EXPECT_FALSE(dialog->Btn_Play->isEnabled());
  EXPECT_EQ(dialog->Btn_Play->Tag, 0);
  EXPECT_EQ(dialog->Btn_Close->text(), "Close");
  EXPECT_TRUE(dialog->CB_DiracLambda->isEnabled());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_LT(dialog->FPreviewImage->size(), 44 + 690 * kBlockBytes16);
  EXPECT_TRUE(Messages().empty());
}

// The song's file fails during the render: one message with the reason, and no preview
// (not the part before the failure followed by silence).
TEST_F(PreviewRenderTest, ReadErrorInTheSongStopsTheRenderWithAMessage) {
  const QString song = ToneSong("tone_30s_failing.wav", 30.0);
  ASSERT_TRUE(LoadSong(song, true));
  TransposeTo(2);
  TDiracPreviewForm* dialog = OpenDialog();
  int broken = 0;
  Later(50, [&] { broken = read_faults::BreakOpenFile(song.toStdString()); });
  QTest::mouseClick(dialog->Btn_Preview, Qt::LeftButton);
  EXPECT_GE(broken, 2);  // the render's own channels, and the engine's
  EXPECT_EQ(MessageTexts(), QStringList{SongReadErrorText()});
  EXPECT_EQ(dialog->FPreviewStream, 0u);
  EXPECT_FALSE(dialog->FRendering);
  EXPECT_TRUE(dialog->Btn_Preview->isEnabled());
  EXPECT_FALSE(dialog->Btn_Play->isEnabled());
}

TEST_F(PreviewRenderTest, HandsTheChosenAlgorithmQualityAndFormantToItsInstances) {
  ASSERT_TRUE(LoadSong(ShortSong(), true));
  TransposeTo(3);
  TDiracPreviewForm* dialog = OpenDialog();
  dialog->CB_DiracLambda->setCurrentText("Highest frequency localization");
  dialog->CB_DiracQuality->setCurrentText("Best quality (very slow)");
  dialog->CB_DiracFormant->setChecked(true);
  Later(50, [&] { dialog->Btn_CloseClick(); });
  dialog->Btn_PreviewClick();
  EXPECT_EQ(dialog->FLastRender.Lambda, 205);
  EXPECT_EQ(dialog->FLastRender.Quality, 303);
  EXPECT_TRUE(dialog->FLastRender.FormantSet);
  EXPECT_TRUE(Messages().empty()) << MessageTexts().join("|").toStdString();

  // A tempo change without transposition: no formant factor, the pitch factor being 1.
  TransposeTo(0);
  MainForm->Btn_TempoUpClick();
  ASSERT_EQ(AudioPlayer->FPitchFactor, 1.0);
  ASSERT_NE(AudioPlayer->FTimeFactor, 1.0);
  dialog = OpenDialog();
  dialog->CB_DiracLambda->setCurrentIndex(3);
  dialog->CB_DiracQuality->setCurrentIndex(1);
  Later(50, [&] { dialog->Btn_CloseClick(); });
  dialog->Btn_PreviewClick();
  EXPECT_FALSE(dialog->FLastRender.FormantSet);
  EXPECT_EQ(dialog->FLastRender.Lambda, 203);
  EXPECT_EQ(dialog->FLastRender.Quality, 301);
}

TEST_F(PreviewRenderTest, SecondPreviewClickDuringARenderIsRefused) {
  ASSERT_TRUE(LoadSong(ShortSong(), true));
  TransposeTo(2);
  TDiracPreviewForm* dialog = OpenDialog();
  bool previewStayedDisabled = false, stillRendering = false;
  Later(50, [&] {
    MainForm->Btn_PreviewClick();  // the main window's button while the render runs
    previewStayedDisabled = !dialog->Btn_Preview->isEnabled();
    dialog->Btn_PreviewClick();  // returns at once instead of starting a second render
    stillRendering = dialog->FRendering && dialog->Btn_Close->text() == "Cancel";
    dialog->Btn_CloseClick();
  });
  dialog->Btn_PreviewClick();
  EXPECT_TRUE(previewStayedDisabled);
  EXPECT_TRUE(stillRendering);
  EXPECT_FALSE(dialog->FRendering);
  EXPECT_EQ(dialog->Btn_Close->text(), "Close");
}

TEST_F(PreviewRenderTest, NewLoadDuringTheRenderLeavesItOnItsOwnChannels) {
  // A mono song plays from a converted temporary copy; loading another song during the
  // render deletes that copy, and the render still completes from its open channels.
  ASSERT_TRUE(LoadSong(ToneSong("mono_48k_60s.wav", 60.0, 48000, 1), true));
  ASSERT_FALSE(AudioPlayer->FTempFile.isEmpty());
  const QString tempFile = AudioPlayer->FTempFile;
  TransposeTo(2);
  TDiracPreviewForm* dialog = OpenDialog();
  bool tempGone = false;
  Later(100, [&] {
    LoadSong(ToneSong("dialog_short.wav", 30.0), true);
    tempGone = !QFile::exists(tempFile);
  });
  dialog->Btn_PreviewClick();
  EXPECT_TRUE(tempGone);
  EXPECT_EQ(dialog->FLastRender.SourceFile, tempFile);
  ASSERT_NE(dialog->FPreviewStream, 0u);
  EXPECT_EQ(dialog->FPreviewImage->size(), 44 + 690 * kBlockBytes16);
  const std::vector<float> left = Channel(AsFloat(ImageSamples(*dialog->FPreviewImage)), 2, 0);
  const std::size_t frames = left.size();
  EXPECT_NEAR(Cents(SineFrequency(left, frames / 4, frames / 2, 44100), kTransposedA), 0.0, 3.0);
}

TEST_F(PreviewRenderTest, PlaysThePreviewInALoopAfterPausingTheSong) {
  if (!HaveAudioServer()) GTEST_SKIP() << "needs the test audio server";
  ASSERT_TRUE(LoadSong(RampSong(), true));
  TDiracPreviewForm* dialog = RenderAt(60000, 2);
  ASSERT_EQ(dialog->Btn_Play->Tag, 1);

  MainForm->Btn_PlayClick();
  ASSERT_TRUE(AudioPlayer->FPlaying);
  MonitorRecorder recorder;
  QTest::qWait(300);
  QTest::mouseClick(dialog->Btn_Play, Qt::LeftButton);
  EXPECT_FALSE(AudioPlayer->FPlaying);  // the song was paused first
  EXPECT_EQ(dialog->Btn_Play->Tag, 2);
  EXPECT_EQ(dialog->Btn_Play->text(), "Stop");
  EXPECT_FALSE(dialog->Btn_Preview->isEnabled());
  EXPECT_EQ(BASS_ChannelIsActive(dialog->FPreviewStream), BASS_ACTIVE_PLAYING);
  QTest::qWait(1800);
  const std::vector<float> heard = Channel(recorder.Stop(), 2, 0);
  QTest::mouseClick(dialog->Btn_Play, Qt::LeftButton);
  EXPECT_EQ(dialog->Btn_Play->Tag, 1);
  EXPECT_EQ(dialog->Btn_Play->text(), "Play");
  EXPECT_TRUE(dialog->Btn_Preview->isEnabled());
  EXPECT_EQ(BASS_ChannelGetPosition(dialog->FPreviewStream, BASS_POS_BYTE), 0u);

  // The capture ends while the preview still plays; its last second is the preview
  // alone (the song was heard before it).
  ASSERT_GT(heard.size(), std::size_t(44100 * 3 / 2)) << "too little was recorded";
  const std::size_t end = heard.size() - 44100 / 10;
  EXPECT_NEAR(Cents(SineFrequency(heard, end - 44100, 44100, kMonitorRate), kTransposedA), 0.0, 3.0);

  // Playing it again restarts it; Close while it plays stops it before the dialog hides.
  QTest::mouseClick(dialog->Btn_Play, Qt::LeftButton);
  ASSERT_EQ(dialog->Btn_Play->Tag, 2);
  dialog->Btn_CloseClick();
  EXPECT_EQ(BASS_ChannelIsActive(dialog->FPreviewStream), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(dialog->Btn_Play->Tag, 1);
  EXPECT_FALSE(dialog->isVisible());
}

// The loop's later passes leave out the faded ends and join end to start with a
// crossfade: no dip in the sound where it wraps (the fades met at silence there).
TEST_F(PreviewRenderTest, TheLoopWrapsWithoutADip) {
  if (!HaveAudioServer()) GTEST_SKIP() << "needs the test audio server";
  ASSERT_TRUE(LoadSong(ToneSong("tone_2s.wav", 2.0), true));
  TDiracPreviewForm* dialog = RenderAt(0, 2);
  ASSERT_NE(dialog->FPreviewStream, 0u);
  const double imageSeconds = double(dialog->FPreviewImage->size() - 44) / 4 / 44100;
  MonitorRecorder recorder;
  QTest::mouseClick(dialog->Btn_Play, Qt::LeftButton);
  QTest::qWait(int(2 * imageSeconds * 1000) + 600);
  const std::vector<float> heard = Channel(recorder.Stop(), 2, 0);
  QTest::mouseClick(dialog->Btn_Play, Qt::LeftButton);

  std::size_t onset = 0;
  while (onset < heard.size() && std::abs(heard[onset]) < 0.05f) ++onset;
  const auto window = std::size_t(kMonitorRate / 200);  // 5 ms, two periods of the tone
  const std::size_t first = onset + kMonitorRate / 10, last = onset + std::size_t(2 * imageSeconds * kMonitorRate);
  ASSERT_LT(last + window, heard.size()) << "too little was recorded";
  std::vector<float> peaks;
  for (std::size_t at = first; at + window <= last; at += window)
    peaks.push_back(*std::max_element(heard.begin() + std::ptrdiff_t(at), heard.begin() + std::ptrdiff_t(at + window),
                                      [](float a, float b) { return std::abs(a) < std::abs(b); }));
  for (float& peak : peaks) peak = std::abs(peak);
  std::vector<float> sorted = peaks;
  std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
  const float steady = sorted[sorted.size() / 2];
  for (std::size_t i = 0; i < peaks.size(); ++i)
    ASSERT_GT(peaks[i], 0.5f * steady) << "a dip " << double(i * window) / kMonitorRate << " s into the loop";
}

TEST_F(PreviewRenderTest, SecondRenderReplacesTheFirst) {
  ASSERT_TRUE(LoadSong(ShortSong(), true));
  TDiracPreviewForm* dialog = RenderAt(0, 2);
  const HSTREAM first = dialog->FPreviewStream;
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(BASS_ChannelPlay(first, true));
  dialog->Btn_CloseClick();
  dialog = RenderAt(20000, 2);
  EXPECT_EQ(BASS_ChannelIsActive(first), BASS_ACTIVE_STOPPED);
  EXPECT_FALSE(BASS_ChannelPlay(first, true));  // freed: a stale handle
  EXPECT_NE(dialog->FPreviewStream, 0u);
  EXPECT_EQ(dialog->FLastRender.StartMs, 5000);
}
