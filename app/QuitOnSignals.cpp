/*
 * Turns termination signals into an ordinary exit of the event loop: the handler writes to the
 * pipe, and the notifier's lambda reads it, records the exit code and calls exit().
 */
#include "QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM};

// The handler only writes the signal's number into a pipe (async-signal-safe); the
// UI thread reads it from there between window messages.
int pipeEnds[2] = {-1, -1};
int exitCode = 0;

void OnSignal(int number) {
  // write() may change errno, which the interrupted code may be about to check.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
  errno = saved;
}

}  // namespace

void QuitOnTerminationSignals() {
  // A second call finds the pipe open and returns; when pipe2 fails, the signals keep the actions
  // they had.
  if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    unsigned char number = 0;
    if (::read(pipeEnds[0], &number, 1) != 1) return;
    // SIGTERM is 15, so it gives 143.
    exitCode = 128 + number;
    QCoreApplication::exit(exitCode);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

int TerminationExitCode() { return exitCode; }
