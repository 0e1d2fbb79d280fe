/*
 * Serves reads from a file span, a memory block or part of another source, each through an offset
 * counted from the start of its own span. The shared base does the seeking and clips each request
 * to what is left of the span; the subclass's read then fetches those bytes and moves the offset
 * on only once they have arrived. A failed file or slice read returns -1, leaves the offset where
 * it was and notes the failure for takeReadFailure().
 */
#include "platform/audio/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system/regular_file.h"

namespace tonalift::audio {
namespace {

// A span of `size` bytes with a read offset that moves like lseek's.
class SpanBytes : public ByteSource {
 public:
  explicit SpanBytes(std::int64_t size) : size_(size) {}

  std::int64_t seek(std::int64_t offset, int whence) final {
    std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? offset_ : whence == SEEK_END ? size_ : -1;
    if (base < 0) return -1;
    std::int64_t target = base + offset;
    // A target past the end is accepted, as with lseek, and reads there report the end. With a
    // size of 100, SEEK_END and 20 give offset 120, and available(50) is then max(0, min(50, -20))
    // = 0.
    if (target < 0) return -1;
    offset_ = target;
    return target;
  }
  std::int64_t tell() const final { return offset_; }
  std::int64_t size() const final { return size_; }

 protected:
  // How many of `wanted` bytes lie between the offset and the end of the span.
  std::int64_t available(std::int64_t wanted) const {
    return std::max<std::int64_t>(0, std::min(wanted, size_ - offset_));
  }
  void advance(std::int64_t count) { offset_ += count; }

 private:
  std::int64_t size_;
  std::int64_t offset_ = 0;
};

class FileBytes final : public SpanBytes {
 public:
  FileBytes(int fd, std::int64_t start, std::int64_t size) : SpanBytes(size), fd_(fd), start_(start) {}
  ~FileBytes() override { ::close(fd_); }

  std::int64_t read(void* buffer, std::int64_t size) override {
    std::int64_t wanted = available(size);
    if (wanted == 0) return 0;
    std::int64_t done = 0;
    while (done < wanted) {
      // pread takes an absolute position, so the descriptor's own offset plays no part. A short
      // count just goes round again; tell() stays fixed until advance(), which is why done is
      // added here.
      ssize_t got = ::pread(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(wanted - done),
                            static_cast<off_t>(start_ + tell() + done));
      if (got < 0 && errno == EINTR) continue;
      // An error, or the end of a file that was longer when it was opened.
      if (got <= 0) {
        noteReadFailure();
        return -1;
      }
      done += got;
    }
    advance(done);
    return done;
  }

 private:
  int fd_;
  std::int64_t start_;
};

class MemoryBytes final : public SpanBytes {
 public:
  MemoryBytes(const void* data, std::int64_t size) : SpanBytes(size), data_(static_cast<const unsigned char*>(data)) {}

  std::int64_t read(void* buffer, std::int64_t size) override {
    std::int64_t count = available(size);
    if (count > 0) std::memcpy(buffer, data_ + tell(), static_cast<size_t>(count));
    advance(count);
    return count;
  }

 private:
  const unsigned char* data_;
};

class SliceBytes final : public SpanBytes {
 public:
  SliceBytes(std::shared_ptr<ByteSource> whole, std::int64_t start, std::int64_t size)
      : SpanBytes(size), whole_(std::move(whole)), start_(start) {}

  std::int64_t read(void* buffer, std::int64_t size) override {
    std::int64_t wanted = available(size);
    if (wanted == 0) return 0;
    // Slices of one source share its offset, so each read has to set it anew, and no other slice
    // may read between the seek and the read.
    std::int64_t got = whole_->seek(start_ + tell(), SEEK_SET) < 0 ? -1 : whole_->read(buffer, wanted);
    if (got < 0 || whole_->takeReadFailure()) {
      noteReadFailure();
      return -1;
    }
    advance(got);
    return got;
  }

 private:
  std::shared_ptr<ByteSource> whole_;
  std::int64_t start_;
};

}  // namespace

std::unique_ptr<ByteSource> openFileBytes(const std::string& path, std::int64_t offset, std::int64_t length) {
  int fd = OpenRegularFile(path.c_str());
  if (fd < 0) return nullptr;
  struct stat st {};
  // An offset equal to the file size passes and gives an empty span.
  if (::fstat(fd, &st) != 0 || offset < 0 || offset > st.st_size) {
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

std::unique_ptr<ByteSource> sliceBytes(std::shared_ptr<ByteSource> whole, std::int64_t offset, std::int64_t length) {
  // Worked out before whole is moved from. With 1000 bytes in whole, offset 900 and length 300
  // leave 100; offset 1200 gives -200, raised to an empty slice.
  const std::int64_t size = std::max<std::int64_t>(0, std::min(length, whole->size() - offset));
  return std::make_unique<SliceBytes>(std::move(whole), offset, size);
}

}  // namespace tonalift::audio
