// SAVE: asks for the file (and for MP3 the bitrate and the tags to keep), then renders the whole song on a
// worker thread with the song's current transposition and tempo, on the engine the song
// runs on: HQ with the lambda, quality and formant choice stored by the HQ preview
// dialog, LQ through the tempo stream. The window stays usable; the gauge shows the
// progress and a small window offers Cancel. Only the UI thread touches windows: the
// worker hands over its progress and outcome in atomics that a timer reads.
#include "ui/main/SaveSong.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "TL_Main.h"
#include "app/SettingNames.h"
#include "engine/SafeOutputFile.h"
#include "engine/SongExport.h"
#include "engine/SongFile.h"
#include "engine/TL_AudioPlayer.h"
#include "forms.h"
#include "platform/stretch/dirac.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/skin_style.h"
#include "platform/widgets/skin_widgets.h"

namespace {

constexpr int kGaugeMaximum = 100000;
constexpr int kPollMs = 50;

SaveFileQuestion FileQuestion;
Mp3Question Mp3Choice;

QString AskFile(QWidget* owner, const QString& folder, const QString& proposedName) {
  if (FileQuestion) return FileQuestion(owner, folder, proposedName);
  QFileDialog dialog(owner, "save to audio file", folder);
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("mp3");
  // One filter per format, in any letter case.
  QStringList filters;
  QString mp3Filter;
  for (const TSaveFormatName& format : kSaveFormats) {
    filters << QStringLiteral("%1 (%2)").arg(QLatin1String(format.filter), AnyCasePattern(format.suffix));
    if (format.format == TSaveFormat::Mp3) mp3Filter = filters.back();
  }
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(mp3Filter);
  // A name typed without an extension gets the one of the chosen filter.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    const qsizetype index = filters.indexOf(filter);
    if (index >= 0) dialog.setDefaultSuffix(kSaveFormats[index].suffix);
  });
  dialog.selectFile(proposedName);
  ApplySkinStyle(&dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

std::optional<TMp3Choice> AskMp3(QWidget* owner, const TMp3Choice& current, bool songIsMp3) {
  if (Mp3Choice) return Mp3Choice(owner, current, songIsMp3);
  QDialog dialog(owner);
  dialog.setWindowTitle(" MP3 settings");
  auto* layout = new QFormLayout(&dialog);
  auto* bitrate = new QComboBox(&dialog);
  for (int kbps : kMp3Bitrates) bitrate->addItem(QStringLiteral("%1 kbps").arg(kbps));
  bitrate->setCurrentIndex(std::clamp(current.BitrateIndex, 0, kMp3BitrateCount - 1));
  auto* v1 = new QCheckBox("Keep the song's ID3v1 tag", &dialog);
  auto* v2 = new QCheckBox("Keep the song's ID3v2 tag", &dialog);
  v1->setChecked(current.KeepId3v1);
  v2->setChecked(current.KeepId3v2);
  v1->setEnabled(songIsMp3);
  v2->setEnabled(songIsMp3);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addRow("Bitrate:", bitrate);
  layout->addRow(v1);
  layout->addRow(v2);
  layout->addRow(buttons);
  ApplySkinStyle(&dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return TMp3Choice{bitrate->currentIndex(), v1->isChecked(), v2->isChecked()};
}

// The tempo as the label shows it, with its unit, or empty while it shows none.
QString TempoText() {
  bool number = false;
  const int value = MainForm->L_Tempo->text().toInt(&number);
  if (!number) return {};
  return AudioPlayer->FBPMChannel != 0 ? QStringLiteral("%1 BPM").arg(value) : QStringLiteral("%1 %").arg(value);
}

// The key change for the proposed name: "+3", "+3 +37 cents".
QString KeyText(int semitones, int cents) {
  const auto signedNumber = [](int n) { return n > 0 ? QStringLiteral("+%1").arg(n) : QString::number(n); };
  return signedNumber(semitones) + (cents != 0 ? QLatin1Char(' ') + signedNumber(cents) + QStringLiteral(" cents") : QString());
}

// The settings of the render: the song's engine, its current key and tempo, and the
// voice reduction as it is heard.
TRenderSettings CurrentRenderSettings() {
  TRenderSettings settings;
  settings.VoiceCut = AudioPlayer->VoiceReductionOn();
  if (MainForm->FUseDirac) {
    settings.Engine = TRenderEngine::Hq;
    settings.Stretch = AudioPlayer->CurrentStretch(kDiracLambdaPreview + std::clamp(MainForm->FDiracLambda, 0, 5),
                                                   kDiracQualityPreview + std::clamp(MainForm->FDiracQuality, 0, 3),
                                                   MainForm->FDiracFormant);
  } else {
    settings.Engine = TRenderEngine::Lq;
    settings.TempoPercent = AudioPlayer->FTempoPercent;
    settings.PitchSemitones = AudioPlayer->FPitchSemitones;
  }
  return settings;
}

// The folder part of a path, with its trailing separator.
QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath() + QLatin1Char('/'); }

// One save: the worker thread and what it hands to the UI thread.
class TSaveJob {
 public:
  explicit TSaveJob(TSaveRequest request) : request_(std::move(request)) {
    worker_ = std::thread([this] {
      result_ = SaveSong(request_, [this](double done) {
        progress_.store(done);
        return !cancel_.load();
      });
      finished_.store(true);
    });
  }
  ~TSaveJob() {
    cancel_.store(true);
    if (worker_.joinable()) worker_.join();
  }
  void Cancel() { cancel_.store(true); }
  bool Finished() const { return finished_.load(); }
  double Progress() const { return progress_.load(); }
  // Only once Finished.
  TSaveResult Result() {
    if (worker_.joinable()) worker_.join();
    return result_;
  }
  const TSaveRequest& Request() const { return request_; }

 private:
  TSaveRequest request_;
  TSaveResult result_;
  std::atomic<double> progress_{0.0};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> finished_{false};
  std::thread worker_;
};

// The small window shown while a save runs: what is saved, and Cancel. It owns the job
// and follows it with a timer; it is deleted when the save ends.
class TSaveProgressForm : public QWidget {
 public:
  TSaveProgressForm(QWidget* owner, TSaveRequest request)
      : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setWindowTitle(" Saving");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Saving %1").arg(QFileInfo(QFile::decodeName(request.Target)).fileName()), this);
    cancel_ = new QPushButton("Cancel", this);
    layout->addWidget(label);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
    job_ = std::make_unique<TSaveJob>(std::move(request));
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_->start(kPollMs);
    if (TMMGauge* gauge = MainForm->SaveTrackBar) {
      gauge->setMaximum(kGaugeMaximum);
      gauge->setProgress(0);
      gauge->show();
    }
  }
  ~TSaveProgressForm() override;

  void Cancel() {
    job_->Cancel();
    cancel_->setEnabled(false);
  }
  // Waits for the worker (the program is ending): the job's destructor cancels and joins.
  void Abandon() { job_.reset(); }

 private:
  void Poll();
  std::unique_ptr<TSaveJob> job_;
  QPushButton* cancel_ = nullptr;
  QTimer* timer_ = nullptr;
};

