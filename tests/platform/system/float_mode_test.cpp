#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/system/float_mode.h"

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

// Bit 6 of the x87 control word is reserved and reads back as 1 on real processors.
std::uint16_t controlWord() { return CurrentFloatMode().x87ControlWord & ~0x0040; }

TEST(FloatMode, ProgramModeMasksExceptionsAndRoundsHalvesToEven) {
  const FloatMode saved = CurrentFloatMode();
  SetProgramFloatMode();
#if defined(__i386__) || defined(__x86_64__)
  EXPECT_EQ(controlWord(), kProgramX87ControlWord);
  EXPECT_EQ(_mm_getcsr() & 0x1F80u, 0x1F80u);
  EXPECT_EQ(_mm_getcsr() & 0x6000u, 0u);
#endif
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));
  EXPECT_TRUE(std::isnan(zero / zero));
  volatile double half = 2.5;
  EXPECT_EQ(std::lrint(half), 2);
  EXPECT_EQ(std::lrint(half + 1.0), 4);
  EXPECT_EQ(std::lrint(-half), -2);
  volatile long double wide = 0.5L;
  EXPECT_EQ(std::llrint(wide), 0);

  RestoreFloatMode(saved);
  const FloatMode after = CurrentFloatMode();
  EXPECT_EQ(after.x87ControlWord, saved.x87ControlWord);
  EXPECT_EQ(after.mxcsr, saved.mxcsr);
}

TEST(FloatMode, RestoreBringsBackAnUnmaskedMode) {
#if defined(__i386__) || defined(__x86_64__)
  const FloatMode original = CurrentFloatMode();
  FloatMode unmasked = original;
  unmasked.x87ControlWord = 0x1332;
  RestoreFloatMode(unmasked);
  const FloatMode saved = CurrentFloatMode();
  EXPECT_EQ(controlWord(), 0x1332);
  SetProgramFloatMode();
  EXPECT_EQ(controlWord(), kProgramX87ControlWord);
  RestoreFloatMode(saved);
  EXPECT_EQ(controlWord(), 0x1332);
  RestoreFloatMode(original);
#else
  GTEST_SKIP() << "x87 only";
#endif
}

}  // namespace
