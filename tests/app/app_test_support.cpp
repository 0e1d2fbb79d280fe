/*
 * Runs shell tests on one QApplication, made by the first SetUp and shared until the program ends,
 * with XDG_CONFIG_HOME pointing at the fixture's folder and message boxes recorded and answered by
 * a handler.
 */
#include "app_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace app_test {

namespace {

QApplication* application = nullptr;

void EnsureApplication() {
  if (application) return;
  // Static because QApplication keeps references to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  application = new QApplication(argc, argv);
}

// The application goes when the test program ends, taking its font caches along.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete application;
    application = nullptr;
  }
};
// googletest owns the environment and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

void ShellTest::SetUp() {
  EnsureApplication();
  ASSERT_TRUE(config_.isValid());
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
  SetMessageBoxHandler([this](const MessageRecord& record) {
    boxes.push_back(record);
    return record.buttons == MessageButtons::YesNo ? answer : MessageAnswer::Ok;
  });
}

// The handler captures this fixture, so it must not outlive it.
void ShellTest::TearDown() { SetMessageBoxHandler(nullptr); }

QByteArray ShellTest::StoreText() const {
  QFile file(StoreFile());
  // A missing store reads the same as an empty one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ShellTest::WriteStoreText(const QByteArray& text) const {
  QDir().mkpath(config_.path() + "/Tonalift");
  QFile file(StoreFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

}  // namespace app_test
