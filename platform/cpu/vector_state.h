// Code run earlier on the same thread can leave the upper halves of the vector
// registers in use (Qt 6.4's string hashing does on CPUs with VAES, and a new thread
// inherits the state of the thread that started it). SSE code in the DSP libraries
// (Rubber Band, Queen Mary DSP) then runs about half as fast, so our layers clear that
// state wherever control comes back to them from outside.
#pragma once

namespace tonalift {

// Whether the CPU and the system have AVX, so that vzeroupper exists.
inline bool CpuHasAvx() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx");
#else
  return false;
#endif
}

// Safe on the audio thread: one instruction, no call.
inline void ClearUpperVectorState(bool avx) {
#if defined(__x86_64__) || defined(__i386__)
  if (avx) asm volatile("vzeroupper" ::: "memory");
#else
  (void)avx;
#endif
}

}  // namespace tonalift
