// A file named by its bytes as the file system holds them, held open for reading its
// name only (O_PATH) while the object lives, so that calls taking a QString path reach
// it whatever its name: a name that does not survive QFile::decodeName (not valid in
// the locale's encoding) is reached through /proc/self/fd. Opening it this way never
// blocks, not even on a FIFO.
#pragma once

#include <QByteArray>
#include <QString>

class THeldFile {
 public:
  explicit THeldFile(const QByteArray& name);
  ~THeldFile();
  THeldFile(const THeldFile&) = delete;
  THeldFile& operator=(const THeldFile&) = delete;

  // The errno of the failed open, 0 when the file is held.
  int Error() const { return error_; }
  // A path that opens the file; empty when it is not held.
  const QString& Path() const { return path_; }
  // The file is a regular file (not a folder, FIFO or device).
  bool IsRegular() const { return regular_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  bool regular_ = false;
  QString path_;
};
