/*
 * Makes the kernel fail reads in two independent ways. Replacing descriptors acts on the whole
 * process and lasts until they are closed, while the seccomp filter cannot be taken off again and
 * therefore goes on a thread that ends with the work.
 */
#include "support/read_faults.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace read_faults {

int BreakOpenFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The links in /proc/self/fd name resolved absolute paths, so `path` is resolved too before the
  // comparison; one that does not exist gives 0.
  const fs::path target = fs::canonical(path, error);
  if (error) return 0;
  // Gathered before any is replaced, so the listing does not change while it is walked.
  std::vector<int> open;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(entry.path(), unreadable) == target) open.push_back(std::stoi(entry.path().filename()));
  }
  const int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 0;
  int broken = 0;
  // Keeps each descriptor's number; the program closes it as before.
  for (const int fd : open)
    if (::dup3(folder, fd, O_CLOEXEC) == fd) ++broken;
  ::close(folder);
  return broken;
}

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

// The 64-bit offset argument of pread64 in two 32-bit words (little-endian).
constexpr std::uint32_t kOffsetLow = offsetof(seccomp_data, args[3]);
constexpr std::uint32_t kOffsetHigh = kOffsetLow + 4;

// Sets no_new_privs first, without which the kernel refuses a filter from an unprivileged thread.
bool InstallFilter(std::int64_t offset) {
  // The filter compares 32-bit words: offset 5'000'000'000 splits into high 1 and low 705'032'704.
  const auto low = std::uint32_t(std::uint64_t(offset)), high = std::uint32_t(std::uint64_t(offset) >> 32);
  // The last two operands of a jump count the instructions to skip when its test holds or fails.
  // The architecture comes first, since call numbers differ between architectures. For the offset
  // 5'000'000'000, a read at 6'000'000'000 has an equal high word and a larger low one and gets
  // EIO; one at 4'000'000'000 has high 0 and is allowed.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pread64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kOffsetHigh),
      BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, high, 3, 0),  // above: fail
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, high, 0, 3),  // below: allow
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kOffsetLow),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, low, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // Both bind the calling thread only, and threads and processes it starts.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

}  // namespace

bool WithReadErrorsFrom(std::int64_t offset, const std::function<void()>& work) {
  bool installed = false;
  std::thread thread([&] {
    installed = InstallFilter(offset);
    if (installed) work();
  });
  // The thread borrows `offset`, `work` and `installed` by reference, so it must end before they
  // are read or go away.
  thread.join();
  return installed;
}

}  // namespace read_faults
