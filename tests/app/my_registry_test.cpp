/*
 * Exercises TMyRegistry and checks its effects from outside, through a separate RegistryAccessor
 * or the store file's text, so a wrong type or an unwanted write shows. The tests set the root,
 * path and creation flag, call Open, then read and write values by sub key and name. Failures
 * arrive in the captured boxes or, when set, in OnError. SaveNewKey is on by default and turns
 * some reads into writes, so tests that need pure reads switch it off after opening.
 */
#include <QFile>

#include "app/MyRegistry.h"
#include "app_test_support.h"
#include "platform/system/registry_accessor.h"

namespace {

using app_test::ShellTest;

class MyRegistryTest : public ShellTest {
 protected:
  // The component as the program sets it up, opened on the program's key.
  void OpenProgramKey(bool canCreate = true) {
    // The properties are set before Open; a new component has neither the root nor the creation
    // right these tests need.
    registry.CanCreate = canCreate;
    registry.RegPath = "SOFTWARE\\Corvane\\Tonalift";
    registry.RootKey = HKeys::kHKEY_CURRENT_USER;
    registry.Open();
  }
  // Reads a value straight from the store.
  RegistryAccessor Store(RegistryRoot root = RegistryRoot::CurrentUser) {
    // A new accessor for each call, so the check does not depend on the component's own root or
    // open key.
    RegistryAccessor accessor;
    accessor.SetRoot(root);
    accessor.OpenKey("SOFTWARE\\Corvane\\Tonalift", true);
    return accessor;
  }
  TMyRegistry registry;
};

TEST_F(MyRegistryTest, DefaultsAfterConstruction) {
  EXPECT_TRUE(registry.SaveNewKey);
  EXPECT_FALSE(registry.CanCreate);
  EXPECT_TRUE(registry.RegPath.isEmpty());
  EXPECT_EQ(registry.RootKey, HKeys::kHKEY_LOCAL_MACHINE);
  EXPECT_FALSE(registry.OnError);
}

TEST_F(MyRegistryTest, BlankPathIsRefusedWithABox) {
  // Spaces alone count as no path, just as the empty string does in the handler test below.
  registry.RegPath = "   ";
  registry.Open();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "You must insert a registry string !!");
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].icon, MessageIcon::Warning);
  EXPECT_EQ(boxes[0].buttons, MessageButtons::Ok);
  // Nothing was opened: values neither exist nor are written.
  EXPECT_FALSE(registry.ValueExists("", "X"));
  registry.WriteInteger("", "X", 1);
  // Not even an empty store file may appear after the refused Open and the write.
  EXPECT_FALSE(QFile::exists(StoreFile()));
}

TEST_F(MyRegistryTest, OpenAppendsOneBackslash) {
  OpenProgramKey();
  EXPECT_EQ(registry.RegPath, "SOFTWARE\\Corvane\\Tonalift\\");
  // Open changes RegPath in place, so a second call meets a path that already ends in a backslash
  // and must leave it alone.
  registry.Open();
  EXPECT_EQ(registry.RegPath, "SOFTWARE\\Corvane\\Tonalift\\");
}

TEST_F(MyRegistryTest, ErrorHandlerReceivesReportsInsteadOfBoxes) {
  std::vector<std::pair<bool, QString>> reports;
  registry.OnError = [&](TMyRegistry* sender, bool isBox, const QString& message) {
    EXPECT_EQ(sender, &registry);
    reports.emplace_back(isBox, message);
  };
  registry.RegPath = "";
  registry.Open();
  OpenProgramKey();
  // With write-back on, the mistyped read below would also replace "text" by its default 9.
  registry.SaveNewKey = false;
  registry.WriteString("", "DiracLambda", "text");
  EXPECT_EQ(registry.ReadInteger("", "DiracLambda", 9), 9);
  // One report for the empty path and one for the mistyped read; the successful Open and write
  // report nothing. The flag is true for the first and false for the second.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], std::make_pair(true, QString("You must insert a registry string !!")));
  EXPECT_EQ(reports[1], std::make_pair(false, QString("Invalid data type for 'DiracLambda'")));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MyRegistryTest, UnreadableValueGivesTheDefaultSilently) {
  OpenProgramKey();
  registry.SaveNewKey = false;
  registry.WriteString("", "DiracFormant", "yes");
  registry.WriteInteger("", "SourcePath", 4);
  // Text cannot be read as a boolean, so the default comes back. With no handler set, the type
  // mismatch stays silent instead of raising a box.
  EXPECT_TRUE(registry.ReadBool("", "DiracFormant", true));
  EXPECT_EQ(registry.ReadInteger("", "DiracFormant", 0), 0);
  EXPECT_EQ(registry.ReadString("", "SourcePath", "fallback"), "fallback");
  EXPECT_TRUE(boxes.empty());
  // The mismatched reads left the stored text as it was, because SaveNewKey is off.
  EXPECT_EQ(Store().ReadString("DiracFormant"), "yes");
}

TEST_F(MyRegistryTest, BooleansAreIntegersAndAnyNonZeroIsTrue) {
  OpenProgramKey();
  registry.SaveNewKey = false;
  registry.WriteBool("", "On", true);
  registry.WriteBool("", "Off", false);
  registry.WriteInteger("", "Five", 5);
  EXPECT_EQ(Store().ReadInteger("On"), 1);
  EXPECT_EQ(Store().ReadInteger("Off"), 0);
  // Each default is the opposite of the expected result, so a read that fell back to it would fail
  // the test.
  EXPECT_TRUE(registry.ReadBool("", "On", false));
  EXPECT_FALSE(registry.ReadBool("", "Off", true));
  EXPECT_TRUE(registry.ReadBool("", "Five", false));
}

