// Program entry: the application title, the four long-lived windows in their
// order, the message loop, and the teardown in the reverse order.
#include <QApplication>
#include <QIcon>

#include "InstanceManager.h"
#include "MprisService.h"
#include "QuitOnSignals.h"
#include "TL_Main.h"
#include "engine/TL_AudioPlayer.h"
#include "forms.h"
#include "ui/options/TL_Options.h"
#include "ui/preview/TL_DiracPreview.h"

int main(int argc, char** argv) {
  // A second copy hands its parameters to the running one and ends here, before it
  // has built anything.
  InstanceManager::Startup(argc, argv);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tonalift"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tonalift-256.png")));
  QuitOnTerminationSignals();

  // Each creation runs to its end before the next window is made: the engine reads
  // the settings the main window loaded and reports back to it.
  new TMainForm(app.arguments().mid(1));  // sets MainForm
  OptionsForm = new TOptionsForm(MainForm);
  AudioPlayer = new TAudioPlayer(MainForm, MainForm->FAudioDeviceName);
  DiracPreviewForm = new TDiracPreviewForm(MainForm);
  MainForm->show();
  // Media keys and sound panels reach the window through the session bus, when the
  // desktop has one.
  (new tonalift::desktop::MprisService(*MainForm))->start();

  const int result = TerminationExitCode() ? TerminationExitCode() : app.exec();

  DestroyForms();
  return result;
}
