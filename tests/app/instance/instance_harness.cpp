// A copy of the program for the single-instance tests: the program's own entry
// (the single-instance start-up, then the four windows in their order) with what the
// tests need to watch it from outside. Whenever the main window's state changes it
// prints one line on stdout:
//   state<TAB>active=0|1<TAB>minimized=0|1<TAB>received=<text><TAB>autoload=<path>
//        <TAB>song=<path><TAB>playing=0|1
// (CR and LF in the received text written as \r and \n), and one line
//   handed<TAB><text>
// for every message handed to the main window. Message boxes, also those of the
// start-up step, are printed as "box<TAB><text>" and answered OK instead of being
// shown.
//
// HARNESS_START_DELAY_MS: waits that long after the start-up step, before building
// anything, as a copy on a slow machine would (one whose audio server hangs).
// HARNESS_ANSWER_WAIT_MS: as a second copy, waits that long for the running copy's
// answer instead of the program's own bound. HARNESS_MINIMIZED=1: shows the main
// window minimised, with another window of the program active.
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "InstanceManager.h"
#include "QuitOnSignals.h"
#include "TL_Main.h"
#include "engine/TL_AudioPlayer.h"
#include "forms.h"
#include "platform/widgets/message_box.h"
#include "ui/options/TL_Options.h"
#include "ui/preview/TL_DiracPreview.h"

namespace {

QString Escaped(QString text) { return text.replace('\r', QLatin1String("\\r")).replace('\n', QLatin1String("\\n")); }

QString StateLine() {
  return QStringLiteral("state\tactive=%1\tminimized=%2\treceived=%3\tautoload=%4\tsong=%5\tplaying=%6")
      .arg(MainForm->isActiveWindow() ? 1 : 0)
      .arg(MainForm->isMinimized() ? 1 : 0)
      .arg(Escaped(InstanceManager::ReceivedParams), MainForm->FAutoloadFile,
           MainForm->FSongLoaded ? MainForm->FSongFile : QString())
      .arg(AudioPlayer && AudioPlayer->FPlaying ? 1 : 0);
}

void Print(const QString& line) {
  std::fputs(line.toUtf8().append('\n').constData(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  SetMessageBoxHandler([](const MessageRecord& box) {
    Print(QStringLiteral("box\t") + Escaped(box.text));
    return box.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  });
  const int answerWait = qEnvironmentVariableIntValue("HARNESS_ANSWER_WAIT_MS");
  InstanceManager::Startup(argc, argv, answerWait > 0 ? answerWait : InstanceManager::kAnswerWaitMs);
  if (const int delay = qEnvironmentVariableIntValue("HARNESS_START_DELAY_MS")) QThread::msleep(delay);

  QApplication app(argc, argv);
  QuitOnTerminationSignals();

  new TMainForm(app.arguments().mid(1));
  const std::function<void()> handOver = InstanceManager::OnSecondInstance;
  InstanceManager::OnSecondInstance = [handOver] {
    Print(QStringLiteral("handed\t") + Escaped(InstanceManager::ReceivedParams));
    handOver();
  };
  OptionsForm = new TOptionsForm(MainForm);
  AudioPlayer = new TAudioPlayer(MainForm, MainForm->FAudioDeviceName);
  DiracPreviewForm = new TDiracPreviewForm(MainForm);
  MainForm->show();

  QWidget other;
  if (qEnvironmentVariableIntValue("HARNESS_MINIMIZED")) {
    MainForm->showMinimized();
    other.setWindowTitle(QStringLiteral("another window"));
    other.show();
    other.activateWindow();
  }

  QString last;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&last] {
    const QString line = StateLine();
    if (line != last) Print(line);
    last = line;
  });
  watch.start(20);

  const int result = TerminationExitCode() ? TerminationExitCode() : app.exec();
  delete DiracPreviewForm;
  delete AudioPlayer;
  delete OptionsForm;
  delete MainForm;
  return result;
}