TEST_F(MyRegistryTest, SaveNewKeyWritesBackAResultEqualToItsDefault) {
  OpenProgramKey();
  ASSERT_TRUE(registry.SaveNewKey);
  // Missing: the default is the result and is written with the read's type.
  EXPECT_EQ(registry.ReadInteger("", "DiracLambda", 3), 3);
  EXPECT_EQ(Store().ReadInteger("DiracLambda"), 3);
  EXPECT_EQ(registry.ReadString("", "SourcePath", "/music"), "/music");
  EXPECT_EQ(Store().ReadString("SourcePath"), "/music");
  EXPECT_TRUE(registry.ReadBool("", "DiracToUse", true));
  EXPECT_EQ(Store().ReadInteger("DiracToUse"), 1);
  // Unreadable: the default replaces the value of the wrong type.
  registry.WriteString("", "DiracQuality", "two");
  // "two" is no integer, so the result is the default 1, which then overwrites the text with an
  // integer.
  EXPECT_EQ(registry.ReadInteger("", "DiracQuality", 1), 1);
  EXPECT_EQ(Store().ReadInteger("DiracQuality"), 1);
  // A stored value that differs from the default is left alone.
  registry.WriteInteger("", "MP3BitrateIndex", 4);
  // The stored 4 differs from the default 0, so no write is due; comparing the whole text would
  // reveal a change to any value.
  const QByteArray before = StoreText();
  EXPECT_EQ(registry.ReadInteger("", "MP3BitrateIndex", 0), 4);
  EXPECT_EQ(StoreText(), before);
}

TEST_F(MyRegistryTest, WithoutSaveNewKeyReadsWriteNothing) {
  OpenProgramKey();
  registry.SaveNewKey = false;
  // The snapshot has to follow this call, or the creation of the key would look like a write made
  // by the reads.
  EXPECT_FALSE(registry.ValueExists("", "DiracLambda"));  // creates the key
  const QByteArray before = StoreText();
  EXPECT_EQ(registry.ReadInteger("", "DiracLambda", 3), 3);
  EXPECT_EQ(registry.ReadString("", "SourcePath", ""), "");
  EXPECT_EQ(StoreText(), before);
}

TEST_F(MyRegistryTest, KeyIsCreatedOnlyWhenAllowed) {
  OpenProgramKey(false);
  // A query on the absent key just answers false; together with the write that follows, exactly
  // one box appears.
  EXPECT_FALSE(registry.ValueExists("", "X"));
  registry.WriteInteger("", "X", 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_FALSE(QFile::exists(StoreFile()));

  // The new setting works without another Open, since the key is looked for again on the next
  // access. The box count stays at 1, so this write succeeded quietly.
  registry.CanCreate = true;
  registry.WriteInteger("", "X", 1);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(registry.ValueExists("", "X"));
}

TEST_F(MyRegistryTest, FailedWriteShowsTheSystemErrorInAWarningBox) {
  // An ordinary file takes the name of a folder the store needs, so creating anything below it
  // fails with the system's "Not a directory".
  QFile blocker(ConfigFolder() + "/Tonalift");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  OpenProgramKey();
  registry.WriteString("", "SourcePath", "/music");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].icon, MessageIcon::Warning);
  EXPECT_EQ(boxes[0].buttons, MessageButtons::Ok);
  EXPECT_TRUE(boxes[0].text.contains("Not a directory")) << boxes[0].text.toStdString();
}

TEST_F(MyRegistryTest, RootKeySelectsTheRoot) {
  // Pairs each key with the root it must select; 42 is no enumerator and falls back to
  // LocalMachine.
  const std::pair<HKeys, RegistryRoot> roots[] = {
      {HKeys::kHKEY_CLASSES_ROOT, RegistryRoot::ClassesRoot},
      {HKeys::kHKEY_CURRENT_USER, RegistryRoot::CurrentUser},
      {HKeys::kHKEY_LOCAL_MACHINE, RegistryRoot::LocalMachine},
      {HKeys::kHKEY_USERS, RegistryRoot::Users},
      {HKeys::kHKEY_CURRENT_CONFIG, RegistryRoot::CurrentConfig},
      {HKeys::kHKEY_DYN_DATA, RegistryRoot::DynData},
      {static_cast<HKeys>(42), RegistryRoot::LocalMachine},
  };
  int n = 0;
  for (const auto& [key, root] : roots) {
    registry.CanCreate = true;
    registry.SaveNewKey = false;
    registry.RegPath = "SOFTWARE\\Corvane\\Tonalift";
    registry.RootKey = key;
    registry.Open();
    // Every round writes another number, so a value left by an earlier round cannot pass.
    // LocalMachine is used twice: it holds 3 after the third round and must hold 7 after the last.
    registry.WriteInteger("", "Root", ++n);
    // One component serves all the roots, so its key is closed before the next round changes
    // RootKey.
    registry.Close();
    EXPECT_EQ(Store(root).ReadInteger("Root"), n) << n;
  }
}

TEST_F(MyRegistryTest, SubKeysLieBelowThePath) {
  OpenProgramKey();
  registry.SaveNewKey = false;
  // The first argument is a sub key relative to RegPath; an empty one, as in the other tests,
  // means the path itself.
  registry.WriteString("Deeper", "Name", "value");
  RegistryAccessor accessor;
  accessor.SetRoot(RegistryRoot::CurrentUser);
  accessor.OpenKey("SOFTWARE\\Corvane\\Tonalift\\Deeper", false);
  EXPECT_EQ(accessor.ReadString("Name"), "value");
  // The value is absent from the parent, and the write below "Deeper" did not leave the component
  // standing on that sub key.
  EXPECT_FALSE(registry.ValueExists("", "Name"));
}

}  // namespace
