/*
 * Starts helper programs with posix_spawn and collects what they print through a pipe. Run waits
 * for one program up to a time limit, while StreamingChild reads on a thread of its own and notes
 * when each piece arrived. Both close their copy of the pipe's write end right after the spawn,
 * since a reader sees the end of the output only when no writer is left. Each started process must
 * be waited for once, by Run itself or by Reap.
 */
#include "support/child_process.h"

#include <QElapsedTimer>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace child_process {

pid_t Spawn(const QString& program, const QStringList& arguments, int stdinFd, int stdoutFd) {
  std::vector<std::string> argv{program.toStdString()};
  for (const QString& a : arguments) argv.push_back(a.toStdString());
  std::vector<char*> args;
  // Pointers are taken only after argv is complete, because a growing vector moves its strings.
  // The list ends with a null, as exec requires.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 does not carry close-on-exec, so the child keeps it while the original
  // descriptor closes.
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp returns an error number instead of setting errno; callers see every failure as
  // -1.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Reap(pid_t pid) {
  // Also skips a failed spawn: kill with -1 would signal every process it may, and with 0 the
  // caller's own group.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Blocks until the process is gone and removes its entry, so no zombie stays behind.
  waitpid(pid, nullptr, 0);
}

ToolRun Run(const QString& program, const QStringList& arguments, int timeoutMs) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  const pid_t pid = Spawn(program, arguments, -1, pipeFds[1]);
  close(pipeFds[1]);
  QByteArray output;
  QElapsedTimer timer;
  timer.start();
  bool ended = false;
  while (pid > 0 && !ended) {
    // The limit covers the whole run, so each round waits only for what is left of it.
    const qint64 left = timeoutMs - timer.elapsed();
    if (left <= 0) break;
    pollfd readable{pipeFds[0], POLLIN, 0};
    // Nothing to read or an interrupted wait; the loop works out the time left and decides again.
    if (poll(&readable, 1, int(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got > 0) output.append(buffer, got);
    else ended = got == 0;
  }
  close(pipeFds[0]);
  int status = -1;
  if (pid > 0) {
    // Still open when time ran out: without the kill, waitpid would wait for as long as the
    // program runs.
    if (!ended) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  // Success needs the end of the output and exit code 0; after a timeout the text read so far is
  // still returned.
  return {ended && WIFEXITED(status) && WEXITSTATUS(status) == 0, QString::fromUtf8(output).trimmed()};
}

// The mutex guards bytes and arrivals, which the reader thread fills while other threads ask for
// them.
struct StreamingChild::Impl {
  pid_t pid = -1;
  int fd = -1;
  std::thread reader;
  mutable std::mutex mutex;
  QByteArray bytes;
  std::vector<Arrival> arrivals;

  void Collect() {
    char buffer[8192];
    for (;;) {
      // Blocks without holding the lock, so the accessors never wait for the child to print.
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      // Taken before the lock, so a wait for the mutex does not make the data look late.
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      std::lock_guard<std::mutex> lock(mutex);
      bytes.append(buffer, got);
      // Stores the running total, not the piece's size: pieces of 100 and 50 bytes are noted as
      // 100 and 150.
      arrivals.push_back({std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), bytes.size()});
    }
  }
};

StreamingChild::StreamingChild(const QString& program, const QStringList& arguments)
    : impl_(std::make_unique<Impl>()) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  impl_->pid = Spawn(program, arguments, -1, pipeFds[1]);
  close(pipeFds[1]);
  impl_->fd = pipeFds[0];
  // The thread works on the Impl through a bare pointer; Stop joins it before the Impl can go.
  if (impl_->pid > 0) impl_->reader = std::thread([impl = impl_.get()] { impl->Collect(); });
}

StreamingChild::~StreamingChild() { Stop(); }

bool StreamingChild::started() const { return impl_->pid > 0; }

QByteArray StreamingChild::output() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // A deep copy: a shared one would leave the collecting thread's next append to
  // detach (read and release) the buffer in uninstrumented Qt code.
  return QByteArray(impl_->bytes.constData(), impl_->bytes.size());
}

qsizetype StreamingChild::size() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->bytes.size();
}

std::vector<StreamingChild::Arrival> StreamingChild::arrivals() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->arrivals;
}

// The order matters: ending the child closes the pipe's write end, which lets the reader drain the
// rest and finish, and only then may the descriptor be closed. A second call, such as the
// destructor's, finds nothing left to do and returns empty bytes.
QByteArray StreamingChild::Stop() {
  Reap(impl_->pid);
  impl_->pid = -1;
  if (impl_->reader.joinable()) impl_->reader.join();
  if (impl_->fd >= 0) close(impl_->fd);
  impl_->fd = -1;
  // No lock is needed, as the reader thread has ended. The bytes move out to the caller, so size()
  // is 0 afterwards, while the arrivals stay.
  return std::exchange(impl_->bytes, {});
}

}  // namespace child_process
