// Makes file permissions bind on the calling thread even for root, whom they do not
// bind otherwise: the thread's effective capabilities to override them are dropped
// for the object's lifetime (and nothing changes for other users).
#pragma once

class FilePermissionsBind {
 public:
  FilePermissionsBind();
  ~FilePermissionsBind();
  FilePermissionsBind(const FilePermissionsBind&) = delete;
  FilePermissionsBind& operator=(const FilePermissionsBind&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  bool dropped_ = false;
  unsigned effective_[2] = {0, 0};
};
