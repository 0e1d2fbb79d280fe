// A new file written beside its target under a unique temporary name and put in the
// target's place only once it is complete: flushed to disk, then renamed over the
// target. Until Commit succeeds the target is untouched; a file that is never
// committed (cancel, failure, destruction) is removed.
#pragma once

#include <QString>
#include <cstdint>

class TSafeOutputFile {
 public:
  TSafeOutputFile() = default;
  ~TSafeOutputFile();
  TSafeOutputFile(const TSafeOutputFile&) = delete;
  TSafeOutputFile& operator=(const TSafeOutputFile&) = delete;

  // Creates the temporary file (same folder, exclusive create). False with a reason.
  bool Create(const QString& target, QString& error);
  // Writes all of `bytes` at the current end, or at `offset` for WriteAt. False with a
  // reason (no space, no permission, ...).
  bool Write(const void* data, std::size_t bytes, QString& error);
  bool WriteAt(std::int64_t offset, const void* data, std::size_t bytes, QString& error);
  // Flushes the file to disk, closes it and renames it over the target, then flushes
  // the folder so the new name survives a crash.
  bool Commit(QString& error);
  // Closes and removes the temporary file.
  void Discard();

  const QString& TempPath() const { return tempPath_; }
  const QString& Target() const { return target_; }

 private:
  QString target_;
  QString tempPath_;
  int fd_ = -1;
};

// True when `a` and `b` name the same existing file (same device and inode: the same
// file under another path, through a link or with another letter case is caught too).
bool SameFile(const QString& a, const QString& b);

// The system's text for an errno value, for messages.
QString SystemErrorText(int error);
