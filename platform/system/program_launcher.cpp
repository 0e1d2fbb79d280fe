/*
 * Starts a program by path in its own session and reports the outcome as a shell result code.
 * LaunchProgram checks the path, spawns it, and has ShellResultForError translate the error number
 * if either step fails. After a successful spawn, a detached thread reaps the child while the
 * caller returns at once.
 */
#include "platform/system/program_launcher.h"

#include <QFile>
#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

int ShellResultForError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return kShellFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return kShellAccessDenied;
    case ENOMEM: return kShellOutOfMemory;
    case EAGAIN:
    case EMFILE:
    case ENFILE: return kShellOutOfResources;
    case ENOEXEC: return kShellBadFormat;
    default: return kShellOtherError;
  }
}

int LaunchProgram(const QString& path) {
  // Must outlive the spawn call, since argv points into this buffer.
  const QByteArray native = QFile::encodeName(path);
  // A missing file or a folder is reported before anything is started.
  struct stat info;
  if (::stat(native.constData(), &info) != 0) return ShellResultForError(errno);
  if (S_ISDIR(info.st_mode)) return kShellAccessDenied;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return kShellOutOfResources;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return kShellOutOfResources;
  }
  // The child keeps only descriptors 0 to 2, so it can't hold our open files or sockets.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  char* argv[] = {const_cast<char*>(native.constData()), nullptr};
  pid_t child = 0;
  // posix_spawn returns the error number itself, so errno isn't read here.
  const int error = posix_spawn(&child, native.constData(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return ShellResultForError(error);

  // Nobody waits for the program; this thread only collects its exit status so it
  // leaves no zombie behind.
  std::thread([child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return kShellStarted;
}
