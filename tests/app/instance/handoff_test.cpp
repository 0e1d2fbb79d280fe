// Two real copies of the program: the second hands its parameters to the first and
// ends. The first copy is the harness (the program's entry, printing its state) or
// the program itself, heard through the test sink.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/instance/process_support.h"
#include "platform/system/single_instance.h"

namespace instance_test {
namespace {

using Clock = std::chrono::steady_clock;
using State = Process::State;

constexpr int kStartMs = 15000;  // a copy builds its windows and opens the device
constexpr double kSongHz = 1000;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class HandoffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveAudioServer()) GTEST_SKIP() << "needs the test audio server";
    environment_ = ProgramEnvironment(folder_.path());
    song_ = folder_.path() + "/Song.WAV";
    ASSERT_TRUE(WriteWav(QString::fromStdString(song_), Sine(kSongHz, 4, 44100, 2), 44100, 2));
  }

  std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }
  std::string SocketFile() const { return single_instance::SocketPath(InstanceFolder(folder_.path())); }

  // The harness as the first copy, once its window is up.
  std::unique_ptr<Process> StartFirst(const std::vector<std::string>& extra = {},
                                      const std::vector<std::string>& arguments = {}) {
    auto first = std::make_unique<Process>(INSTANCE_HARNESS, arguments, ProgramEnvironment(folder_.path(), extra));
    EXPECT_TRUE(first->WaitForState([](const State&) { return true; }, kStartMs)) << "the harness did not start";
    return first;
  }
  std::unique_ptr<Process> StartMinimised() {
    auto first = StartFirst({"HARNESS_MINIMIZED=1"});
    EXPECT_TRUE(first->WaitForState(
        [](const State& s) { return s.at("minimized") == "1" && s.at("active") == "0"; }, 3000));
    return first;
  }
  // The program itself as a second copy, started in the test folder; its exit code.
  int RunSecond(const std::vector<std::string>& arguments, int timeoutMs = 10000) {
    Process second(TONALIFT_PROGRAM, arguments, environment_, folder_.path());
    return second.Wait(timeoutMs);
  }
  // The test itself listens where the first copy would; the listening descriptor.
  int ListenAsTheFirstCopy() {
    const std::string folder = InstanceFolder(folder_.path());
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    single_instance::Failure failure;
    const int listening = single_instance::Listen(SocketFile(), failure);
    EXPECT_GE(listening, 0) << failure.Text();
    return listening;
  }
  void WaitForSocketFile() {
    for (int i = 0; i < 500 && !std::filesystem::exists(SocketFile()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(SocketFile()));
  }

  TempFolder folder_;
  std::vector<std::string> environment_;
  std::string song_;
};

bool Plays(const State& s, const std::string& song) { return s.at("song") == song && s.at("playing") == "1"; }

TEST_F(HandoffTest, TheRunningProgramPlaysAWavFileOpenedAgain) {
  Process first(TONALIFT_PROGRAM, {}, environment_);
  WaitForSocketFile();
  MonitorRecorder recording;
  EXPECT_EQ(RunSecond({song_}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));  // the 1 s pending-song tick, then play
  const std::vector<float> heard = recording.Stop();
  EXPECT_GT(PeakToneAmplitude(heard, kSongHz), 0.3) << "the song was not heard";
}

TEST_F(HandoffTest, TheFirstSongAmongSeveralFilesPlaysAndTheWindowComesBackFromMinimised) {
  auto first = StartMinimised();
  std::ofstream(Path("notes.txt")) << "not a song";
  std::filesystem::copy_file(song_, Path("second.mp3"));
  // Relative names, as typed in the second copy's own working folder.
  EXPECT_EQ(RunSecond({"notes.txt", "Song.WAV", "second.mp3"}), 0);
  EXPECT_TRUE(first->WaitForState(
      [&](const State& s) { return Plays(s, song_) && s.at("minimized") == "0" && s.at("active") == "1"; }, 8000))
      << "song=" << first->state().at("song") << " minimized=" << first->state().at("minimized");
  EXPECT_EQ(first->state().at("received"),
            Path("notes.txt") + "\\r\\n" + song_ + "\\r\\n" + Path("second.mp3") + "\\r\\n");
}

