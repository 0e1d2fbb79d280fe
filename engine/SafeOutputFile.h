// A new file written beside its target under a short, unique, hidden temporary name
// and put in the target's place only once it is complete: its size on disk checked,
// flushed, then renamed over the target. Until Commit succeeds the target is
// untouched; a file that is never committed (cancel, failure, destruction) is removed.
// Bytes go through Write or WriteAt, each checked, so Commit can tell that the file
// holds all of them; a library that can only write through a handle of its own (the
// tag library in place) writes through ReadBackPath after NoteOutsideWrites, and the
// caller's read-back is then the check.
//
// File names are bytes as the file system holds them (QFile::encodeName of a path,
// or a command-line argument as it came), so that every name works.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class TSafeOutputFile {
 public:
  TSafeOutputFile() = default;
  ~TSafeOutputFile();
  TSafeOutputFile(const TSafeOutputFile&) = delete;
  TSafeOutputFile& operator=(const TSafeOutputFile&) = delete;

  // Creates the temporary file (same folder, exclusive create). Refuses a target that
  // exists and is not a regular file the user may write. The finished file keeps the
  // permissions of the file it replaces. False with a reason.
  bool Create(const QByteArray& target, QString& error);
  // Writes all of `bytes` at the current end, or at `offset` for WriteAt. False with a
  // reason (no space, no permission, ...).
  bool Write(const void* data, std::size_t bytes, QString& error);
  bool WriteAt(std::int64_t offset, const void* data, std::size_t bytes, QString& error);
  // The end of what was written: where the next Write goes.
  std::int64_t Size() const { return end_; }
  // Bytes were written through another handle: Commit no longer compares the size.
  void NoteOutsideWrites() { outsideWrites_ = true; }
  // A name that opens the file being written (whatever the target's name), to read
  // it back before Commit.
  QString ReadBackPath() const;
  // Checks that the file on disk holds everything written, flushes it, closes it and
  // renames it over the target, then flushes the folder so the new name survives a
  // crash.
  bool Commit(QString& error);
  // Closes and removes the temporary file.
  void Discard();

  const QByteArray& Target() const { return target_; }

 private:
  QByteArray target_;
  QByteArray tempPath_;
  std::int64_t end_ = 0;
  bool outsideWrites_ = false;
  int mode_ = -1;  // the replaced file's permissions, -1 when there was none
  int fd_ = -1;
};

// The folder part of a file name in bytes, "." for a bare name.
QByteArray FolderOfName(const QByteArray& name);

// True when `a` and `b` name the same existing file (same device and inode: the same
// file under another path, through a link or with another letter case is caught too).
bool SameFile(const QByteArray& a, const QByteArray& b);

// The system's text for an errno value, for messages.
QString SystemErrorText(int error);
