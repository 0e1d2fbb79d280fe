/*
 * Collects bytes in a temporary file through one descriptor, then swaps that file for the target
 * by renaming it. Create picks the name and notes the old file's permissions, the writes push end_
 * forward, and Commit compares end_ with the size on disk before it flushes, closes and renames.
 * The descriptor and the temporary name are what Discard gives back, and both the destructor and a
 * repeated Create go through it. When Commit fails before closing, the file stays open until one
 * of them runs.
 */
#include "engine/SafeOutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameAttempts = 100;
// Leaves out the set-user-ID, set-group-ID and sticky bits: a mode of 0100644 is kept as 0644.
constexpr mode_t kPermissionBits = 0777;

// Six hex digits: the temporary name is ".tonalift-" + these + ".part", 21 bytes
// whatever the target's name, so a target name of the file system's full length works.
QByteArray RandomSuffix() {
  static std::random_device device;
  std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
  return QByteArray::number(digits(device), 16).rightJustified(6, '0');
}

// Why an existing target may not be replaced; empty when it may (or does not exist).
// Root may write any file, so the owner's write bit is what tells a read-only file,
// as a user sees it; access() adds what binds other users.
QString ReplaceRefusal(const QByteArray& target, const struct stat& old) {
  if (!S_ISREG(old.st_mode)) return QStringLiteral("It is not a regular file; it was not replaced.");
  if ((old.st_mode & S_IWUSR) == 0 || ::access(target.constData(), W_OK) != 0)
    return QStringLiteral("The file is read-only; it was not replaced.");
  return {};
}

}  // namespace

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray FolderOfName(const QByteArray& name) {
  const qsizetype slash = name.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  // Cutting at position 0 would leave an empty name, so "/a.mp3" gives "/", while "music/a.mp3"
  // gives "music".
  return slash == 0 ? QByteArrayLiteral("/") : name.left(slash);
}

bool SameFile(const QByteArray& a, const QByteArray& b) {
  struct stat sa {}, sb {};
  if (stat(a.constData(), &sa) != 0) return false;
  if (stat(b.constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TSafeOutputFile::~TSafeOutputFile() { Discard(); }

bool TSafeOutputFile::Create(const QByteArray& target, QString& error) {
  Discard();
  target_ = target;
  struct stat old {};
  if (::stat(target.constData(), &old) == 0) {
    error = ReplaceRefusal(target, old);
    if (!error.isEmpty()) return false;
    mode_ = int(old.st_mode & kPermissionBits);
  } else {
    mode_ = -1;
  }
  const QByteArray folder = FolderOfName(target);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const QByteArray candidate = folder + "/.tonalift-" + RandomSuffix() + ".part";
    // 0666 less the umask: a new file gets the permissions of any new file.
    const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      tempPath_ = candidate;
      end_ = 0;
      outsideWrites_ = false;
      return true;
    }
    // Only a taken name is worth another try; a missing folder would fail under any name.
    if (errno != EEXIST) {
      error = SystemErrorText(errno);
      return false;
    }
  }
  error = SystemErrorText(EEXIST);
  return false;
}

bool TSafeOutputFile::Write(const void* data, std::size_t bytes, QString& error) {
  return WriteAt(end_, data, bytes, error);
}

bool TSafeOutputFile::WriteAt(std::int64_t offset, const void* data, std::size_t bytes, QString& error) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    // pwrite may take fewer bytes than asked: if 60 of 100 go out at offset 0, the next round
    // writes 40 at offset 60.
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
  // Overwriting earlier bytes must not pull the end back: 44 bytes at offset 0 of a 1,000-byte
  // file leave it at 1,000.
  end_ = std::max(end_, offset);
  return true;
}

// Works only while fd_ is open, so before Commit closes it. Opening the path gives a separate
// handle, which can read although fd_ is write-only.
QString TSafeOutputFile::ReadBackPath() const { return QStringLiteral("/proc/self/fd/%1").arg(fd_); }

bool TSafeOutputFile::Commit(QString& error) {
  if (fd_ < 0) {
    error = SystemErrorText(EBADF);
    return false;
  }
  struct stat written {};
  if (::fstat(fd_, &written) != 0) {
    error = SystemErrorText(errno);
    return false;
  }
  if (!outsideWrites_ && written.st_size != end_) {
    error = QStringLiteral("The file holds %1 bytes instead of %2.").arg(qint64(written.st_size)).arg(end_);
    return false;
  }
  if (mode_ >= 0 && ::fchmod(fd_, mode_t(mode_)) != 0) {
    error = SystemErrorText(errno);
    return false;
  }
  // The data has to reach the disk before the rename, or a crash could leave the target's name on
  // an incomplete file.
  if (::fsync(fd_) != 0) {
    error = SystemErrorText(errno);
    return false;
  }
  const int fd = fd_;
  // Cleared before the close because Linux releases the descriptor even when close reports an
  // error, and Discard must not close that number again.
  fd_ = -1;
  if (::close(fd) != 0) {
    error = SystemErrorText(errno);
    Discard();
    return false;
  }
  if (::rename(tempPath_.constData(), target_.constData()) != 0) {
    error = SystemErrorText(errno);
    Discard();
    return false;
  }
  tempPath_.clear();
  const int folder = ::open(FolderOfName(target_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void TSafeOutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.isEmpty()) ::unlink(tempPath_.constData());
  tempPath_.clear();
}
