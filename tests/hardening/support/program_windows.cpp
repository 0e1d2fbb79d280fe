/*
 * Builds one shared Program on the first EnsureProgram() call and keeps it until the test
 * environment's teardown. The device argument counts on that first call alone. The accessors
 * dereference the pointer unchecked, so a test calls EnsureProgram() before them.
 */
#include "hardening/support/program_windows.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine/engine_fixture.h"

namespace hardening {
namespace {

struct Program {
  std::unique_ptr<QTemporaryDir> folder;
  std::unique_ptr<PrivateSink> sink;
  std::vector<MessageRecord> messages;
};
Program* program = nullptr;

// Tears the windows down in the reverse order of their creation at the end.
class ProgramEnvironment : public ::testing::Environment {
 public:
  // The windows go while the application still exists, and the message handler is removed before
  // the record it writes to is deleted. Without a Program, when every test was skipped, there is
  // nothing to undo.
  void TearDown() override {
    if (!program) return;
    DestroyForms();
    SetMessageBoxHandler(nullptr);
    program->sink.reset();
    delete qApp;
    delete program;
    program = nullptr;
  }
};
// Registered during static initialisation, before the tests run; googletest takes ownership of the
// object.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

}  // namespace

bool EnsureProgram(const QString& device) {
  if (!qEnvironmentVariableIsSet("PULSE_SERVER")) return false;
  if (program) return true;
  program = new Program;
  // QApplication keeps references to argc and argv, so they must outlive this call.
  static int argc = 1;
  static char name[] = "hardening_tests";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QApplication(argc, argv);
  program->folder = std::make_unique<QTemporaryDir>();
  if (device.isEmpty())
    program->sink = std::make_unique<PrivateSink>();
  // Installed before the windows are created, so that a message from their construction is
  // recorded too.
  SetMessageBoxHandler([](const MessageRecord& record) {
    program->messages.push_back(record);
    return MessageAnswer::Ok;
  });
  MainForm = new TMainForm(QStringList{});
  MainForm->FAudioDeviceName = program->sink ? program->sink->description : device;
  AudioPlayer = new TAudioPlayer(MainForm, MainForm->FAudioDeviceName);
  return (!program->sink || program->sink->ok()) && AudioPlayer->FBassReady && MainForm->FPlayerCreated;
}

PrivateSink& Sink() { return *program->sink; }
std::vector<MessageRecord>& Messages() { return program->messages; }
void ClearMessages() { program->messages.clear(); }
QString Folder() { return program->folder->path(); }

}  // namespace hardening
