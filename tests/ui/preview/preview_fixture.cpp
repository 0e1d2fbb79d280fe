#include "preview_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <memory>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "support/signals.h"
#include "support/sound_files.h"
#include "ui/preview/TL_DiracPreview.h"

namespace preview_test {
namespace {

std::vector<MessageRecord> recorded;

// The program's windows, created in the program's order once for the whole run, with
// settings in a private folder so that no stored choice of the user leaks in.
class ProgramEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", folder_->filePath("config").toUtf8());
    QDir().mkpath(folder_->filePath("config"));
    static int argc = 1;
    static char name[] = "preview_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    SetMessageBoxHandler([](const MessageRecord& record) {
      recorded.push_back(record);
      return record.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    });
    MainForm = new TMainForm(QStringList());
    // The test server's float sink, whose monitor the playback test records.
    MainForm->FAudioDeviceName = "TestSink";
    AudioPlayer = new TAudioPlayer(MainForm, MainForm->FAudioDeviceName);
    DiracPreviewForm = new TDiracPreviewForm(MainForm);
  }
  void TearDown() override {
    delete DiracPreviewForm;
    DiracPreviewForm = nullptr;
    delete AudioPlayer;
    AudioPlayer = nullptr;
    delete MainForm;
    MainForm = nullptr;
    SetMessageBoxHandler(nullptr);
    app_.reset();
    folder_.reset();
  }
  static QString SongFolder() {
    static QTemporaryDir songs;
    return songs.path();
  }

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<QApplication> app_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

}  // namespace

QString ToneSong(const QString& name, double seconds, int sampleRate, int channels, double frequency,
                 double startAmplitude, double endAmplitude) {
  const QString path = QDir(ProgramEnvironment::SongFolder()).filePath(name);
  if (QFile::exists(path)) return path;
  std::vector<float> samples = Sine(frequency, seconds, sampleRate, channels, 1.0f);
  const std::size_t frames = samples.size() / std::size_t(channels);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double at = double(i / std::size_t(channels)) / double(frames);
    samples[i] *= float(startAmplitude + (endAmplitude - startAmplitude) * at);
  }
  return WriteWav(path, samples, sampleRate, channels) ? path : QString();
}

std::vector<MessageRecord>& Messages() { return recorded; }
void ClearMessages() { recorded.clear(); }
QStringList MessageTexts() {
  QStringList texts;
  for (const MessageRecord& record : recorded) texts << record.text;
  return texts;
}

bool LoadSong(const QString& path, bool hq) {
  // The song a test wants is often loaded already: keep it (SetUp put tempo, key and
  // position back to neutral) rather than decode and detect it again.
  if (MainForm->FSongLoaded && MainForm->FSongFile == path && MainForm->FUseDirac == hq &&
      AudioPlayer->FTempFile.isEmpty())
    return true;
  MainForm->FDiracToUse = hq;
  MainForm->OpenSong(path);
  // BPM detection starts 40 ms after a load and lets window messages run while it
  // works: let it finish here, so that it does not run a test's timed actions early.
  QTest::qWait(100);
  return MainForm->FSongLoaded;
}

void TransposeTo(int semitones) {
  while (MainForm->FTranspose < semitones) MainForm->Btn_TransposeUpClick();
  while (MainForm->FTranspose > semitones) MainForm->Btn_TransposeDownClick();
}

TDiracPreviewForm* OpenDialog() {
  MainForm->Btn_PreviewClick();
  return DiracPreviewForm;
}

void Later(int ms, std::function<void()> action) { QTimer::singleShot(ms, DiracPreviewForm, std::move(action)); }

std::vector<std::int16_t> ImageSamples(const QByteArray& image) {
  std::vector<std::int16_t> samples;
  if (image.size() < 44) return samples;
  samples.resize(std::size_t(image.size() - 44) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = qFromLittleEndian<std::int16_t>(reinterpret_cast<const uchar*>(image.constData()) + 44 + 2 * i);
  return samples;
}

std::uint32_t Le32(const QByteArray& image, int offset) {
  return qFromLittleEndian<std::uint32_t>(reinterpret_cast<const uchar*>(image.constData()) + offset);
}
std::uint16_t Le16(const QByteArray& image, int offset) {
  return qFromLittleEndian<std::uint16_t>(reinterpret_cast<const uchar*>(image.constData()) + offset);
}

void PreviewTest::SetUp() {
  TDiracPreviewForm* dialog = DiracPreviewForm;
  if (dialog->Btn_Play->Tag == 2) dialog->Btn_PlayClick();
  if (AudioPlayer->FPlaying) MainForm->Btn_StopClick();
  if (MainForm->FSongLoaded) {
    TransposeTo(0);
    if (MainForm->FTempoStep != 0) MainForm->L_TempoChangeClick();
    MainForm->Btn_StopClick();  // back to the start
  }
  if (dialog->isVisible()) dialog->Btn_CloseClick();
  dialog->CB_DiracFormant->setChecked(false);
  ClearMessages();
}

void PreviewTest::TearDown() {
  TDiracPreviewForm* dialog = DiracPreviewForm;
  if (dialog->Btn_Play->Tag == 2) dialog->Btn_PlayClick();
  if (dialog->isVisible()) dialog->Btn_CloseClick();
}

}  // namespace preview_test
