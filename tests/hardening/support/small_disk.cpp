/*
 * Tries the tmpfs first and falls back to the file size limit when any of the three system calls
 * fails. mounted_ and limited_ record which one took effect and tell the destructor what to undo;
 * with neither, ok_ stays false.
 */
#include "hardening/support/small_disk.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

SmallDisk::SmallDisk(const QString& folder, int kilobytes) : folder_(folder) {
  // Pins the literal numbers that fullError() returns in the header.
  static_assert(ENOSPC == 28 && EFBIG == 27);
  if (!QDir().mkpath(folder)) return;
  const QByteArray path = QFile::encodeName(folder);
  const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
  // A private mount namespace, so that the mount stays this process's own.
  if (unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
      mount("tonalift-test", path.constData(), "tmpfs", 0, options.constData()) == 0) {
    ok_ = mounted_ = true;
    return;
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  oldLimit_[0] = limit.rlim_cur;
  oldLimit_[1] = limit.rlim_max;
  // Lowering just the soft limit lets the destructor raise it again without privileges. It applies
  // to each file, not to the folder's total: 64 gives 65536 bytes.
  limit.rlim_cur = rlim_t(kilobytes) * 1024;
  std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
  ok_ = limited_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

SmallDisk::~SmallDisk() {
  // Detaching works even while a file on the mount is still open.
  if (mounted_) umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
  if (limited_) {
    rlimit limit{oldLimit_[0], oldLimit_[1]};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
}