TEST_F(HandoffTest, OnlyOtherFilesAreReceivedAndIgnored) {
  auto first = StartMinimised();
  EXPECT_EQ(RunSecond({"song.ape", "cover.jpg"}), 0);
  EXPECT_TRUE(first->WaitForState([](const State& s) { return !s.at("received").empty(); }, 3000));
  EXPECT_EQ(first->state().at("received"), "song.ape\\r\\ncover.jpg\\r\\n");
  // Past the pending-song timer's tick: nothing opened, the window left minimised.
  EXPECT_TRUE(first->StaysFor(
      [](const State& s) { return s.at("autoload").empty() && s.at("song").empty() && s.at("minimized") == "1"; },
      1500));
}

TEST_F(HandoffTest, WithoutParametersNothingIsSentAndTheWindowStaysWhereItIs) {
  auto first = StartMinimised();
  EXPECT_EQ(RunSecond({}), 0);
  EXPECT_TRUE(first->StaysFor(
      [](const State& s) { return s.at("received").empty() && s.at("minimized") == "1" && s.at("active") == "0"; },
      1000));
}

TEST_F(HandoffTest, ACopyStartedWhileTheFirstStillStartsWaitsAndHandsOver) {
  // The first copy listens at once, then takes 1.5 s before its windows exist.
  Process first(INSTANCE_HARNESS, {}, ProgramEnvironment(folder_.path(), {"HARNESS_START_DELAY_MS=1500"}));
  WaitForSocketFile();
  const auto start = Clock::now();
  EXPECT_EQ(RunSecond({song_}), 0);
  EXPECT_GT(MsSince(start), 1000) << "the second copy did not wait for the first";
  EXPECT_TRUE(first.WaitForState([&](const State& s) { return Plays(s, song_); }, 8000));
}

TEST_F(HandoffTest, ACopyWaitsForTheStartupLockThenHandsOver) {
  auto first = StartFirst();
  single_instance::StartupLock lock;  // as a copy in the middle of its start
  single_instance::Failure failure;
  ASSERT_EQ(lock.Acquire(single_instance::LockPath(InstanceFolder(folder_.path())), 0, failure),
            single_instance::StartupLock::Result::Acquired);
  Process second(TONALIFT_PROGRAM, {song_}, environment_);
  EXPECT_EQ(second.Wait(800), -1) << "the second copy did not wait for the lock";
  lock.Release();
  EXPECT_EQ(second.Wait(5000), 0);
  EXPECT_TRUE(first->WaitForState([&](const State& s) { return Plays(s, song_); }, 8000));
}

// The harness as a second copy that waits `answerWaitMs` in all; it has ended when
// this returns.
std::unique_ptr<Process> RunShortWaitingSecond(const std::vector<std::string>& environment,
                                               const std::vector<std::string>& arguments, int answerWaitMs) {
  std::vector<std::string> withBound = environment;
  withBound.push_back("HARNESS_ANSWER_WAIT_MS=" + std::to_string(answerWaitMs));
  auto second = std::make_unique<Process>(INSTANCE_HARNESS, arguments, withBound);
  second->ReadToEnd(answerWaitMs + 10000);
  second->Wait(5000);
  return second;
}

bool SaysNotOpened(const Process& copy, const std::string& why, const std::string& song) {
  for (const std::string& note : copy.notes())
    if (note.rfind("box\t", 0) == 0 && note.find(why) != std::string::npos && note.find(song) != std::string::npos)
      return true;
  return false;
}

