#include "engine/SafeOutputFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameAttempts = 100;

QString RandomSuffix() {
  static std::random_device device;
  std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
  return QStringLiteral("%1").arg(digits(device), 6, 16, QLatin1Char('0'));
}

}  // namespace

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool SameFile(const QString& a, const QString& b) {
  struct stat sa {}, sb {};
  if (stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
  if (stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TSafeOutputFile::~TSafeOutputFile() { Discard(); }

bool TSafeOutputFile::Create(const QString& target, QString& error) {
  Discard();
  target_ = target;
  const QFileInfo info(target);
  const QString folder = info.absolutePath();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const QString candidate = folder + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + RandomSuffix() +
                              QStringLiteral(".part");
    // 0666 less the umask: the finished file gets the permissions of any new file.
    const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      tempPath_ = candidate;
      return true;
    }
    if (errno != EEXIST) {
      error = SystemErrorText(errno);
      return false;
    }
  }
  error = SystemErrorText(EEXIST);
  return false;
}

bool TSafeOutputFile::Write(const void* data, std::size_t bytes, QString& error) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(fd_, p, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = SystemErrorText(errno);
      return false;
    }
    p += n;
    bytes -= std::size_t(n);
  }
  return true;
}

bool TSafeOutputFile::WriteAt(std::int64_t offset, const void* data, std::size_t bytes, QString& error) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::pwrite(fd_, p, bytes, off_t(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = SystemErrorText(errno);
      return false;
    }
    p += n;
    offset += n;
    bytes -= std::size_t(n);
  }
  return true;
}

bool TSafeOutputFile::Commit(QString& error) {
  if (fd_ < 0) {
    error = SystemErrorText(EBADF);
    return false;
  }
  // Data written through other handles (the tag library) is flushed by this too.
  if (::fsync(fd_) != 0) {
    error = SystemErrorText(errno);
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error = SystemErrorText(errno);
    QFile::remove(tempPath_);
    tempPath_.clear();
    return false;
  }
  if (::rename(QFile::encodeName(tempPath_).constData(), QFile::encodeName(target_).constData()) != 0) {
    error = SystemErrorText(errno);
    QFile::remove(tempPath_);
    tempPath_.clear();
    return false;
  }
  tempPath_.clear();
  const int folder = ::open(QFile::encodeName(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void TSafeOutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.isEmpty()) ::unlink(QFile::encodeName(tempPath_).constData());
  tempPath_.clear();
}
