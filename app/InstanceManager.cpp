#include "InstanceManager.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TL_Main.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/system/registry_accessor.h"
#include "platform/system/single_instance.h"
#include "platform/widgets/message_box.h"

namespace InstanceManager {
QString ReceivedParams;
std::function<void()> OnSecondInstance;
}  // namespace InstanceManager

namespace {

using namespace single_instance;

// A sender that has not finished its message by then is dropped.
constexpr int kMessageWaitMs = 5000;
// A copy whose connection was closed without an answer tries again after this.
constexpr int kRetryPauseMs = 100;
// How often the receiver looks again for the main window's handler while a message
// waits for it.
constexpr int kHandlerPollMs = 50;

// One connection of a second copy: collects its message, then waits for its turn
// (messages are handed on in the order their copies connected), answers and closes.
class Connection : public QObject {
 public:
  enum class State { Reading, Complete, Done };

  Connection(int fd, std::function<void()> changed, QObject* parent)
      : QObject(parent), fd_(fd), changed_(std::move(changed)), notifier_(fd, QSocketNotifier::Read, this) {
    connect(&notifier_, &QSocketNotifier::activated, this, &Connection::Read);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { Finish(-1); });
    deadline_.start(kMessageWaitMs);
  }
  ~Connection() override {
    if (fd_ >= 0) ::close(fd_);
  }

  State state() const { return state_; }

  // Text that is not UTF-8 is refused; anything else is stored, handed on and taken.
  void Deliver() {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(collector_.text().data(), collector_.text().size()));
    if (decoder.hasError()) {
      Finish(0);
      return;
    }
    InstanceManager::ReceivedParams = text;
    InstanceManager::OnSecondInstance();
    Finish(1);
  }

 private:
  void Read() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0) {
        switch (collector_.Take(buffer, static_cast<std::size_t>(n))) {
          case MessageCollector::State::Incomplete: continue;
          case MessageCollector::State::Complete: Completed(); return;
          case MessageCollector::State::TooLong: Finish(0); return;
        }
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      Finish(-1);  // closed or failed before its zero byte: nothing to act on
      return;
    }
  }

  // The whole message is here; its sender waits for the answer meanwhile.
  void Completed() {
    notifier_.setEnabled(false);
    deadline_.stop();
    state_ = State::Complete;
    changed_();
  }

  // Answers `result` (none when negative) and goes; deleted later, because this may
  // run inside the notifier's signal.
  void Finish(int result) {
    if (state_ == State::Done) return;
    state_ = State::Done;
    notifier_.setEnabled(false);
    deadline_.stop();
    if (result >= 0) {
      const unsigned char reply = static_cast<unsigned char>(result);
      ::send(fd_, &reply, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::close(fd_);
    fd_ = -1;
    deleteLater();
    changed_();
  }

  int fd_;
  std::function<void()> changed_;
  QSocketNotifier notifier_;
  QTimer deadline_;
  MessageCollector collector_;
  State state_ = State::Reading;
};

// The first copy's receiver on the UI thread: accepts connections of this user only
// and hands their messages to the main window one at a time, in the order the copies
// connected (the order they were started in), once the window has its handler.
class Receiver : public QObject {
 public:
  Receiver(int listenFd, QObject* parent)
      : QObject(parent), listenFd_(listenFd), notifier_(listenFd, QSocketNotifier::Read, this) {
    connect(&notifier_, &QSocketNotifier::activated, this, &Receiver::AcceptPending);
    handlerPoll_.setSingleShot(true);
    handlerPoll_.setInterval(kHandlerPollMs);
    connect(&handlerPoll_, &QTimer::timeout, this, &Receiver::DeliverInOrder);
  }

 private:
  void AcceptPending() {
    for (int fd = AcceptConnection(listenFd_); fd >= 0; fd = AcceptConnection(listenFd_)) {
      if (PeerIsSameUser(fd))
        queue_.push_back(new Connection(fd, [this] { DeliverInOrder(); }, this));
      else
        ::close(fd);
    }
  }

  void DeliverInOrder() {
    if (delivering_) return;  // a message being handed on finishes first
    delivering_ = true;
    while (!queue_.empty()) {
      Connection* first = queue_.front();
      if (!first || first->state() == Connection::State::Done) {
        queue_.pop_front();
        continue;
      }
      if (first->state() == Connection::State::Reading) break;
      // A message that comes before the main window's handler waits for it.
      if (!InstanceManager::OnSecondInstance) {
        handlerPoll_.start();
        break;
      }
      first->Deliver();
    }
    delivering_ = false;
  }

  int listenFd_;
  QSocketNotifier notifier_;
  QTimer handlerPoll_;
  std::deque<QPointer<Connection>> queue_;
  bool delivering_ = false;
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

// Ends the process with `text` on stderr and in a message box.
[[noreturn]] void EndWithMessage(int& argc, char** argv, const QString& text, int exitCode) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  {
    QApplication app(argc, argv);
    ShowMessageBox(nullptr, text, ApplicationTitle, MessageIcon::Error);
  }
  std::exit(exitCode);
}

// Ends the process with a message naming the error, and with its code.
[[noreturn]] void EndStart(int& argc, char** argv, const Failure& failure) {
  EndWithMessage(argc, argv,
                 QStringLiteral("Tonalift cannot start.\n") + QString::fromLocal8Bit(failure.Text().c_str()),
                 failure.code > 0 && failure.code < 256 ? failure.code : 1);
}

// Ends a copy whose parameters the running copy did not take, naming them.
[[noreturn]] void EndNotHandedOver(int& argc, char** argv, const QString& why,
                                   const std::vector<std::string>& parameters) {
  QString text = why + QStringLiteral("\nNot opened:");
  for (const std::string& parameter : parameters) text += '\n' + QString::fromLocal8Bit(parameter.c_str());
  EndWithMessage(argc, argv, text, 1);
}

int MsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Runs in the copy that becomes the first one, under the start-up lock: no other copy
// runs, so the temporary files a killed copy left in the private folders go.
void RemoveStaleTemporaryFiles() {
  TAudioPlayer::RemoveStaleTempFile();
  RemoveStaleRegistryTemporaries();
}

}  // namespace

