// The main window's side of the single-instance hand-over.
#include <QRegularExpression>
#include <QTimer>

#include "InstanceManager.h"
#include "TL_Main.h"
#include "engine/SongFile.h"

// A second start handed its parameters over: the first MP3 or WAV file among them
// goes into the pending-song slot, which opens and plays it once the engine exists,
// and the window comes to the user, also from the minimised state. Parameters that
// name no such file are ignored, and the window stays where it is.
void TMainForm::HandleSecondInstance() {
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  const QStringList lines = InstanceManager::ReceivedParams.split(lineEnd, Qt::SkipEmptyParts);
  for (const QString& line : lines) {
    if (!IsSongFile(line)) continue;
    FAutoloadFile = line;
    FAutoloadNamesMissing = true;
    AutoloadTimer->start();
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    return;
  }
}
