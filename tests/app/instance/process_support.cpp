/*
 * Runs real child processes for the tests, each with a private folder and environment, and reads
 * what they print through a pipe. The Process constructor spawns the program with its stdout on
 * that pipe; WaitForState polls the read end, cuts the bytes into lines, and keeps the newest
 * state line as a map and the rest as notes. ReadToEnd and StaysFor run the same loop, so the
 * three share one buffer of pending bytes. Wait reaps the child once and stores its status, and
 * Kill relies on that to leave a reaped pid alone.
 */
#include "process_support.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace instance_test {

namespace {

using Clock = std::chrono::steady_clock;

// A negative stdoutFd leaves the child's stdout inherited, and an empty folder keeps the current
// one. The pointer arrays only borrow the strings, which must outlive the call. posix_spawn
// returns its error number instead of setting errno, hence strerror on the result.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, int stdoutFd, const std::string& folder = {}) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate does not carry close-on-exec, so the child keeps it as stdout while the original
  // pipe ends close at exec.
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
  return pid;
}

// Skips the tag before the first tab, then splits each field at its first equals sign:
// "state\ta=1\tb=x=y" gives a as "1" and b as "x=y". A field without an equals sign is dropped,
// and a repeated name keeps its last value.
std::map<std::string, std::string> ParseState(const std::string& line) {
  std::map<std::string, std::string> state;
  std::size_t start = line.find('\t');
  while (start != std::string::npos) {
    const std::size_t end = line.find('\t', start + 1);
    const std::string field = line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    const std::size_t equals = field.find('=');
    if (equals != std::string::npos) state[field.substr(0, equals)] = field.substr(equals + 1);
    start = end;
  }
  return state;
}

}  // namespace

TempFolder::TempFolder() {
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char name[] = "/tmp/tli-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
  path_ = name;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ProgramEnvironment(const std::string& folder, const std::vector<std::string>& extra) {
  const std::string run = folder + "/run";
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    // Dropped before the private values are added, because a lookup usually takes the first entry
    // of a name.
    if (text.rfind("XDG_RUNTIME_DIR=", 0) == 0 || text.rfind("HOME=", 0) == 0 ||
        text.rfind("XDG_CONFIG_HOME=", 0) == 0)
      continue;
    environment.push_back(text);
  }
  environment.push_back("XDG_RUNTIME_DIR=" + run);
  environment.push_back("HOME=" + folder);
  environment.push_back("XDG_CONFIG_HOME=" + folder + "/config");
  environment.push_back("QT_QPA_PLATFORM=offscreen");
  for (const std::string& entry : extra) environment.push_back(entry);
  return environment;
}

std::string InstanceFolder(const std::string& folder) {
  return folder + "/run/tonalift-" + std::to_string(getuid());
}

Process::Process(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& folder) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = Spawn(program, arguments, environment, pipeFds[1], folder);
  // While the parent held this write end, reading would never reach the end of the output after
  // the child exits.
  close(pipeFds[1]);
  out_ = pipeFds[0];
}

Process::~Process() {
  Kill();
  if (out_ >= 0) close(out_);
}

// A reaped pid cannot be waited for again, so the stored status answers later calls. Death by a
// signal gives 128 plus its number: SIGKILL, 9, gives 137.
int Process::Wait(int timeoutMs) {
  if (status_ >= 0 || pid_ < 0) return status_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The program ignores SIGTERM while its audio library holds it, so it is killed.
void Process::Kill() {
  if (pid_ < 0 || status_ >= 0) return;
  kill(pid_, SIGKILL);
  Wait(5000);
}

// The state kept from earlier is tested first. On success the lines after the matching one stay in
// pending_ for the next call.
bool Process::WaitForState(const std::function<bool(const State&)>& done, int timeoutMs) {
  if (!state_.empty() && done(state_)) return true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (line.rfind("state\t", 0) == 0) {
        state_ = ParseState(line);
        if (done(state_)) return true;
      } else {
        notes_.push_back(line);
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{out_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;  // the harness ended
    // A read may stop in the middle of a line; the piece waits in pending_ until its newline
    // arrives.
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

void Process::ReadToEnd(int timeoutMs) {
  WaitForState([](const State&) { return false; }, timeoutMs);
}

bool Process::StaysFor(const std::function<bool(const State&)>& steady, int ms) {
  // Waits for the first state that breaks the condition. The state kept from earlier is tested
  // too, so one already unsteady fails at once.
  return !WaitForState([&](const State& state) { return !steady(state); }, ms);
}

// Windows overlap by half, starting at frames 0, 2205, 4410 and so on, so a short tone cut by one
// window's edge lies more fully in the next. Fewer than 4410 frames give 0.
double PeakToneAmplitude(const std::vector<float>& stereo, double hz) {
  constexpr std::size_t kWindow = 4410;
  const std::vector<float> left = Channel(stereo, 2, 0);
  double peak = 0;
  for (std::size_t first = 0; first + kWindow <= left.size(); first += kWindow / 2)
    peak = std::max(peak, ToneAmplitude(left, first, kWindow, hz, kMonitorRate));
  return peak;
}

}  // namespace instance_test
