/*
 * Lets one copy of the program become the receiver and later copies hand it their parameters.
 * RuntimeFolder supplies the private folder whose lock and socket paths the other calls take. A
 * starting copy must hold StartupLock across both ConnectToReceiver and Listen: otherwise two
 * copies could both find no receiver, and the second would unlink the first one's socket. A sender
 * passes the result of EncodeParameters to SendMessage; the receiving side works with
 * AcceptConnection, PeerIsSameUser and MessageCollector.
 */
#include "platform/system/single_instance.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace single_instance {

namespace {

constexpr int kLockPollMs = 10;
// Copies started while the first one is still starting queue here until it answers.
constexpr int kListenBacklog = SOMAXCONN;

Failure Fail(int code, std::string what) { return Failure{code, std::move(what)}; }

// A private folder at `path`: made with mode 0700, or an existing one that is a real
// folder of this user, made private if it was not.
bool MakePrivateFolder(const std::string& path, Failure& failure) {
  // Creating first and examining afterwards leaves no gap between a check and the creation. EEXIST
  // is no error yet: the checks below decide about what is already there.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    failure = Fail(errno, "Cannot create the folder " + path);
    return false;
  }
  struct stat info {};
  // lstat does not follow a link, so a link to a folder shows up as a link and is refused below.
  if (::lstat(path.c_str(), &info) != 0) {
    failure = Fail(errno, "Cannot examine the folder " + path);
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    failure = Fail(EPERM, "The folder " + path + " is not a folder of this user");
    return false;
  }
  // A folder with mode 0755 gives 055 here and is changed; one with 0700 gives 0 and is left
  // alone.
  if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    failure = Fail(errno, "Cannot make the folder " + path + " private");
    return false;
  }
  return true;
}

// Follows links, unlike MakePrivateFolder, so a runtime folder reached through a link is accepted
// as the base.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the missing folders of an absolute path, mode 0700.
bool MakeFolders(const std::string& path, Failure& failure) {
  // The search starts after the root slash. "/home/u/.cache" gives "/home", "/home/u" and, once no
  // slash is left, the whole path, because substr with npos takes everything.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      failure = Fail(errno, "Cannot create the folder " + part);
      return false;
    }
    if (end == std::string::npos) return true;
  }
}

// The folder in the user's own home for what would go into the runtime folder:
// $XDG_STATE_HOME, else ~/.cache.
std::string HomeStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative value is passed over, since the folder would then depend on the working directory.
  if (state && state[0] == '/') return state;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache";
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
    return std::string(entry->pw_dir) + "/.cache";
  return {};
}

bool SocketAddress(const std::string& path, sockaddr_un& address, Failure& failure) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  // The terminating zero needs a place too: with the 108 bytes Linux has here, a path of 107
  // characters is the longest that fits.
  if (path.size() >= sizeof address.sun_path) {
    failure = Fail(ENAMETOOLONG, "The socket path " + path + " is too long");
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits for `events` on `fd` until `deadline`; false on time-out or failure.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Worked out again on each round, so interrupted waits do not add up beyond the deadline. Less
    // than a whole millisecond left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // An error or hang-up on the descriptor also makes poll return 1; the caller's next send or
    // recv then reports it.
    return ready > 0;
  }
}

}  // namespace

std::string Failure::Text() const {
  return what + ": " + std::strerror(code) + " (error " + std::to_string(code) + ")";
}

std::string RuntimeFolder(Failure& failure) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && runtime[0] == '/' && IsFolder(runtime) ? runtime : HomeStateFolder();
  if (base.empty()) {
    failure = Fail(ENOENT, "Neither XDG_RUNTIME_DIR nor a home folder is set");
    return {};
  }
  if (!MakeFolders(base, failure)) return {};
  const std::string folder = base + "/tonalift-" + std::to_string(::getuid());
  return MakePrivateFolder(folder, failure) ? folder : std::string();
}

std::string LockPath(const std::string& folder) { return folder + "/instance.lock"; }
std::string SocketPath(const std::string& folder) { return folder + "/instance.socket"; }

StartupLock::~StartupLock() { Release(); }

// The lock is tried before the deadline is looked at, so a timeout of 0 still makes one attempt.
// With 25 ms the attempts come at about 0, 10, 20 and 30 ms, the last one ending the wait.
// TimedOut leaves `failure` untouched.
StartupLock::Result StartupLock::Acquire(const std::string& path, int timeoutMs, Failure& failure) {
  Release();
  // Without O_CLOEXEC a program started from this one would inherit the descriptor and keep the
  // lock taken after Release. O_NOFOLLOW makes the open fail if the path is a link.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    failure = Fail(errno, "Cannot open the start-up lock " + path);
    return Result::Failed;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      failure = Fail(errno, "Cannot take the start-up lock " + path);
      Release();
      return Result::Failed;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      Release();
      return Result::TimedOut;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMs));
  }
  return Result::Acquired;
}

