// How a song gets in: the LOAD button with its file dialog, a drop of one file on
// the window, and the pending-song slot that a timer opens and plays. All of them
// end in OpenSong.
#include <algorithm>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include "TL_Main.h"
#include "app/SettingNames.h"
#include "engine/SongFile.h"
#include "engine/TL_AudioPlayer.h"
#include "forms.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/skin_style.h"
#include "platform/widgets/skin_widgets.h"

namespace {

// The folder part of a path: everything up to and including the last separator.
QString FolderPart(const QString& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? QString() : path.left(slash + 1);
}

// The source folder is stored lower-cased. On a case-sensitive file system that
// name may not exist as written, so find the folder whose name matches it when
// letter case is ignored, component by component.
QString ExistingFolderIgnoringCase(const QString& folder) {
  if (folder.isEmpty() || QFileInfo(folder).isDir()) return folder;
  const QStringList parts = folder.split('/', Qt::SkipEmptyParts);
  QDir dir = QDir::root();
  for (const QString& part : parts) {
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    const auto match = std::find_if(entries.begin(), entries.end(),
                                    [&](const QString& entry) { return entry.compare(part, Qt::CaseInsensitive) == 0; });
    if (match == entries.end()) return folder;
    dir.cd(*match);
  }
  return dir.absolutePath() + '/';
}

// The song state and labels every load starts from.
void ResetSongControls(TMainForm* form) {
  form->L_Transpose->setText("0");
  form->FTranspose = 0;
  form->FCents = 0;
  AudioPlayer->FPitchSemitones = 0.0f;
  form->L_Key->clear();
  form->L_RecordedTuning->clear();
  form->L_Tempo->setText("-");
  form->TempoGauge->hide();
  form->FTempoStep = 0;
  AudioPlayer->FTempoPercent = 0.0f;
  form->L_SongPosition->setText("0:00.00");
  form->TrackBar->setToolTip("0 ms");
  form->TrackBar->setPosition(0);
}

}  // namespace

void TMainForm::PMF_LoadClick() {
  if (AudioPlayer->FDeviceCount == 0) {
    ShowMessageBox(this, "There is no audio interface in your computer!\r\nTherefor no audio playback posible!",
                   ApplicationTitle);
    return;
  }
  QFileDialog dialog(this, "Open audio file", ExistingFolderIgnoringCase(FSourcePath));
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // a typed name need not exist
  dialog.setDefaultSuffix("mp3");
  // Each filter shows its text; the patterns in the last parentheses do the matching
  // and accept either letter case. All songs first, then one filter per format.
  QStringList shownAll, matchAll, filters;
  for (const TSongFormat& format : SongFormats()) {
    QStringList shown, match;
    for (const QString& suffix : format.suffixes) {
      shown << "*." + suffix;
      match << AnyCasePattern(suffix);
    }
    filters << QStringLiteral("%1 (%2) (%3)").arg(format.name, shown.join(", "), match.join(' '));
    shownAll << shown;
    matchAll << match;
  }
  filters.prepend(QStringLiteral("All songs (%1) (%2)").arg(shownAll.join(", "), matchAll.join(' ')));
  dialog.setNameFilters(filters);
  ApplySkinStyle(&dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;

  // Only a name without any extension is taken for an MP3.
  QString name = dialog.selectedFiles().first();
  if (QFileInfo(name).suffix().isEmpty()) name += ".mp3";

  const QString folder = FolderPart(name).toLower();
  if (FSourcePath.toLower() != folder) {
    FSourcePath = folder;
    WriteSetting(setting_names::kSourcePath, FSourcePath);
  }
  OpenSong(name);
}

namespace {

// Drops are taken as copies only, whatever the source proposes: a file manager told
// Move would delete the user's song. A source that cannot copy is turned away.
bool TakeAsCopy(QDropEvent* event) {
  if (!event->mimeData()->hasUrls() || !(event->possibleActions() & Qt::CopyAction)) return false;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* event) { TakeAsCopy(event); }

void TMainForm::dropEvent(QDropEvent* event) {
  if (!TakeAsCopy(event)) return;
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) paths << url.toLocalFile();
  raise();
  activateWindow();
  DropedFilesDropFiles(paths);
}

void TMainForm::DropedFilesDropFiles(const QStringList& paths) {
  if (AudioPlayer && AudioPlayer->FDeviceCount == 0) return;
  if (paths.size() != 1) return;  // a folder counts as an item too
  if (!IsSongFile(paths.first())) return;
  FAutoloadFile = paths.first();
  FAutoloadNamesMissing = false;
  AutoloadTimer->start();
}

void TMainForm::AutoloadTimerTimer() {
  if (!FPlayerCreated) return;
  AutoloadTimer->stop();
  if (!QFileInfo(FAutoloadFile).isFile()) {
    if (FAutoloadNamesMissing && !QFileInfo::exists(FAutoloadFile))
      ShowMessageBox(this, NoSuchSongText(FAutoloadFile), ApplicationTitle);
    return;
  }
  OpenSong(FAutoloadFile);
  // Not when a song handed over while this load's message was shown is playing now.
  if (FSongLoaded && !AudioPlayer->FPlaying) Btn_PlayClick();
}

void TMainForm::OpenSong(const QString& name) {
  RememberSong();
  // The load closes the song first; a message it shows lets other loads run meanwhile.
  FSongLoaded = false;
  ResetSongControls(this);
  AudioPlayer->SetVolume(100);
  FUseDirac = FDiracToUse;
  const std::optional<TSongMemory> memory = RecallSong(name);
  const quint64 loadsBefore = AudioPlayer->LoadCount();
  const bool loaded = AudioPlayer->LoadSong(name, SongSettings());
  // A song handed over or dropped while this load's message was shown has been
  // opened since: it is the song now.
  if (AudioPlayer->LoadCount() > loadsBefore + 1) return;
  if (loaded) {
    Btn_File->setToolTip(name);
    FSongLoaded = true;
    FSongFile = name;
    TrackBar->setMaximum(AudioPlayer->SongLengthMs());
    if (memory) RestoreSong(*memory);
    AddRecentSong(name);
  } else {
    Btn_File->setToolTip(QString());
    FSongLoaded = false;
  }
  ShowSongState();
}

void TMainForm::UnloadSong() {
  if (!FSongLoaded) return;
  FSongLoaded = false;
  AudioPlayer->CloseSong();
  ResetSongControls(this);
  Btn_File->setToolTip(QString());
  ShowSongState();
}