TSaveProgressForm* RunningSave = nullptr;

TSaveProgressForm::~TSaveProgressForm() {
  if (RunningSave == this) RunningSave = nullptr;
}

void TSaveProgressForm::Poll() {
  if (!job_) return;
  TMMGauge* gauge = MainForm ? MainForm->SaveTrackBar : nullptr;
  if (gauge) gauge->setProgress(qint64(job_->Progress() * kGaugeMaximum));
  if (!job_->Finished()) return;
  timer_->stop();
  const TSaveResult result = job_->Result();
  const QString target = QFile::decodeName(job_->Request().Target);
  job_.reset();
  if (gauge) {
    gauge->setProgress(0);
    gauge->hide();
  }
  RunningSave = nullptr;
  hide();
  switch (result.status) {
    case TSaveResult::Status::Saved:
    case TSaveResult::Status::Cancelled: break;
    case TSaveResult::Status::Refused: ShowMessageBox(MainForm, result.message, ApplicationTitle); break;
    case TSaveResult::Status::Failed:
      ShowMessageBox(MainForm,
                     QStringLiteral("Error saving \"%1\":\r\n%2\r\nNothing was written.").arg(target, result.message),
                     ApplicationTitle, MessageIcon::Error);
      break;
  }
  deleteLater();
}

