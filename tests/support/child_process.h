// Helper tools (pactl, pacat, parec, lame) started from tests through posix_spawn rather
// than QProcess. Qt starts a process with a clone that shares the address space until
// the exec, and ThreadSanitizer's handling of that clone rewrites the calling thread's
// own state from the child (gcc's runtime then skips that thread's lock and thread
// calls, so every later lock handover looks like a race; clang's aborts). posix_spawn
// goes through an intercepted fork-and-exec that leaves the caller's state alone.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace child_process {

// Starts `program` (looked up on PATH) with standard input on `stdinFd` (-1: the
// test's own) and standard output on `stdoutFd` (-1: /dev/null). Its standard error
// goes to /dev/null, not to the test's output: a tool outliving a crashed test would
// hold that open and keep the test runner waiting for its end. The pid, or -1.
pid_t Spawn(const QString& program, const QStringList& arguments, int stdinFd = -1, int stdoutFd = -1);

// Ends a child started by Spawn (SIGTERM) and waits for it; nothing for pid <= 0.
void Reap(pid_t pid);

struct ToolRun {
  bool ok = false;  // ran to its end within the time and exited with status 0
  QString output;   // what it wrote to its standard output, trimmed
};

// Runs a tool to its end, killed after `timeoutMs`.
ToolRun Run(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

// A tool whose standard output a thread of its own collects as it arrives (a monitor
// recording, say), until Stop() or the end of the tool.
class StreamingChild {
 public:
  StreamingChild(const QString& program, const QStringList& arguments);
  ~StreamingChild();  // stops the tool
  StreamingChild(const StreamingChild&) = delete;
  StreamingChild& operator=(const StreamingChild&) = delete;

  bool started() const;
  // The bytes so far (collection goes on), and their number.
  QByteArray output() const;
  qsizetype size() const;
  // When the output arrived: the steady clock (ns) at each read and the bytes so far.
  struct Arrival {
    std::int64_t ns;
    qsizetype bytes;
  };
  std::vector<Arrival> arrivals() const;
  // Ends the tool (SIGTERM), waits for the collecting thread and returns every byte.
  QByteArray Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace child_process
