/*
 * Checks how TFileVersionInfo finds a version block inside a file and turns it into fourteen text
 * fields. The first three tests write small files to a temporary folder, read them with GetInfo
 * and compare the fields; the last two read the built programs and the running test program.
 * Throughout, a string missing from the block reads as the NA text, while one present but empty
 * stays empty.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/FileVersionInfo.h"
#include "app_test_support.h"
#include "platform/system/version_block.h"

namespace {

// Compared by equality, so it has to match the class's own placeholder character for character.
const QString NA = "<info not available>";

// A file holding some bytes, a version block with one translation and the given
// strings, and more bytes.
QString WriteFileWithBlock(const QTemporaryDir& folder, const std::vector<std::pair<std::string, std::string>>& strings,
                           bool withTranslation = true) {
  VersionBlock block;
  // The table key below is this pair as eight hex digits: 0x0409 and 0x04E4 give "040904E4".
  // Change one and the other must follow, or the strings are no longer found.
  if (withTranslation) block.translations.push_back({0x0409, 0x04E4});
  block.tables.push_back({"040904E4", strings});
  const std::vector<std::uint8_t> bytes = SerializeVersionBlock(block);
  const QString path = folder.filePath("program");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The filler puts the block at offset 300 with more bytes behind it, so a reader can't rely on
  // it starting or ending the file.
  file.write(QByteArray(300, '\x7f'));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  file.write(QByteArray(300, '\0'));
  // The QFile closes as it goes out of scope here, so the bytes are written out before the caller
  // reads the path.
  return path;
}

QStringList Parts(const TFileVersionInfo& info) {
  return {info.MajorVersion, info.MinorVersion, info.Release, info.Build};
}

// The order here is the order of the expected lists below; the four version parts come last.
QStringList AllFourteen(const TFileVersionInfo& info) {
  return {info.CompanyName,      info.FileDescription, info.FileVersion,  info.Internalname,  info.LegalCopyright,
          info.LegalTradeMarks,  info.OriginalFilename, info.ProductName, info.ProductVersion, info.Comments,
          info.MajorVersion,     info.MinorVersion,     info.Release,     info.Build};
}

TEST(FileVersionInfo, FileVersionSplitsIntoFourParts) {
  // The last part goes to Build and the leading ones fill from MajorVersion, so "1.2" leaves the
  // middle two empty. Build also takes any surplus: "1.2.3.4.5" ends in "4.5". Commas separate
  // only when there is no dot, hence "0,1" from "2.0,1". Without a separator all four are NA,
  // though FileVersion keeps its text.
  const struct {
    const char* fileVersion;
    QStringList parts;
  } cases[] = {
      {"1.2.1.301", {"1", "2", "1", "301"}},
      {"3,0,1,7", {"3", "0", "1", "7"}},
      {"1.2", {"1", "", "", "2"}},
      {"1.2.3", {"1", "2", "", "3"}},
      {"1.2.3.4.5", {"1", "2", "3", "4.5"}},
      {"2.0,1", {"2", "", "", "0,1"}},
      {"7", {NA, NA, NA, NA}},
      {"", {NA, NA, NA, NA}},
  };
  QTemporaryDir folder;
  for (const auto& c : cases) {
    TFileVersionInfo info;
    info.GetInfo(WriteFileWithBlock(folder, {{"FileVersion", c.fileVersion}}));
    EXPECT_EQ(info.FileVersion, c.fileVersion);
    EXPECT_EQ(Parts(info), c.parts) << c.fileVersion;
  }
}

TEST(FileVersionInfo, StringsComeFromTheTranslationsTable) {
  QTemporaryDir folder;
  TFileVersionInfo info;
  info.GetInfo(WriteFileWithBlock(folder, {{"CompanyName", "Corvane"},
                                           {"FileDescription", "Tonalift"},
                                           {"FileVersion", "2.0.0.1"},
                                           {"InternalName", "tonalift"},
                                           {"LegalCopyright", "(C)"},
                                           {"LegalTradeMarks", ""},
                                           {"OriginalFilename", "tonalift"},
                                           {"ProductName", "Tonalift"},
                                           {"ProductVersion", "2.0"}}));
  // LegalTradeMarks was given as empty and stays so; Comments was not given and is NA.
  EXPECT_EQ(AllFourteen(info), (QStringList{"Corvane", "Tonalift", "2.0.0.1", "tonalift", "(C)", "", "tonalift",
                                            "Tonalift", "2.0", NA, "2", "0", "0", "1"}));
}

TEST(FileVersionInfo, NoBlockOrNoTranslationMeansNothingIsAvailable) {
  QTemporaryDir folder;
  TFileVersionInfo info;
  info.GetInfo(WriteFileWithBlock(folder, {{"FileVersion", "1.2"}}, false));
  EXPECT_EQ(AllFourteen(info), QStringList(14, NA));

  const QString plain = folder.filePath("plain");
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("no version block here");
  // Closed by hand because the file object outlives the GetInfo call that reads it.
  file.close();
  TFileVersionInfo other;
  // Filled with real values first, so anything the next read fails to reset would show.
  other.GetInfo(WriteFileWithBlock(folder, {{"FileVersion", "1.2"}}));
  other.GetInfo(plain);
  EXPECT_EQ(AllFourteen(other), QStringList(14, NA));
  other.GetInfo(folder.filePath("missing"));
  EXPECT_EQ(AllFourteen(other), QStringList(14, NA));
}

// The build embeds the project's version in the program and the manual.
TEST(FileVersionInfo, ProgramCarriesTheProjectVersion) {
  for (const char* name : {"tonalift", "OperatingManual"}) {
    TFileVersionInfo info;
    info.GetInfo(QString(TONALIFT_BINARY_DIR) + "/app/" + name);
    EXPECT_EQ(info.FileVersion, TONALIFT_VERSION) << name;
    EXPECT_EQ(info.ProductVersion, TONALIFT_VERSION);
    EXPECT_EQ(info.ProductName, "Tonalift");
    EXPECT_EQ(info.CompanyName, "Corvane");
    EXPECT_EQ(info.OriginalFilename, name);
    // Holds only while the project version has exactly four parts separated by dots.
    EXPECT_EQ(Parts(info), QString(TONALIFT_VERSION).split('.'));
  }
}

// Test programs carry no block: the constructor reads the running program's own.
TEST(FileVersionInfo, ConstructorReadsTheRunningProgram) {
  TFileVersionInfo info;
  EXPECT_EQ(info.FileVersion, NA);
}

}  // namespace
