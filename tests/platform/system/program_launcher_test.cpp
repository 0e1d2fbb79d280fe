#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>

#include "platform/system/program_launcher.h"

namespace {

class ProgramLauncherTest : public ::testing::Test {
 protected:
  QString write(const QString& name, const QByteArray& text, QFile::Permissions permissions) {
    const QString path = folder_.path() + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    file.setPermissions(permissions);
    return path;
  }
  QTemporaryDir folder_;
};

constexpr QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kPlain = QFile::ReadOwner | QFile::WriteOwner;

TEST_F(ProgramLauncherTest, StartsTheProgramWithoutWaitingForIt) {
  const QString marker = folder_.path() + "/started";
  const QString program = write("manual", "#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n", kExecutable);
  EXPECT_GT(LaunchProgram(program), 32);
  QElapsedTimer clock;
  clock.start();
  while (!QFile::exists(marker) && clock.elapsed() < 5000) QThread::msleep(10);
  EXPECT_TRUE(QFile::exists(marker));
}

TEST_F(ProgramLauncherTest, FailuresGiveTheShellResults) {
  EXPECT_EQ(LaunchProgram(folder_.path() + "/OperatingManual"), kShellFileNotFound);
  EXPECT_EQ(LaunchProgram(folder_.path() + "/missing/OperatingManual"), kShellFileNotFound);
  EXPECT_EQ(LaunchProgram(write("plain", "#!/bin/sh\n", kPlain)), kShellAccessDenied);
  EXPECT_EQ(LaunchProgram(folder_.path()), kShellAccessDenied);
  EXPECT_EQ(LaunchProgram(write("garbage", "\x01\x02\x03 not a program", kExecutable)), kShellBadFormat);
}

TEST(ShellResult, SystemErrorsMapOntoShellResults) {
  EXPECT_EQ(ShellResultForError(ENOENT), 2);
  EXPECT_EQ(ShellResultForError(EACCES), 5);
  EXPECT_EQ(ShellResultForError(ENOMEM), 8);
  EXPECT_EQ(ShellResultForError(EAGAIN), 0);
  EXPECT_EQ(ShellResultForError(EIO), kShellOtherError);
  EXPECT_LE(kShellOtherError, 32);
}

}  // namespace
