// `cmake --install` into a fresh prefix: the program and the manual side by side,
// the command on the PATH, a desktop entry that desktop-file-validate accepts and
// that sends MP3 and WAV files to the program, the icons and the man page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the command through the shell with its error output merged in, so that a failed expectation
// can show it. The status is the raw one from pclose(): 0 means success, but an exit code of 1
// arrives as 256, so compare it with 0 only.
std::string RunCommand(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  status = pclose(pipe);
  return output;
}

// Every test installs afresh into its own prefix. A fatal failure in SetUp() skips the test body,
// while TearDown() still runs.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the final name over the X's, so this has to be a writable array.
    char name[] = "/tmp/tli-install-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    prefix_ = name;
    int status = 0;
    const std::string output = RunCommand(std::string("'") + CMAKE_COMMAND_PATH + "' --install '" + TONALIFT_BINARY_DIR +
                                       "' --prefix '" + prefix_ + "'",
                                   status);
    ASSERT_EQ(status, 0) << output;
  }
  void TearDown() override { fs::remove_all(prefix_); }

  std::string prefix_;
};

TEST_F(InstallTest, TheProgramAndTheManualAreInstalledTogetherWithTheCommandOnThePath) {
  const fs::path program = prefix_ + "/lib/tonalift/tonalift";
  EXPECT_TRUE(fs::is_regular_file(program));
  EXPECT_TRUE(fs::is_regular_file(prefix_ + "/lib/tonalift/OperatingManual"));
  EXPECT_EQ(access(program.c_str(), X_OK), 0);
  const fs::path command = prefix_ + "/bin/tonalift";
  // Checks the link itself, without following it. canonical() then resolves both paths, so a
  // relative and an absolute link target pass alike; it throws if the target does not exist.
  ASSERT_TRUE(fs::is_symlink(command));
  EXPECT_EQ(fs::canonical(command), fs::canonical(program));
}

TEST_F(InstallTest, TheDesktopEntryIsValidAndOpensMp3AndWavFiles) {
  const std::string entry = prefix_ + "/share/applications/tonalift.desktop";
  ASSERT_TRUE(fs::is_regular_file(entry));
  int status = 0;
  const std::string output = RunCommand("desktop-file-validate '" + entry + "'", status);
  // A missing tool shows as a failing status together with the shell's "not found"; a failing
  // status with other output is a real rejection and reaches the expectations below.
  if (status != 0 && output.find("not found") != std::string::npos) GTEST_SKIP() << "desktop-file-validate missing";
  EXPECT_EQ(status, 0) << output;
  // The validator can print warnings and still exit with 0, so the entry must also produce no
  // output.
  EXPECT_EQ(output, "");

  std::ifstream in(entry);
  std::stringstream text;
  text << in.rdbuf();
  // The newlines on both sides make this match a whole line: a TryExec= line or further arguments
  // would not do. %F lets the desktop pass several files to one run.
  EXPECT_NE(text.str().find("\nExec=tonalift %F\n"), std::string::npos);
  // The list is compared in full and in order, so adding or moving a type in the entry means
  // changing it here too.
  EXPECT_NE(text.str().find("\nMimeType=audio/mpeg;audio/x-wav;audio/wav;audio/flac;audio/x-flac;audio/ogg;audio/x-vorbis+ogg;"
                           "audio/opus;audio/x-opus+ogg;audio/mp4;audio/x-m4a;audio/x-aiff;audio/aac;audio/x-ms-wma;"
                           "audio/x-wavpack;video/mp4;video/x-m4v;video/quicktime;"
                           "video/x-matroska;video/webm;\n"), std::string::npos);
  EXPECT_NE(text.str().find("\nIcon=tonalift\n"), std::string::npos);
}

TEST_F(InstallTest, IconsAndManPageAreWhereTheDesktopAndManLookForThem) {
  for (const char* size : {"48x48", "128x128", "256x256"})
    EXPECT_TRUE(fs::is_regular_file(prefix_ + "/share/icons/hicolor/" + size + "/apps/tonalift.png")) << size;
  EXPECT_TRUE(fs::is_regular_file(prefix_ + "/share/icons/hicolor/scalable/apps/tonalift.svg"));
  const std::string page = prefix_ + "/share/man/man1/tonalift.1.gz";
  ASSERT_TRUE(fs::is_regular_file(page));
  int status = 0;
  // -c writes the unpacked page to the output and leaves the installed file as it is.
  const std::string text = RunCommand("gzip -dc '" + page + "'", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find(".TH TONALIFT 1"), std::string::npos);
  // A placeholder still in the text would mean that the page was installed without its version
  // filled in.
  EXPECT_EQ(text.find("@PROJECT_VERSION@"), std::string::npos);
}

}  // namespace
