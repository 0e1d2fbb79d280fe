#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/system/registry_accessor.h"

namespace {

const QString kKey = "SOFTWARE\\Corvane\\Tonalift\\";

// Each test gets a configuration folder of its own.
class RegistryAccessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
  }
  QString storeFile() const { return config_.path() + "/Tonalift/registry.reg"; }
  QString storeFolder() const { return config_.path() + "/Tonalift"; }
  QByteArray storeText() const {
    QFile file(storeFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void writeStoreText(const QByteArray& text) const {
    QDir().mkpath(storeFolder());
    QFile file(storeFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  QStringList damagedFiles() const {
    return QDir(storeFolder()).entryList({"registry.reg.damaged-*"}, QDir::Files);
  }
  RegistryAccessor opened(bool canCreate = true) const {
    RegistryAccessor accessor;
    accessor.SetRoot(RegistryRoot::CurrentUser);
    accessor.OpenKey(kKey, canCreate);
    return accessor;
  }

  QTemporaryDir config_;
};

TEST_F(RegistryAccessorTest, StoreLivesInTheConfigurationFolder) {
  EXPECT_EQ(DefaultRegistryStoreFile(), storeFile());
  qputenv("XDG_CONFIG_HOME", "relative/ignored");
  qputenv("HOME", QFile::encodeName(config_.path() + "/home"));
  EXPECT_EQ(DefaultRegistryStoreFile(), config_.path() + "/home/.config/Tonalift/registry.reg");
}

TEST_F(RegistryAccessorTest, MissingKeyIsCreatedOnlyWhenAllowed) {
  RegistryAccessor accessor;
  accessor.SetRoot(RegistryRoot::CurrentUser);
  EXPECT_THROW(accessor.OpenKey(kKey, false), RegistryError);
  EXPECT_FALSE(QFileInfo::exists(storeFile()));

  accessor.OpenKey(kKey, true);
  EXPECT_EQ(storeText(), "Tonalift Registry Version 1\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Tonalift]\n");
  EXPECT_FALSE(accessor.ValueExists("SourcePath"));
  EXPECT_NO_THROW(accessor.OpenKey(kKey, false));
  EXPECT_EQ(QFileInfo(storeFile()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(RegistryAccessorTest, ValuesPersistWithTheirTypes) {
  {
    RegistryAccessor accessor = opened();
    accessor.WriteString("SourcePath", "/home/me/Music");
    accessor.WriteInteger("DiracLambda", 4);
    accessor.WriteInteger("Negative", -7);
    EXPECT_EQ(accessor.ReadString("SourcePath"), "/home/me/Music");
  }
  RegistryAccessor accessor = opened(false);
  EXPECT_TRUE(accessor.ValueExists("sourcepath"));
  EXPECT_EQ(accessor.ReadString("SourcePath"), "/home/me/Music");
  EXPECT_EQ(accessor.ReadInteger("DiracLambda"), 4);
  EXPECT_EQ(accessor.ReadInteger("Negative"), -7);
}

TEST_F(RegistryAccessorTest, ReadsOfTheWrongTypeOrOfMissingValuesThrow) {
  RegistryAccessor accessor = opened();
  accessor.WriteString("DiracLambda", "three");
  accessor.WriteInteger("SourcePath", 1);
  try {
    accessor.ReadInteger("DiracLambda");
    FAIL() << "no error";
  } catch (const RegistryError& error) {
    EXPECT_EQ(error.text(), "Invalid data type for 'DiracLambda'");
  }
  EXPECT_THROW(accessor.ReadString("SourcePath"), RegistryError);
  EXPECT_THROW(accessor.ReadString("Missing"), RegistryError);
  EXPECT_THROW(accessor.ReadInteger("Missing"), RegistryError);
  accessor.CloseKey();
  EXPECT_THROW(accessor.ReadString("DiracLambda"), RegistryError);
  EXPECT_THROW(accessor.WriteString("X", "y"), RegistryError);
  EXPECT_FALSE(accessor.ValueExists("DiracLambda"));
}

TEST_F(RegistryAccessorTest, RootsAreSeparate) {
  RegistryAccessor user = opened();
  user.WriteInteger("V", 1);
  RegistryAccessor machine;
  machine.SetRoot(RegistryRoot::LocalMachine);
  EXPECT_THROW(machine.OpenKey(kKey, false), RegistryError);
  machine.OpenKey(kKey, true);
  EXPECT_FALSE(machine.ValueExists("V"));
  machine.WriteInteger("V", 2);
  EXPECT_EQ(opened().ReadInteger("V"), 1);
}

TEST_F(RegistryAccessorTest, DamagedStoreReadsAsEmptyAndIsKeptAside) {
  const QByteArray garbage = "this is not a settings store\n\x01\x02";
  writeStoreText(garbage);
  RegistryAccessor accessor = opened();
  EXPECT_FALSE(accessor.ValueExists("SourcePath"));
  EXPECT_TRUE(accessor.TakeNotice().contains("default settings"));
  EXPECT_TRUE(accessor.TakeNotice().isEmpty());  // told once

  const QStringList kept = damagedFiles();
  ASSERT_EQ(kept.size(), 1);
  QFile keptFile(storeFolder() + "/" + kept.front());
  ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(keptFile.readAll(), garbage);

  accessor.WriteString("SourcePath", "/new");
  EXPECT_EQ(opened().ReadString("SourcePath"), "/new");
  EXPECT_EQ(damagedFiles(), kept);
}

// Each write leaves a copy beside the store; a store damaged afterwards (by hand, by
// another program) is made whole from it, unless the copy is damaged too.
TEST_F(RegistryAccessorTest, DamagedStoreIsRestoredFromTheLastWrite) {
  {
    RegistryAccessor accessor = opened();
    accessor.WriteString("SourcePath", "/home/me/Music");
    accessor.WriteInteger("DiracLambda", 4);
  }
  const QByteArray written = storeText();
  writeStoreText(written.left(written.indexOf("Music")));  // cut off inside a string
  {
    RegistryAccessor accessor = opened(false);
    EXPECT_EQ(accessor.ReadString("SourcePath"), "/home/me/Music");
    EXPECT_EQ(accessor.ReadInteger("DiracLambda"), 4);
    const QString notice = accessor.TakeNotice();
    EXPECT_TRUE(notice.contains("restored")) << notice.toStdString();
    ASSERT_EQ(damagedFiles().size(), 1);
    EXPECT_TRUE(notice.contains(damagedFiles().front())) << notice.toStdString();
  }
  EXPECT_EQ(storeText(), written);  // whole again before anything else is written
  EXPECT_TRUE(opened(false).TakeNotice().isEmpty());

  writeStoreText("damaged");
  QFile copy(storeFile() + ".last-good");
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
  copy.write("damaged too");
  copy.close();
  RegistryAccessor accessor = opened();
  EXPECT_FALSE(accessor.ValueExists("SourcePath"));
  EXPECT_TRUE(accessor.TakeNotice().contains("default settings"));
}

TEST_F(RegistryAccessorTest, OversizedStoreCountsAsDamaged) {
  QByteArray text = "Tonalift Registry Version 1\n[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Tonalift]\n";
  text += "\"Big\"=\"" + QByteArray(kRegistryStoreMaxBytes, 'x') + "\"\n";
  writeStoreText(text);
  EXPECT_FALSE(opened().ValueExists("Big"));
  EXPECT_EQ(damagedFiles().size(), 1);
}

TEST_F(RegistryAccessorTest, UnwritableStoreReportsTheSystemError) {
  // A file where the store's folder belongs: no one, not even root, can create it.
  QFile blocker(storeFolder());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  RegistryAccessor accessor;
  accessor.SetRoot(RegistryRoot::CurrentUser);
  try {
    accessor.OpenKey(kKey, true);
    FAIL() << "no error";
  } catch (const RegistryError& error) {
    EXPECT_TRUE(error.text().contains(storeFile())) << error.text().toStdString();
    EXPECT_TRUE(error.text().contains("Not a directory")) << error.text().toStdString();
  }
}

TEST_F(RegistryAccessorTest, WriteReplacesTheFileAndLeavesNoTemporaryFiles) {
  RegistryAccessor accessor = opened();
  accessor.WriteString("A", "old");
  const QByteArray before = storeText();
  // A second name for the old file: a write in place would change it too.
  const QString oldLink = storeFolder() + "/old-link";
  ASSERT_EQ(::link(QFile::encodeName(storeFile()).constData(), QFile::encodeName(oldLink).constData()), 0);

  accessor.WriteString("A", "new");
  QFile old(oldLink);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), before);
  EXPECT_EQ(opened().ReadString("A"), "new");
  EXPECT_EQ(QDir(storeFolder()).entryList(QDir::Files), (QStringList{"old-link", "registry.reg", "registry.reg.last-good"}));
}

// A dotfile manager's link: the write goes through it to its target, atomically in
// the target's folder, and the link stays a link.
TEST_F(RegistryAccessorTest, AStoreThatIsALinkIsWrittenThroughToItsTarget) {
  const QString dotfiles = config_.path() + "/dotfiles";
  QDir().mkpath(dotfiles);
  QDir().mkpath(storeFolder());
  {
    RegistryAccessor accessor = opened();
    accessor.WriteString("A", "old");
  }
  ASSERT_TRUE(QFile::rename(storeFile(), dotfiles + "/registry.reg"));
  ASSERT_EQ(::symlink("../dotfiles/registry.reg", QFile::encodeName(storeFile()).constData()), 0);

  opened().WriteString("A", "new");
  EXPECT_TRUE(QFileInfo(storeFile()).isSymLink());
  EXPECT_EQ(QFileInfo(storeFile()).symLinkTarget(), dotfiles + "/registry.reg");
  EXPECT_EQ(opened().ReadString("A"), "new");
  EXPECT_EQ(QDir(storeFolder()).entryList(QDir::Files | QDir::System), (QStringList{"registry.reg", "registry.reg.last-good"}));
  EXPECT_EQ(QDir(dotfiles).entryList(QDir::Files), QStringList{"registry.reg"});
}

TEST_F(RegistryAccessorTest, FailedWriteKeepsTheOldStoreWhole) {
  RegistryAccessor accessor = opened();
  accessor.WriteString("A", "old");
  const QByteArray before = storeText();

  // Files may grow to 4 KiB only: writing the store with a 64 KiB value fails midway.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  bool threw = false;
  try {
    accessor.WriteString("A", QString(65536, 'n'));
  } catch (const RegistryError& error) {
    threw = true;
    EXPECT_TRUE(error.text().startsWith("Cannot write the settings store")) << error.text().toStdString();
  }
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_TRUE(threw);
  EXPECT_EQ(storeText(), before);
  EXPECT_EQ(QDir(storeFolder()).entryList(QDir::Files), (QStringList{"registry.reg", "registry.reg.last-good"}));
}

TEST_F(RegistryAccessorTest, InvalidKeyNamesAreRefused) {
  RegistryAccessor accessor;
  accessor.SetRoot(RegistryRoot::CurrentUser);
  EXPECT_THROW(accessor.OpenKey("SOFTWARE\\\\Corvane", true), RegistryError);
  EXPECT_THROW(accessor.OpenKey("SOFTWARE\n", true), RegistryError);
}

}  // namespace
