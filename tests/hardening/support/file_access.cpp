/*
 * The constructor saves the calling thread's two words of effective capabilities and clears the
 * override bits in the first; the destructor writes the saved words back. Both act on the thread
 * that runs them, so an object must be destroyed on the thread that made it.
 */
#include "hardening/support/file_access.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// capget/capset on the calling thread (pid 0), version 3: two 32-bit words.
bool Capabilities(__user_cap_data_struct data[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, data) == 0;
}
bool SetCapabilities(__user_cap_data_struct data[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

FilePermissionsBind::FilePermissionsBind() {
  __user_cap_data_struct data[2]{};
  if (!Capabilities(data)) return;
  effective_[0] = data[0].effective;
  effective_[1] = data[1].effective;
  // Permissions bind already, as for an ordinary user: ok_ turns true while dropped_ stays false,
  // so the destructor changes nothing.
  if ((data[0].effective & kOverrides) == 0) {
    ok_ = true;
    return;
  }
  // Only the effective set shrinks; the permitted set keeps the bits, which lets the destructor
  // raise them again.
  data[0].effective &= ~kOverrides;
  ok_ = dropped_ = SetCapabilities(data);
}

FilePermissionsBind::~FilePermissionsBind() {
  if (!dropped_) return;
  __user_cap_data_struct data[2]{};
  if (!Capabilities(data)) return;
  data[0].effective = effective_[0];
  data[1].effective = effective_[1];
  SetCapabilities(data);
}