// The lock file stays on disk: if it were deleted, one copy could hold a lock on the old file
// while another locks a new one of the same name. Calling this with nothing held does nothing.
void StartupLock::Release() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  fd_ = -1;
}

Probe ConnectToReceiver(const std::string& socketPath, int& fd, Failure& failure) {
  fd = -1;
  sockaddr_un address;
  if (!SocketAddress(socketPath, address, failure)) return Probe::Failed;
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) {
    failure = Fail(errno, "Cannot create a socket");
    return Probe::Failed;
  }
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    fd = socket;
    return Probe::Connected;
  }
  // Saved at once, because close may overwrite errno.
  const int error = errno;
  ::close(socket);
  if (error == ENOENT || error == ECONNREFUSED) return Probe::NoReceiver;
  // EAGAIN: the receiver's backlog is full, so it lives but does not accept.
  failure = Fail(error, "Cannot reach the running copy at " + socketPath);
  return Probe::Failed;
}

std::string EncodeParameters(const std::vector<std::string>& parameters) {
  std::string message;
  // {"a", "b"} becomes "a\r\nb\r\n" and the zero byte, 7 bytes in all; an empty list is just the
  // zero byte.
  for (const std::string& parameter : parameters) message += parameter + "\r\n";
  message += '\0';
  return message;
}

int SendMessage(int fd, const std::string& message, int replyTimeoutMs) {
  // One deadline covers both sending and waiting for the reply, so a slow send shortens the wait
  // that follows.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(replyTimeoutMs);
  // The starting value doubles as the switch: 0 for an oversized message makes `complete` false,
  // which skips both loops and goes straight to closing `fd`.
  int result = message.size() <= kMaxMessageBytes ? -1 : 0;
  std::size_t sent = 0;
  bool complete = result < 0;
  while (complete && sent < message.size()) {
    // A send may take just part of the message, so `sent` moves on by what was accepted.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // program.
    const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
    } else if (n < 0 && errno == EAGAIN) {
      complete = WaitFor(fd, POLLOUT, deadline);
    } else {
      complete = false;
    }
  }
  while (complete) {
    // Unsigned, so replies from 128 to 255 stay positive and cannot be confused with -1.
    unsigned char reply = 0;
    const ssize_t n = ::recv(fd, &reply, 1, 0);
    if (n == 1) {
      result = reply;
      break;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && WaitFor(fd, POLLIN, deadline)) continue;
    break;
  }
  ::close(fd);
  return result;
}

int Listen(const std::string& socketPath, Failure& failure) {
  sockaddr_un address;
  if (!SocketAddress(socketPath, address, failure)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    failure = Fail(errno, "Cannot create a socket");
    return -1;
  }
  // Nothing listens on a file that is there (the caller looked under the lock): a
  // copy that ended without tidying up left it.
  if (::unlink(socketPath.c_str()) != 0 && errno != ENOENT) {
    failure = Fail(errno, "Cannot remove the stale socket " + socketPath);
    ::close(fd);
    return -1;
  }
  // The socket file gets its mode from bind: 0777 without 0177 is 0600, so there is no moment with
  // wider access. The mask belongs to the whole process and is put back straight after.
  const mode_t mask = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  const int bindError = errno;
  ::umask(mask);
  if (!bound || ::listen(fd, kListenBacklog) != 0) {
    // When bind worked, errno comes from listen; otherwise the value saved before the second umask
    // call counts.
    failure = Fail(bound ? errno : bindError, "Cannot listen on " + socketPath);
    ::close(fd);
    return -1;
  }
  return fd;
}

// The file goes before the descriptor is closed. The other way round, a new copy could bind its
// own socket in between and lose it to this unlink. A negative descriptor, as from a failed
// Listen, is ignored.
void StopListening(int listenFd, const std::string& socketPath) {
  if (listenFd < 0) return;
  // While this copy listens no other copy binds there, so the file is still ours.
  ::unlink(socketPath.c_str());
  ::close(listenFd);
}

int AcceptConnection(int listenFd) {
  for (;;) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool PeerIsSameUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && size == sizeof credentials &&
         credentials.uid == ::getuid();
}

MessageCollector::State MessageCollector::Take(const char* data, std::size_t size) {
  // Complete and TooLong are final; later bytes change neither the state nor the text.
  if (state_ != State::Incomplete) return state_;
  const void* zero = std::memchr(data, '\0', size);
  const std::size_t used = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
  // The zero byte counts towards the limit: a text of exactly kMaxMessageBytes is still held while
  // Incomplete, but the zero after it makes the message TooLong.
  if (text_.size() + used + (zero ? 1 : 0) > kMaxMessageBytes) {
    text_.clear();
    state_ = State::TooLong;
    return state_;
  }
  text_.append(data, used);
  if (zero) state_ = State::Complete;
  return state_;
}

}  // namespace single_instance
