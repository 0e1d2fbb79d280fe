/*
 * Opens a file by its raw byte name and settles on a QString path that leads back to it.
 */
#include "engine/HeldFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

THeldFile::THeldFile(const QByteArray& name) {
  fd_ = ::open(name.constData(), O_PATH | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  struct stat info {};
  // A failed fstat leaves the file held but reported as not regular.
  regular_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
  const QString decoded = QFile::decodeName(name);
  path_ = QFile::encodeName(decoded) == name ? decoded : QStringLiteral("/proc/self/fd/%1").arg(fd_);
}

THeldFile::~THeldFile() {
  if (fd_ >= 0) ::close(fd_);
}