namespace InstanceManager {

// A copy that finds a running one hands its parameters over and waits for the answer,
// at most `answerWaitMs` in all: the first copy answers from its event loop, which
// runs once its windows are built (a slow audio server can hold that up). The lock
// only orders the look for a running copy, so copies wait side by side on the
// socket and none is turned away while another waits. A copy whose connection closes
// unanswered (the first copy ended meanwhile) looks again, and may become the first.
void Startup(int& argc, char** argv, int answerWaitMs) {
  Failure failure;
  const std::string folder = RuntimeFolder(failure);
  if (folder.empty()) EndStart(argc, argv, failure);
  const std::string socketPath = SocketPath(folder);
  const std::vector<std::string> parameters = ParametersToSend(argc, argv);
  const QString unanswered =
      QStringLiteral("Tonalift is already running but did not answer within %1 s.").arg(answerWaitMs / 1000.0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerWaitMs);

  for (;;) {
    StartupLock lock;
    switch (lock.Acquire(LockPath(folder), MsLeft(deadline), failure)) {
      case StartupLock::Result::Acquired: break;
      case StartupLock::Result::TimedOut:
        if (parameters.empty()) std::exit(0);
        EndNotHandedOver(argc, argv, unanswered, parameters);
      case StartupLock::Result::Failed: EndStart(argc, argv, failure);
    }

    int connection = -1;
    switch (ConnectToReceiver(socketPath, connection, failure)) {
      case Probe::Connected: break;
      case Probe::NoReceiver:
        firstCopy.listenFd = Listen(socketPath, failure);
        if (firstCopy.listenFd < 0) EndStart(argc, argv, failure);
        firstCopy.socketPath = socketPath;
        RemoveStaleTemporaryFiles();
        lock.Release();
        qAddPreRoutine(AttachReceiver);
        std::atexit(Shutdown);
        return;
      case Probe::Failed: EndStart(argc, argv, failure);
    }
    lock.Release();

    if (parameters.empty()) {
      ::close(connection);
      std::exit(0);
    }
    const int result = SendMessage(connection, EncodeParameters(parameters), MsLeft(deadline));
    if (result > 0) std::exit(0);
    if (result == 0)
      EndNotHandedOver(argc, argv,
                       QStringLiteral("The running copy of Tonalift refused these parameters: more than it takes, "
                                      "or names that are not UTF-8."),
                       parameters);
    if (MsLeft(deadline) == 0) EndNotHandedOver(argc, argv, unanswered, parameters);
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
  }
}

void Shutdown() {
  delete firstCopy.receiver.data();
  StopListening(firstCopy.listenFd, firstCopy.socketPath);
  firstCopy.listenFd = -1;
  ReceivedParams.clear();
}

}  // namespace InstanceManager
