#include "platform/audio/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tonalift::audio {
namespace {

std::int64_t movedOffset(std::int64_t current, std::int64_t size, std::int64_t offset, int whence) {
  std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? current : whence == SEEK_END ? size : -1;
  if (base < 0) return -1;
  std::int64_t target = base + offset;
  return target < 0 ? -1 : target;
}

class FileBytes final : public ByteSource {
 public:
  FileBytes(int fd, std::int64_t start, std::int64_t size) : fd_(fd), start_(start), size_(size) {}
  ~FileBytes() override { ::close(fd_); }

  std::int64_t read(void* buffer, std::int64_t size) override {
    std::int64_t wanted = std::min(size, size_ - offset_);
    if (wanted <= 0) return 0;
    std::int64_t done = 0;
    while (done < wanted) {
      ssize_t got = ::pread(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(wanted - done),
                            static_cast<off_t>(start_ + offset_ + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return done > 0 ? done : -1;
      if (got == 0) break;
      done += got;
    }
    offset_ += done;
    return done;
  }
  std::int64_t seek(std::int64_t offset, int whence) override {
    std::int64_t target = movedOffset(offset_, size_, offset, whence);
    if (target >= 0) offset_ = target;
    return target;
  }
  std::int64_t tell() const override { return offset_; }
  std::int64_t size() const override { return size_; }

 private:
  int fd_;
  std::int64_t start_;
  std::int64_t size_;
  std::int64_t offset_ = 0;
};

class MemoryBytes final : public ByteSource {
 public:
  MemoryBytes(const void* data, std::int64_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}

  std::int64_t read(void* buffer, std::int64_t size) override {
    std::int64_t count = std::max<std::int64_t>(0, std::min(size, size_ - offset_));
    if (count > 0) std::memcpy(buffer, data_ + offset_, static_cast<size_t>(count));
    offset_ += count;
    return count;
  }
  std::int64_t seek(std::int64_t offset, int whence) override {
    std::int64_t target = movedOffset(offset_, size_, offset, whence);
    if (target >= 0) offset_ = target;
    return target;
  }
  std::int64_t tell() const override { return offset_; }
  std::int64_t size() const override { return size_; }

 private:
  const unsigned char* data_;
  std::int64_t size_;
  std::int64_t offset_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> openFileBytes(const std::string& path, std::int64_t offset, std::int64_t length) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || offset < 0 || offset > st.st_size) {
    ::close(fd);
    return nullptr;
  }
  std::int64_t available = st.st_size - offset;
  std::int64_t size = length == 0 ? available : std::min(length, available);
  return std::make_unique<FileBytes>(fd, offset, size);
}

std::unique_ptr<ByteSource> memoryBytes(const void* data, std::int64_t length) {
  return std::make_unique<MemoryBytes>(data, length);
}

}  // namespace tonalift::audio
