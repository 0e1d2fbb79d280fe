// The main window's creation, settings, exit, frame, help and about.
#include "TL_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include "FileVersionInfo.h"
#include "InstanceManager.h"
#include "ScreenSnap.h"
#include "TL_About.h"
#include "app/SettingNames.h"
#include "engine/SongFile.h"
#include "engine/TL_AudioPlayer.h"
#include "forms.h"
#include "platform/system/program_launcher.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/skin_style.h"
#include "platform/widgets/skin_widgets.h"

const QString ApplicationTitle = QStringLiteral(" Tonalift");

namespace {

const QString kSettingsKey = QStringLiteral("SOFTWARE\\Corvane\\Tonalift");
constexpr int kClientWidth = 518;
constexpr int kClientHeight = 150;
constexpr int kSnapPauseMs = 150;

}  // namespace

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  MainForm = this;
  MyRegistry = std::make_unique<TMyRegistry>();
  VersionInfo = std::make_unique<TFileVersionInfo>();

  setWindowTitle(ApplicationTitle);
  setFixedSize(kClientWidth, kClientHeight);
  BuildLayout();
  // The popups opened from the window's parts (menus, tooltips, a line edit's menu)
  // wear the skin. The sheet goes on the parts, not on the window: a dialog the window
  // owns would inherit it, and its controls lose their fonts when it sets its own.
  for (QWidget* part : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) ApplySkinPopupStyle(part);
  InstallRecentSongsMenu();
  InstallTempoCorrectionMenu();

  SnapTimer = new QTimer(this);
  SnapTimer->setSingleShot(true);
  SnapTimer->setInterval(kSnapPauseMs);
  connect(SnapTimer, &QTimer::timeout, this, &TMainForm::SnapToScreenEdges);

  FormCreate(arguments);

  if (const QScreen* display = screen()) move(display->availableGeometry().center() - rect().center());
}

