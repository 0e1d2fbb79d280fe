// The process's floating-point mode: all exceptions masked and rounding to nearest
// with ties to even, for the x87 unit (control word 0x133F: also 64-bit precision)
// and for SSE (MXCSR). Float-to-integer rounding with std::lrint / std::nearbyint
// then rounds halves to the even neighbour.
#pragma once

#include <cfenv>
#include <cstdint>

struct FloatMode {
  std::uint16_t x87ControlWord = 0;  // 0 where there is no x87 unit
  std::uint32_t mxcsr = 0;           // 0 where there is no SSE unit
  std::fenv_t environment{};         // on other processors
};

constexpr std::uint16_t kProgramX87ControlWord = 0x133F;

FloatMode CurrentFloatMode();
// Sets the program's mode on the calling thread.
void SetProgramFloatMode();
void RestoreFloatMode(const FloatMode& mode);
