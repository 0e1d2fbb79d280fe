#include "platform/system/float_mode.h"

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#include <xmmintrin.h>
#define TONALIFT_X86 1
#endif

namespace {

#ifdef TONALIFT_X86
// MXCSR: the six exception mask bits, and the rounding control field.
constexpr std::uint32_t kMxcsrExceptionMasks = 0x1F80;
constexpr std::uint32_t kMxcsrRoundingControl = 0x6000;
#endif

}  // namespace

FloatMode CurrentFloatMode() {
  FloatMode mode;
#ifdef TONALIFT_X86
  fpu_control_t word = 0;
  _FPU_GETCW(word);
  mode.x87ControlWord = static_cast<std::uint16_t>(word);
  mode.mxcsr = _mm_getcsr();
#else
  std::fegetenv(&mode.environment);
#endif
  return mode;
}

void SetProgramFloatMode() {
#ifdef TONALIFT_X86
  fpu_control_t word = kProgramX87ControlWord;
  _FPU_SETCW(word);
  // Keep flush-to-zero and denormals-are-zero as they are; mask every exception
  // and round to nearest.
  _mm_setcsr((_mm_getcsr() | kMxcsrExceptionMasks) & ~kMxcsrRoundingControl);
#else
  std::fesetround(FE_TONEAREST);
  std::fenv_t environment;
  std::feholdexcept(&environment);  // non-stop mode: exceptions only raise flags
#endif
}

void RestoreFloatMode(const FloatMode& mode) {
#ifdef TONALIFT_X86
  fpu_control_t word = mode.x87ControlWord;
  _FPU_SETCW(word);
  _mm_setcsr(mode.mxcsr);
#else
  std::fesetenv(&mode.environment);
#endif
}
