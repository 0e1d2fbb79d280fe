#include "InstanceManager.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TL_Main.h"
#include "platform/system/single_instance.h"
#include "platform/widgets/message_box.h"

namespace InstanceManager {
QString ReceivedParams;
std::function<void()> OnSecondInstance;
}  // namespace InstanceManager

namespace {

using namespace single_instance;

constexpr int kLockWaitMs = 5000;
// The first copy answers between window messages; while it still builds its windows
// (opening the output device among them) the answer waits for its event loop.
constexpr int kReplyWaitMs = 20000;
// A sender that has not finished its message by then is dropped.
constexpr int kMessageWaitMs = 5000;

// One connection of a second copy: collects its message, answers, closes.
class Connection : public QObject {
 public:
  Connection(int fd, QObject* parent) : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read, this) {
    connect(&notifier_, &QSocketNotifier::activated, this, &Connection::Read);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { Finish(-1); });
    deadline_.start(kMessageWaitMs);
  }
  ~Connection() override {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  void Read() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0) {
        switch (collector_.Take(buffer, static_cast<std::size_t>(n))) {
          case MessageCollector::State::Incomplete: continue;
          case MessageCollector::State::Complete: Deliver(); return;
          case MessageCollector::State::TooLong: Finish(0); return;
        }
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      Finish(-1);  // closed or failed before its zero byte: nothing to act on
      return;
    }
  }

  // Text that is not UTF-8 is refused; anything else is stored and handed on.
  void Deliver() {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(collector_.text().data(), collector_.text().size()));
    if (decoder.hasError()) {
      Finish(0);
      return;
    }
    InstanceManager::ReceivedParams = text;
    if (InstanceManager::OnSecondInstance) InstanceManager::OnSecondInstance();
    Finish(1);
  }

  // Answers `result` (none when negative) and goes; deleted later, because this runs
  // inside the notifier's signal.
  void Finish(int result) {
    notifier_.setEnabled(false);
    deadline_.stop();
    if (result >= 0) {
      const unsigned char reply = static_cast<unsigned char>(result);
      ::send(fd_, &reply, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::close(fd_);
    fd_ = -1;
    deleteLater();
  }

  int fd_;
  QSocketNotifier notifier_;
  QTimer deadline_;
  MessageCollector collector_;
};

// The first copy's receiver on the UI thread: accepts connections of this user only.
class Receiver : public QObject {
 public:
  Receiver(int listenFd, QObject* parent)
      : QObject(parent), listenFd_(listenFd), notifier_(listenFd, QSocketNotifier::Read, this) {
    connect(&notifier_, &QSocketNotifier::activated, this, &Receiver::AcceptPending);
  }

 private:
  void AcceptPending() {
    for (int fd = AcceptConnection(listenFd_); fd >= 0; fd = AcceptConnection(listenFd_)) {
      if (PeerIsSameUser(fd))
        new Connection(fd, this);
      else
        ::close(fd);
    }
  }

  int listenFd_;
  QSocketNotifier notifier_;
};

struct FirstCopy {
  int listenFd = -1;
  std::string socketPath;
  QPointer<Receiver> receiver;
};
FirstCopy firstCopy;

// Runs when the application object is built (or at once if it exists): from then
// on connections are accepted whenever the event loop runs.
void AttachReceiver() {
  if (firstCopy.listenFd < 0 || firstCopy.receiver) return;
  firstCopy.receiver = new Receiver(firstCopy.listenFd, QCoreApplication::instance());
}

// A parameter that names an existing file by a relative path is made absolute: the
// first copy's working folder may be another.
std::vector<std::string> ParametersToSend(int argc, char** argv) {
  std::vector<std::string> parameters;
  std::string folder;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    folder = cwd;
    std::free(cwd);
  }
  for (int i = 1; i < argc; ++i) {
    std::string parameter = argv[i];
    struct stat info {};
    if (!parameter.empty() && parameter.front() != '/' && !folder.empty() && ::stat(parameter.c_str(), &info) == 0)
      parameter = folder + '/' + parameter;
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

// Ends the process with a message naming the error, on stderr and in a message box.
[[noreturn]] void EndStart(int& argc, char** argv, const Failure& failure) {
  const QString text = QStringLiteral("Tonalift cannot start.\n") + QString::fromLocal8Bit(failure.Text().c_str());
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  {
    QApplication app(argc, argv);
    ShowMessageBox(nullptr, text, ApplicationTitle, MessageIcon::Error);
  }
  std::exit(failure.code > 0 && failure.code < 256 ? failure.code : 1);
}

}  // namespace

namespace InstanceManager {

void Startup(int& argc, char** argv) {
  Failure failure;
  const std::string folder = RuntimeFolder(failure);
  if (folder.empty()) EndStart(argc, argv, failure);

  StartupLock lock;
  switch (lock.Acquire(LockPath(folder), kLockWaitMs, failure)) {
    case StartupLock::Result::Acquired: break;
    case StartupLock::Result::TimedOut: std::exit(0);  // a copy is starting: it is the first
    case StartupLock::Result::Failed: EndStart(argc, argv, failure);
  }

  const std::string socketPath = SocketPath(folder);
  int connection = -1;
  switch (ConnectToReceiver(socketPath, connection, failure)) {
    case Probe::Connected: {
      const std::vector<std::string> parameters = ParametersToSend(argc, argv);
      if (parameters.empty()) {
        ::close(connection);
        std::exit(0);
      }
      const int result = SendMessage(connection, EncodeParameters(parameters), kReplyWaitMs);
      connection = -1;  // closed by the send
      if (result > 0) std::exit(0);
      // Dropped without an answer by a copy that has ended meanwhile: this one is first.
      if (result == 0 || ConnectToReceiver(socketPath, connection, failure) != Probe::NoReceiver) {
        if (connection >= 0) ::close(connection);
        return;  // not taken: an ordinary copy, without a receiver of its own
      }
      break;
    }
    case Probe::NoReceiver: break;
    case Probe::Failed: EndStart(argc, argv, failure);
  }

  firstCopy.listenFd = Listen(socketPath, failure);
  if (firstCopy.listenFd < 0) EndStart(argc, argv, failure);
  firstCopy.socketPath = socketPath;
  lock.Release();
  qAddPreRoutine(AttachReceiver);
  std::atexit(Shutdown);
}

void Shutdown() {
  delete firstCopy.receiver.data();
  StopListening(firstCopy.listenFd, firstCopy.socketPath);
  firstCopy.listenFd = -1;
  ReceivedParams.clear();
}

}  // namespace InstanceManager
