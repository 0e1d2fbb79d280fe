// The layer clears the upper vector state that its caller and its read procedure leave
// in use, so that Rubber Band's SSE code never runs with it. Read from XINUSE (xgetbv 1);
// skipped where the CPU lacks AVX or does not report it.
#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cmath>
#include <vector>

#include "platform/stretch/dirac.h"

namespace {

#if defined(__x86_64__)
bool CanObserveUpperState() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__builtin_cpu_supports("avx") || __get_cpuid_max(0, nullptr) < 0xd) return false;
  __cpuid_count(0xd, 1, a, b, c, d);
  return (a & (1u << 2)) != 0;  // xgetbv with ECX = 1
}

// XINUSE bit 2 (upper halves of ymm0-15) or bit 6 (upper halves of zmm0-15).
bool UpperStateInUse() {
  unsigned lo = 0, hi = 0;
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return (lo & ((1u << 2) | (1u << 6))) != 0;
}

// A 256-bit instruction with no vzeroupper after it, as Qt's string hash leaves things.
void LeaveUpperStateInUse() { asm volatile("vpcmpeqd %%ymm1, %%ymm1, %%ymm1" ::: "xmm1"); }
#else
bool CanObserveUpperState() { return false; }
bool UpperStateInUse() { return false; }
void LeaveUpperStateInUse() {}
#endif

// A read procedure that records the state it is entered with, then delivers a sine and
// leaves the state in use on the way out.
struct DirtyingSource {
  long calls = 0;
  long enteredInUse = 0;
  double phase = 0.0;

  static long read(float** channels, long frames, void* user) {
    auto& self = *static_cast<DirtyingSource*>(user);
    ++self.calls;
    if (UpperStateInUse()) ++self.enteredInUse;
    for (long i = 0; i < frames; ++i, self.phase += 0.0627) channels[0][i] = float(0.5 * std::sin(self.phase));
    LeaveUpperStateInUse();
    return frames;
  }
};

TEST(DiracVectorState, ClearedOnEntryAndAfterEveryRead) {
  if (!CanObserveUpperState()) GTEST_SKIP() << "the CPU does not report its upper vector state";
  DirtyingSource source;
  DiracInstance* dirac = DiracCreate(kDiracLambdaPreview, kDiracQualityPreview, 1, 44100.0f, &DirtyingSource::read,
                                     &source);
  ASSERT_NE(dirac, nullptr);
  ASSERT_EQ(DiracSetProperty(kDiracPropertyPitchFactor, 1.12246, dirac), kDiracErrorNoErr);
  std::vector<float> out(1024);
  float* table[1] = {out.data()};
  for (int block = 0; block < 40; ++block) {
    LeaveUpperStateInUse();  // the caller's own code ran before
    ASSERT_EQ(DiracProcess(table, long(out.size()), dirac), long(out.size()));
  }
  DiracDestroy(dirac);
  ASSERT_GT(source.calls, 10);
  // Entered from the caller's dirty state, or right after the previous read left it in
  // use: either way the layer had cleared it, and Rubber Band in between kept it clear.
  EXPECT_EQ(source.enteredInUse, 0) << "of " << source.calls << " reads";
}

}  // namespace
