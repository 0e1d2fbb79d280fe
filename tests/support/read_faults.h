// Read errors from the system, for tests of what the program does when a song's file
// cannot be read on. Two ways, both real failures of the system calls the program makes
// (nothing of the program is replaced):
// - BreakOpenFile: from now on every read through the descriptors this process holds on
//   a file fails (each is replaced by a descriptor of a folder, so reads fail with
//   EISDIR); for files that are already open, e.g. a playing song.
// - WithReadErrorsFrom: positioned reads (pread) beyond an offset fail with EIO on one
//   thread and in the processes it starts (a seccomp filter that ends with the thread);
//   for files that the code under test opens itself, or a program it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace read_faults {

// Breaks every descriptor of this process open on `path`; returns how many it broke.
int BreakOpenFile(const std::string& path);

// Runs `work` on a thread of its own on which a pread at `offset` bytes or beyond fails
// with EIO, and waits for it. False when the filter cannot be installed (then `work`
// did not run).
bool WithReadErrorsFrom(std::int64_t offset, const std::function<void()>& work);

}  // namespace read_faults
