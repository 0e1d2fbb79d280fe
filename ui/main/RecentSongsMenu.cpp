// Recent songs: every song loaded goes to the front of the window's list of ten and
// to the desktop's recently-used list; the LOAD button's context menu opens them.
#include <QFileInfo>
#include <QMenu>

#include "TL_Main.h"
#include "app/SettingNames.h"
#include "platform/system/recently_used.h"
#include "platform/widgets/skin_widgets.h"

void TMainForm::AddRecentSong(const QString& path) {
  FRecentSongs.Add(path);
  WriteSetting(setting_names::kRecentSongs, FRecentSongs.Stored());
  tonalift::system::addRecentlyUsed(path, QStringLiteral("Tonalift"), QStringLiteral("tonalift %u"));
}

void TMainForm::InstallRecentSongsMenu() {
  Btn_File->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Btn_File, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(Btn_File);
    for (const QString& path : FRecentSongs.List()) {
      QAction* song = menu.addAction(QFileInfo(path).fileName(), [this, path] { OpenSong(path); });
      song->setToolTip(path);
      song->setEnabled(QFileInfo(path).isFile());
    }
    if (menu.isEmpty()) menu.addAction("No recent songs")->setEnabled(false);
    menu.exec(Btn_File->mapToGlobal(at));
  });
}