// The worker reads the audio layer, which the engine closes at exit: a save still
// running when the event loop ends is cancelled and waited for first.
void StopSavingAtQuit() {
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
    if (RunningSave) RunningSave->Abandon();
  });
}

}  // namespace

void SetSaveQuestions(SaveFileQuestion file, Mp3Question mp3) {
  FileQuestion = std::move(file);
  Mp3Choice = std::move(mp3);
}

bool SaveRunning() { return RunningSave != nullptr; }

void CancelSave() {
  if (RunningSave) RunningSave->Cancel();
}

QString ProposedSaveName() {
  QString changes = QStringLiteral("key ") + KeyText(MainForm->FTranspose, MainForm->FCents);
  const QString tempo = TempoText();
  if (!tempo.isEmpty()) changes += QStringLiteral(", ") + tempo;
  return QFileInfo(MainForm->FSongFile).completeBaseName() + QStringLiteral(" (") + changes + QStringLiteral(").mp3");
}

void TMainForm::PMF_SaveClick() {
  if (RunningSave) {
    RunningSave->raise();
    return;
  }
  if (!FSongLoaded || !AudioPlayer) return;
  // Everything the save depends on is read now: changes made while it runs do not reach it.
  const QString song = FSongFile;
  const TRenderSettings settings = CurrentRenderSettings();
  const QString tempo = TempoText();
  const int transpose = FTranspose;
  const int cents = FCents;

  const QString folder = QFileInfo(FDestinationPath).isDir() ? FDestinationPath : FolderOf(song);
  QString target = AskFile(this, folder, ProposedSaveName());
  if (target.isEmpty()) return;
  target = QFileInfo(target).absoluteFilePath();
  TSaveFormat format;
  if (!FormatForName(target, format)) {
    target += QStringLiteral(".mp3");
    format = TSaveFormat::Mp3;
  }
  if (SameFile(QFile::encodeName(song), QFile::encodeName(target)) || QFileInfo(song).absoluteFilePath() == target) {
    ShowMessageBox(this, "The song cannot be saved onto its own file!\r\nPlease choose another name.",
                   ApplicationTitle);
    return;
  }

  TSaveRequest request;
  request.Source = QFile::encodeName(song);
  request.Target = QFile::encodeName(target);
  request.Format = format;
  request.Render = settings;
  if (format == TSaveFormat::Mp3) {
    const bool songIsMp3 = QFileInfo(song).suffix().compare("mp3", Qt::CaseInsensitive) == 0;
    const auto choice = AskMp3(this, {FMP3BitrateIndex, FPreserveID3v1Tag, FPreserveID3v2Tag}, songIsMp3);
    if (!choice) return;
    if (choice->BitrateIndex != FMP3BitrateIndex) {
      FMP3BitrateIndex = choice->BitrateIndex;
      WriteSetting(setting_names::kMp3BitrateIndex, FMP3BitrateIndex);
    }
    if (songIsMp3 && choice->KeepId3v1 != FPreserveID3v1Tag) {
      FPreserveID3v1Tag = choice->KeepId3v1;
      WriteSetting(setting_names::kPreserveId3v1Tag, FPreserveID3v1Tag);
    }
    if (songIsMp3 && choice->KeepId3v2 != FPreserveID3v2Tag) {
      FPreserveID3v2Tag = choice->KeepId3v2;
      WriteSetting(setting_names::kPreserveId3v2Tag, FPreserveID3v2Tag);
    }
    request.Mp3Kbps = Mp3BitrateForIndex(FMP3BitrateIndex);
    request.CopyId3v1 = FPreserveID3v1Tag;
  }
  // The song's tags, as the setting to keep them says.
  request.CopyId3v2 = FPreserveID3v2Tag;
  request.Note = QStringLiteral("Tonalift: ") + KeyChangeNote(transpose, cents) +
                 (tempo.isEmpty() ? QString() : QStringLiteral(", tempo ") + tempo);
  const QString destination = FolderOf(target);
  if (destination != FDestinationPath) {
    FDestinationPath = destination;
    WriteSetting(setting_names::kDestinationPath, destination);
  }

  RunningSave = new TSaveProgressForm(this, std::move(request));
  RunningSave->adjustSize();
  RunningSave->move(frameGeometry().center() - RunningSave->rect().center());
  RunningSave->show();
  StopSavingAtQuit();
}
