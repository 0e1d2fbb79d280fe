// The message and the private folder of the single-instance layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "app/instance/process_support.h"
#include "platform/system/single_instance.h"

namespace instance_test {
namespace {

using single_instance::MessageCollector;

TEST(InstanceMessage, EveryParameterIsKeptWholeAndEndsWithCrLfThenOneZeroByte) {
  // 18 characters and CR LF, a bare CR LF for the empty parameter, 5 characters and CR LF, then
  // the zero: 20 + 2 + 7 + 1 = 30. The length is spelled out because a string built from the bare
  // literal would stop at the zero byte.
  EXPECT_EQ(single_instance::EncodeParameters({"/music/my song.wav", "", "b.MP3"}),
            std::string("/music/my song.wav\r\n\r\nb.MP3\r\n\0", 30));
  EXPECT_EQ(single_instance::EncodeParameters({}), std::string(1, '\0'));
}

TEST(InstanceMessage, TheTextEndsAtTheFirstZeroByteHoweverTheBytesArrive) {
  MessageCollector collector;
  EXPECT_EQ(collector.Take("a.w", 3), MessageCollector::State::Incomplete);
  // The ten bytes are "av", CR, LF, the zero, "rest" and the literal's own terminator. What
  // follows the first zero is dropped, and a later Take changes neither the state nor the text.
  EXPECT_EQ(collector.Take("av\r\n\0rest", 10), MessageCollector::State::Complete);
  EXPECT_EQ(collector.Take("more", 4), MessageCollector::State::Complete);
  EXPECT_EQ(collector.text(), "a.wav\r\n");
}

// The closing zero counts towards the limit: kMaxMessageBytes - 1 characters and the zero just
// fit, and one more character is too long. A refused message leaves no shortened text behind.
TEST(InstanceMessage, AMessageOverTheLimitIsRefused) {
  const std::string limit(single_instance::kMaxMessageBytes - 1, 'x');
  MessageCollector fits;
  fits.Take(limit.data(), limit.size());
  EXPECT_EQ(fits.Take("\0", 1), MessageCollector::State::Complete);

  MessageCollector over;
  over.Take(limit.data(), limit.size());
  EXPECT_EQ(over.Take("y\0", 2), MessageCollector::State::TooLong);
  EXPECT_TRUE(over.text().empty());
}

// These tests change the environment of the test process itself, so it is put back after each one.
// TearDown unsets all four names before restoring, which leaves a variable that was unset at the
// start unset again.
class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables)
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
  }
  void TearDown() override {
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  static constexpr const char* kVariables[] = {"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME", "TMPDIR"};
  // The expected path, built here independently of the code under test: base "/tmp/x" and user id
  // 1000 give "/tmp/x/tonalift-1000".
  std::string Own(const std::string& base) const { return base + "/tonalift-" + std::to_string(getuid()); }

  TempFolder folder_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(RuntimeFolderTest, IsMadePrivateBelowTheRuntimeFolder) {
  setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
  single_instance::Failure failure;
  EXPECT_EQ(single_instance::RuntimeFolder(failure), Own(folder_.path()));
  struct stat info {};
  // lstat does not follow links, so the mode belongs to the entry itself.
  ASSERT_EQ(lstat(Own(folder_.path()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  chmod(Own(folder_.path()).c_str(), 0755);  // opened up by someone: made private again
  EXPECT_EQ(single_instance::RuntimeFolder(failure), Own(folder_.path()));
  ASSERT_EQ(lstat(Own(folder_.path()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(RuntimeFolderTest, ALinkOrAFolderOfAnotherUserIsRefused) {
  const std::string runtime = folder_.path() + "/run", elsewhere = folder_.path() + "/elsewhere";
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(elsewhere);
  // The link leads to a real folder of this same user, so only its being a link can cause the
  // refusal.
  std::filesystem::create_directory_symlink(elsewhere, Own(runtime));
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // A usable home is offered, so falling back to it would show as a path that is not empty.
  setenv("HOME", folder_.path().c_str(), 1);
  single_instance::Failure failure;
  // Refused, with nowhere else tried: the lock and the temporary files share one rule.
  EXPECT_EQ(single_instance::RuntimeFolder(failure), "");
  EXPECT_NE(failure.Text().find(Own(runtime)), std::string::npos) << failure.Text();

  // Only root can give a folder to another user, so this half runs for root alone. The link is
  // removed first because the folder takes its name.
  if (getuid() == 0) {
    std::filesystem::remove(Own(runtime));
    std::filesystem::create_directory(Own(runtime));
    ASSERT_EQ(chown(Own(runtime).c_str(), 65534, 65534), 0);
    EXPECT_EQ(single_instance::RuntimeFolder(failure), "");
    EXPECT_NE(failure.Text().find("not a folder of this user"), std::string::npos) << failure.Text();
  }
}

// Without a runtime folder the private folder lies in the user's own home, so another
// user who takes the name in the shared temporary folder first stops nothing.
TEST_F(RuntimeFolderTest, WithoutARuntimeFolderItLiesInTheUsersOwnHome) {
  const std::string temp = folder_.path() + "/tmp", home = folder_.path() + "/home";
  std::filesystem::create_directories(Own(temp));
  // Without root the folder keeps its owner, but the expected paths still show that it is not the
  // one chosen.
  if (getuid() == 0) ASSERT_EQ(chown(Own(temp).c_str(), 65534, 65534), 0);
  setenv("TMPDIR", temp.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  const std::string state = folder_.path() + "/state";
  // An unset, an empty and a nonexistent runtime folder are treated alike, and XDG_STATE_HOME goes
  // before the home folder's .cache. Neither the home nor the state folder exists beforehand, so
  // the parents have to be created as well.
  const struct {
    const char* runtime;  // nullptr: unset
    bool stateHome;       // XDG_STATE_HOME set
    std::string expected;
  } cases[] = {
      {nullptr, false, Own(home + "/.cache")},
      {nullptr, true, Own(state)},
      {"", false, Own(home + "/.cache")},
      {"/no/such/runtime/folder", false, Own(home + "/.cache")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("XDG_RUNTIME_DIR=") + (c.runtime ? c.runtime : "(unset)") +
                 (c.stateHome ? " with" : " without") + " XDG_STATE_HOME");
    // Both variables are set or unset for each case, since the cases share one process and would
    // otherwise inherit values from the case before.
    c.runtime ? setenv("XDG_RUNTIME_DIR", c.runtime, 1) : unsetenv("XDG_RUNTIME_DIR");
    c.stateHome ? setenv("XDG_STATE_HOME", state.c_str(), 1) : unsetenv("XDG_STATE_HOME");
    single_instance::Failure failure;
    EXPECT_EQ(single_instance::RuntimeFolder(failure), c.expected) << failure.Text();
    struct stat info {};
    ASSERT_EQ(lstat(c.expected.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
}

}  // namespace
}  // namespace instance_test