TMainForm::~TMainForm() {
  FormDestroy();
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::FormCreate(const QStringList& arguments) {
  FPlayerCreated = false;
  if (logicalDpiY() == 96) setFixedHeight(kClientHeight);
  InstanceManager::OnSecondInstance = [form = QPointer<TMainForm>(this)] {
    if (form) form->HandleSecondInstance();
  };

  SavedFPUControlWord = CurrentFloatMode();
  SetProgramFloatMode();

  LoadSettings();

  FAutoloadFile = !arguments.isEmpty() && IsSongFile(arguments.first()) ? arguments.first() : QString();
  FAutoloadNamesMissing = true;
  if (!FAutoloadFile.isEmpty()) AutoloadTimer->start();
}

void TMainForm::FormDestroy() { RestoreFloatMode(SavedFPUControlWord); }

// Reads every setting once: a present value with its typed read (the unreadable
// value as default), a missing one takes the absent value. The first start
// creates the empty key and writes nothing.
void TMainForm::LoadSettings() {
  TMyRegistry& registry = *MyRegistry;
  registry.CanCreate = true;
  registry.RegPath = kSettingsKey;
  registry.RootKey = HKeys::kHKEY_CURRENT_USER;
  registry.Open();
  registry.SaveNewKey = false;

  const auto readString = [&](const char* name, const QString& absent, const QString& unreadable) {
    return registry.ValueExists(QString(), name) ? registry.ReadString(QString(), name, unreadable) : absent;
  };
  const auto readInteger = [&](const char* name, int absent, int unreadable) {
    return registry.ValueExists(QString(), name) ? registry.ReadInteger(QString(), name, unreadable) : absent;
  };
  const auto readBool = [&](const char* name, bool absent, bool unreadable) {
    return registry.ValueExists(QString(), name) ? registry.ReadBool(QString(), name, unreadable) : absent;
  };
  try {
    FAudioDeviceName = readString(setting_names::kAudioDeviceName, QString(), QString());
    FDiracToUse = readBool(setting_names::kDiracToUse, true, true);
    FDiracFormant = readBool(setting_names::kDiracFormant, false, true);
    FDiracLambda = readInteger(setting_names::kDiracLambda, 3, 0);
    FDiracQuality = readInteger(setting_names::kDiracQuality, 1, 0);
    FDiracLiveChanges = readBool(setting_names::kDiracLiveChanges, false, false);
    FSourcePath = readString(setting_names::kSourcePath, QString(), QString());
    FDestinationPath = readString(setting_names::kDestinationPath, QString(), QString());
    FMP3BitrateIndex = readInteger(setting_names::kMp3BitrateIndex, 0, 0);
    FPreserveID3v1Tag = readBool(setting_names::kPreserveId3v1Tag, true, true);
    FPreserveID3v2Tag = readBool(setting_names::kPreserveId3v2Tag, true, true);
    FRememberKeyAndTempo = readBool(setting_names::kRememberKeyAndTempo, false, false);
    FRecentSongs.Set(readString(setting_names::kRecentSongs, QString(), QString()));
    FSongMemories.Load(registry);
  } catch (...) {
    // An unexpected failure ends the loading; what was not read keeps its initial value.
  }
  registry.Close();
}

// Writes one setting through at once. A failed write shows one warning box (from
// the store); the in-memory value the caller already set stays in force.
void TMainForm::WriteSetting(const QString& name, const QVariant& value) {
  WriteToStore([&](TMyRegistry& registry) {
    switch (value.metaType().id()) {
      case QMetaType::Bool: registry.WriteBool(QString(), name, value.toBool()); break;
      case QMetaType::QString: registry.WriteString(QString(), name, value.toString()); break;
      default: registry.WriteInteger(QString(), name, value.toInt()); break;
    }
  });
}

void TMainForm::WriteToStore(const std::function<void(TMyRegistry&)>& write) {
  TMyRegistry& registry = *MyRegistry;
  registry.CanCreate = true;
  registry.RegPath = kSettingsKey;
  registry.RootKey = HKeys::kHKEY_CURRENT_USER;
  registry.Open();
  try {
    write(registry);
  } catch (...) {
  }
  registry.Close();
  registry.CanCreate = false;
}

void TMainForm::Img_ExitClick() {
  if (ShowMessageBox(this, QStringLiteral("Close") + ApplicationTitle + QStringLiteral("?"), ApplicationTitle,
                     MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
    return;
  }
  if (AudioPlayer && AudioPlayer->FPlaying) Btn_StopClick();
  QThread::msleep(200);
  QCoreApplication::quit();
}

void TMainForm::PMF_ExitClick() { Img_ExitClick(); }

// A close request from the system ends the program at once, without the question;
// the teardown is the same as after the exit image.
void TMainForm::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}

void TMainForm::TopMMPanelMouseDown(Qt::MouseButton button) {
  if (button != Qt::LeftButton) return;
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (QWindow* window = windowHandle()) window->startSystemMove();
}

void TMainForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (isVisible() && !isMinimized()) SnapTimer->start();
}

void TMainForm::SnapToScreenEdges() {
  const QScreen* display = screen();
  if (!display || isMinimized()) return;
  const QPoint snapped = SnapToEdges(frameGeometry(), display->availableGeometry());
  if (snapped != frameGeometry().topLeft()) move(snapped);
}

void TMainForm::Img_MinimizeClick() { showMinimized(); }

void TMainForm::Btn_HelpClick() {
  const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/OperatingManual");
  const int result = LaunchProgram(path);
  if (result > 32) return;

  const QString quotedPath = '"' + path + '"';
  QString message;
  switch (result) {
    case 0: message = QStringLiteral("Out of memory or resources"); break;
    case 2: message = QStringLiteral("File ") + quotedPath + QStringLiteral(" not found"); break;
    case 5: message = QStringLiteral("Access to file ") + quotedPath + QStringLiteral(" denied"); break;
    case 8: message = QStringLiteral("There was not enough memory to complete the operation."); break;
    default: message = QStringLiteral("Unexpected error completing the operation."); break;
  }
  ShowMessageBox(this, message, QStringLiteral(" Error"), MessageIcon::None, MessageButtons::Ok);
}

void TMainForm::Btn_AboutClick() {
  QPointer<TAboutForm> about = new TAboutForm(this);
  about->L_Version->setText(AboutVersionLine(QDate::currentDate().year(), VersionInfo->FileVersion));
  about->exec();
  delete about;
}
