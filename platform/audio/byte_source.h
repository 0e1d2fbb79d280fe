// Random-access bytes that a decoder reads: a span of a file, or a caller's memory
// block read in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace tonalift::audio {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes at the current offset; returns the count, 0 at the end,
  // -1 on an error. A file that has become shorter than it was when it was opened
  // fails too, rather than ending early.
  virtual std::int64_t read(void* buffer, std::int64_t size) = 0;
  // Moves like lseek (SEEK_SET, SEEK_CUR, SEEK_END); returns the new offset or -1.
  virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
  virtual std::int64_t tell() const = 0;
  virtual std::int64_t size() const = 0;

  // Whether a read failed since the last call. For the decoders, whose libraries take
  // a failed read for the end of the data.
  bool takeReadFailure() { return std::exchange(readFailed_, false); }

 protected:
  void noteReadFailure() { readFailed_ = true; }

 private:
  bool readFailed_ = false;
};

// The bytes of `path` from `offset`, `length` of them (0 = up to the end of the file).
// Returns null when the file cannot be opened or the span lies outside it.
std::unique_ptr<ByteSource> openFileBytes(const std::string& path, std::int64_t offset, std::int64_t length);

// `length` bytes at `data`, which must stay valid while the source lives.
std::unique_ptr<ByteSource> memoryBytes(const void* data, std::int64_t length);

// `length` bytes of `whole` from `offset`, with an offset of their own; several slices
// may read one source, one read at a time.
std::unique_ptr<ByteSource> sliceBytes(std::shared_ptr<ByteSource> whole, std::int64_t offset, std::int64_t length);

}  // namespace tonalift::audio