TEST_F(HandoffTest, ALockHeldPastTheBoundEndsTheSecondCopyWithAMessageNamingItsSong) {
  auto first = StartFirst();
  single_instance::StartupLock lock;
  single_instance::Failure failure;
  ASSERT_EQ(lock.Acquire(single_instance::LockPath(InstanceFolder(folder_.path())), 0, failure),
            single_instance::StartupLock::Result::Acquired);
  const auto second = RunShortWaitingSecond(environment_, {song_}, 1500);
  EXPECT_EQ(second->Wait(0), 1);
  EXPECT_TRUE(SaysNotOpened(*second, "did not answer within 1.5 s", song_));
  EXPECT_TRUE(second->state().empty()) << "the second copy opened a window";
  EXPECT_TRUE(first->StaysFor([](const State& s) { return s.at("received").empty(); }, 300));
}

// True once the process holds a socket (a copy makes one only to reach the first).
bool HasASocket(pid_t pid) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (std::filesystem::read_symlink(entry.path(), error).string().rfind("socket:", 0) == 0) return true;
  return false;
}

// A first copy that hangs before its window exists (a hung audio server): every copy
// started meanwhile waits for its answer, none is turned away, and the first copy takes
// their songs in the order they were started.
TEST_F(HandoffTest, CopiesStartedWhileTheFirstHangsAreAllTakenInOrder) {
  Process first(INSTANCE_HARNESS, {}, ProgramEnvironment(folder_.path(), {"HARNESS_START_DELAY_MS=7000"}));
  WaitForSocketFile();
  std::vector<std::string> songs;
  std::vector<std::unique_ptr<Process>> copies;
  for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
    songs.push_back(Path(name));
    ASSERT_TRUE(WriteWav(QString::fromStdString(songs.back()), Sine(kSongHz, 2, 44100, 2), 44100, 2));
    copies.push_back(std::make_unique<Process>(TONALIFT_PROGRAM, std::vector<std::string>{songs.back()}, environment_));
    // The next one starts once this one has connected: that fixes their order.
    for (int i = 0; i < 1000 && !HasASocket(copies.back()->pid()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (std::size_t i = 0; i < copies.size(); ++i) EXPECT_EQ(copies[i]->Wait(20000), 0) << songs[i];
  EXPECT_TRUE(first.WaitForState([&](const State& s) { return Plays(s, songs.back()); }, 8000));
  std::vector<std::string> handed;
  for (const std::string& note : first.notes())
    if (note.rfind("handed\t", 0) == 0) handed.push_back(note.substr(7));
  EXPECT_EQ(handed, (std::vector<std::string>{songs[0] + "\\r\\n", songs[1] + "\\r\\n", songs[2] + "\\r\\n"}));
}

// A running copy that never answers: the second copy gives up at its bound with a
// message naming its song, and opens no window beside the first.
TEST_F(HandoffTest, AFirstCopyThatNeverAnswersEndsTheSecondAtItsBoundWithoutASecondWindow) {
  const int listening = ListenAsTheFirstCopy();
  ASSERT_GE(listening, 0);

  const auto second = RunShortWaitingSecond(environment_, {song_}, 1500);
  EXPECT_EQ(second->Wait(0), 1);
  EXPECT_TRUE(SaysNotOpened(*second, "did not answer within 1.5 s", song_));
  EXPECT_TRUE(second->state().empty()) << "the second copy opened a window";
  single_instance::StopListening(listening, SocketFile());
}

TEST_F(HandoffTest, AKilledCopyLeavesNothingThatStopsTheNextStart) {
  {
    auto crashed = StartFirst();
    crashed->Kill();
  }
  ASSERT_TRUE(std::filesystem::exists(SocketFile())) << "the killed copy's socket file should be left behind";
  // And a copy killed while it held the start-up lock.
  const pid_t holder = fork();
  if (holder == 0) {
    single_instance::StartupLock lock;
    single_instance::Failure failure;
    lock.Acquire(single_instance::LockPath(InstanceFolder(folder_.path())), 1000, failure);
    pause();
    _exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);

  const auto start = Clock::now();
  Process next(INSTANCE_HARNESS, {song_}, environment_);
  EXPECT_TRUE(next.WaitForState([&](const State& s) { return Plays(s, song_); }, kStartMs))
      << "the next start did not become the first copy";
  EXPECT_LT(MsSince(start), 5000) << "the next start waited for a lock nobody held";
  const std::string other = Path("other.wav");
  ASSERT_TRUE(WriteWav(QString::fromStdString(other), Sine(500, 2, 44100, 2), 44100, 2));
  EXPECT_EQ(RunSecond({other}), 0);
  EXPECT_TRUE(next.WaitForState([&](const State& s) { return Plays(s, other); }, 8000));
}

bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

// SIGTERM (a session manager's, or kill's) ends the program as a quit does: the
// temporary file of the song it plays goes with it. A second copy that starts and ends
// meanwhile leaves that file alone.
TEST_F(HandoffTest, ATerminationSignalQuitsCleanlyAndTakesTheTemporaryFileAlong) {
  const std::string mono = Path("mono48k.wav");
  // The HQ engine plays it from a converted file.
  ASSERT_TRUE(WriteWav(QString::fromStdString(mono), Sine(kSongHz, 20, 48000, 1), 48000, 1));
  const std::string temp = InstanceFolder(folder_.path()) + "/Tonalift_Temp.wav";
  Process first(TONALIFT_PROGRAM, {mono}, environment_);
  for (int i = 0; i < 1500 && !Exists(temp); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(Exists(temp)) << "the song was not converted";
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the conversion, playing
  EXPECT_EQ(RunSecond({}), 0);
  EXPECT_TRUE(Exists(temp)) << "a second copy removed the running copy's file";

  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.Wait(10000), 128 + SIGTERM);
  EXPECT_FALSE(Exists(temp)) << "the temporary file was left behind";
  EXPECT_FALSE(Exists(SocketFile())) << "the socket was left behind";
}

// What a killed copy left in the private folders, under the names the program makes,
// goes at the next start; other files there stay.
TEST_F(HandoffTest, TheNextStartRemovesTheStaleTemporaryFilesOfAKilledCopy) {
  const std::string instance = InstanceFolder(folder_.path()), settings = folder_.path() + "/config/Tonalift";
  std::filesystem::create_directories(instance);
  std::filesystem::permissions(instance, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(settings);
  const std::vector<std::string> stale = {instance + "/Tonalift_Temp.wav", settings + "/registry.reg.tmp-Ab3dE9"};
  const std::vector<std::string> kept = {instance + "/notes.wav", settings + "/registry.reg.tmp-mine.txt",
                                         settings + "/registry.reg"};
  for (const std::string& file : stale) std::ofstream(file) << "left by a killed copy";
  std::ofstream(kept[0]) << "someone's";
  std::ofstream(kept[1]) << "someone's";
  std::ofstream(kept[2]) << "Tonalift Registry Version 1\n";

  auto first = StartFirst();
  for (const std::string& file : stale) EXPECT_FALSE(Exists(file)) << file;
  for (const std::string& file : kept) EXPECT_TRUE(Exists(file)) << file;
}

// Connects to `socketPath` as the user `uid` in a child process and sends a message;
// the child's exit code: 0 no connection (EACCES), 1 connected and got no answer,
// 2 connected and got an answer, 3 other failure.
int ConnectAsUser(uid_t uid, const std::string& socketPath) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(3);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(errno == EACCES ? 0 : 3);
    const char message[] = "/tmp/intruder.wav\r\n";
    send(fd, message, sizeof message, MSG_NOSIGNAL);  // with its zero byte
    char reply = 0;
    _exit(recv(fd, &reply, 1, 0) == 1 ? 2 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

TEST_F(HandoffTest, AnotherUserCannotReachTheReceiver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto first = StartFirst();
  constexpr uid_t kNobody = 65534;
  EXPECT_EQ(ConnectAsUser(kNobody, SocketFile()), 0) << "the folder let another user reach the socket";

  // Even with the folders and the socket opened to everyone, the receiver drops a
  // connection from another user before reading it.
  for (const std::string& folder : {folder_.path(), folder_.path() + "/run", InstanceFolder(folder_.path())})
    chmod(folder.c_str(), 0711);
  chmod(SocketFile().c_str(), 0666);
  EXPECT_EQ(ConnectAsUser(kNobody, SocketFile()), 1);
  EXPECT_TRUE(first->StaysFor([](const State& s) { return s.at("received").empty(); }, 500));
}

// Sends raw bytes as this user; the receiver's answer byte, or -1 for none.
int SendRaw(const std::string& socketPath, const std::string& bytes) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -2;
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  unsigned char reply = 0;
  const ssize_t n = recv(fd, &reply, 1, 0);
  close(fd);
  return n == 1 ? reply : -1;
}

TEST_F(HandoffTest, OversizedOrMalformedMessagesAreRefusedAndTheReceiverGoesOn) {
  auto first = StartFirst();
  const std::string socket = SocketFile();
  std::string huge(single_instance::kMaxMessageBytes, 'a');
  huge += ".wav\r\n";
  huge += '\0';
  EXPECT_LE(SendRaw(socket, huge), 0) << "a message over 1 MiB was taken";
  EXPECT_EQ(SendRaw(socket, std::string("\xff\xfe.wav\r\n", 8) + '\0'), 0) << "text that is not UTF-8 was taken";
  EXPECT_EQ(SendRaw(socket, "cut.wav\r\n"), -1) << "a message without its zero byte was answered";
  EXPECT_TRUE(first->StaysFor([](const State& s) { return s.at("received").empty(); }, 300));

  // A copy whose parameters are refused says so and ends; it opens no window beside.
  const auto refused = RunShortWaitingSecond(environment_, {"\xff.wav"}, 5000);
  EXPECT_EQ(refused->Wait(0), 1);
  EXPECT_TRUE(SaysNotOpened(*refused, "refused these parameters", ".wav"));
  EXPECT_TRUE(refused->state().empty()) << "the refused copy opened a window";

  EXPECT_EQ(RunSecond({song_}), 0);
  EXPECT_TRUE(first->WaitForState([&](const State& s) { return Plays(s, song_); }, 8000));
}

TEST_F(HandoffTest, ACopyThatEndsWithoutAnsweringLeavesTheNextStartAsTheFirstCopy) {
  // The test plays a first copy that takes the message and ends before answering.
  const int listening = ListenAsTheFirstCopy();
  ASSERT_GE(listening, 0);

  Process next(INSTANCE_HARNESS, {song_}, environment_);
  pollfd pending{listening, POLLIN, 0};
  ASSERT_EQ(poll(&pending, 1, 5000), 1);
  const int connection = single_instance::AcceptConnection(listening);
  ASSERT_GE(connection, 0);
  pollfd message{connection, POLLIN, 0};
  EXPECT_EQ(poll(&message, 1, 5000), 1);
  single_instance::StopListening(listening, SocketFile());
  close(connection);

  EXPECT_TRUE(next.WaitForState([&](const State& s) { return Plays(s, song_); }, kStartMs))
      << "the copy did not go on as the first copy";
  const std::string other = Path("other.wav");
  ASSERT_TRUE(WriteWav(QString::fromStdString(other), Sine(500, 2, 44100, 2), 44100, 2));
  EXPECT_EQ(RunSecond({other}), 0);
  EXPECT_TRUE(next.WaitForState([&](const State& s) { return Plays(s, other); }, 8000));
}

}  // namespace
}  // namespace instance_test
