// A folder on a file system only a few kilobytes large, to see writes fail with "no
// space": a tmpfs mounted in a mount namespace of the calling thread's own (threads
// it starts later share it; no other process sees it). Without the right to mount,
// a file size limit for the process stands in, failing writes with EFBIG instead.
#pragma once

#include <QString>

class SmallDisk {
 public:
  SmallDisk(const QString& folder, int kilobytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool ok() const { return ok_; }
  // The errno a write beyond the space fails with: ENOSPC, or EFBIG for the limit.
  int fullError() const { return mounted_ ? 28 : 27; }

 private:
  QString folder_;
  bool ok_ = false;
  bool mounted_ = false;
  bool limited_ = false;
  unsigned long oldLimit_[2] = {0, 0};
};
