// What stands in for a named mutex and a hidden receiving window between two copies
// of the program: a per-user private folder (mode 0700, owner checked) holding a lock
// file (flock: the kernel releases it when its holder dies, so a crashed copy never
// leaves it taken) and a Unix-domain socket on which the first copy listens.
//
// Plain POSIX calls, no Qt: the start-up step runs before the application object
// exists. A socket that listens before the event loop runs keeps early connections
// in its backlog; the receiver accepts them once the loop runs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace single_instance {

// The largest message a receiver accepts, zero byte included.
constexpr std::size_t kMaxMessageBytes = 1 << 20;

// A failed step: the errno value and what was being done.
struct Failure {
  int code = 0;
  std::string what;
  std::string Text() const;  // "<what>: <system text> (error <code>)"
};

// The program's private folder, for the start-up lock and socket and for its
// temporary files: "tonalift-<uid>" below $XDG_RUNTIME_DIR when that names a folder,
// otherwise below a folder in the user's own home ($XDG_STATE_HOME, else ~/.cache),
// never below a shared temporary folder, where another user could take the name
// first. Created with mode 0700. Refuses a folder that is a link, belongs to another
// user or cannot be made private. Empty, with `failure` set, when no such folder can
// be had.
std::string RuntimeFolder(Failure& failure);
std::string LockPath(const std::string& folder);
std::string SocketPath(const std::string& folder);

// The start-up lock, held by one starting copy at a time.
class StartupLock {
 public:
  StartupLock() = default;
  ~StartupLock();
  StartupLock(const StartupLock&) = delete;
  StartupLock& operator=(const StartupLock&) = delete;

  enum class Result { Acquired, TimedOut, Failed };
  // Waits at most `timeoutMs`.
  Result Acquire(const std::string& path, int timeoutMs, Failure& failure);
  void Release();

 private:
  int fd_ = -1;
};

// Outcome of looking for the first copy's receiver.
enum class Probe { Connected, NoReceiver, Failed };

// Connects to the receiver at `socketPath`. NoReceiver when no socket is there or
// nothing listens on it (a copy that crashed leaves such a file). On Connected,
// `fd` is the connection.
Probe ConnectToReceiver(const std::string& socketPath, int& fd, Failure& failure);

// The message: every parameter followed by CR LF, then one zero byte.
std::string EncodeParameters(const std::vector<std::string>& parameters);

// Writes `message` on the connection, then waits at most `replyTimeoutMs` for the
// receiver's one-byte result. Returns that result (0: refused; also for a message
// longer than a receiver takes, which is not sent); -1 when the connection failed or
// closed without an answer, or no answer came in time. Closes `fd`.
int SendMessage(int fd, const std::string& message, int replyTimeoutMs);

// Binds and listens at `socketPath` (mode 0600), replacing a file left there by a
// copy that no longer runs: call only while holding the start-up lock. Returns the
// listening descriptor (non-blocking, close-on-exec) or -1 with `failure` set.
int Listen(const std::string& socketPath, Failure& failure);

// Removes the socket file if it is still the one `listenFd` is bound to, then closes
// `listenFd`.
void StopListening(int listenFd, const std::string& socketPath);

// Accepts one pending connection (non-blocking, close-on-exec); -1 when none.
int AcceptConnection(int listenFd);

// True when the process at the other end of a connection runs as this user.
bool PeerIsSameUser(int fd);

// Collects one message from a connection as its bytes arrive.
class MessageCollector {
 public:
  enum class State { Incomplete, Complete, TooLong };
  // Takes the next bytes; bytes after the first zero byte are ignored.
  State Take(const char* data, std::size_t size);
  State state() const { return state_; }
  // The text before the zero byte, once Complete.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  State state_ = State::Incomplete;
};

}  // namespace single_instance
