#pragma once

// How the functions that fuse multiply-adds are compiled twice. A body written once over a
// multiply-add F::MulAdd (always inlined) is instantiated with the processor's fused
// multiply-add instruction, in a function built for it, and with FusedMultiplyAdd, the
// project's own in integer arithmetic, for any processor (C libraries' fma() is not always
// correctly rounded: MinGW-w64's is not). Both round each multiply-add once, so they give the
// same bits, which are those glibc's functions have on a processor with the instruction.
// Everywhere else in the project multiply-adds are never fused (-ffp-contract=off); here they
// are written out where the algorithm rounds once.

#include <bit>
#include <cmath>
#include <cstdint>

#include "maths/maths.h"

#if defined(__x86_64__) || defined(__i386__)
#define VX_FMA_TARGET __attribute__((target("fma")))
#else
#define VX_FMA_TARGET
#endif
#define VX_ALWAYS_INLINE inline __attribute__((always_inline))

namespace vx::maths {

struct InstructionFma {
  static VX_ALWAYS_INLINE double MulAdd(double a, double b, double c) {
    return __builtin_fma(a, b, c);
  }
};
struct SoftwareFma {
  static VX_ALWAYS_INLINE double MulAdd(double a, double b, double c) {
    return FusedMultiplyAdd(a, b, c);
  }
};

// The top 12 bits of a float's encoding: sign and exponent with the mantissa's first bit.
inline uint32_t Top12(float x) { return std::bit_cast<uint32_t>(x) >> 20; }
inline uint32_t AbsTop12(float x) { return Top12(x) & 0x7ff; }

// 2^(i/32) as a double's encoding, less i << 47, so that adding k << 47 for k = 32 n + i
// gives 2^(k/32) (tools/make_tables.py).
extern const uint64_t kExp2Table[32];

}  // namespace vx::maths

// Defines NAMEInstruction and NAMESoftware from the body NAMEBody.
#define VX_FUSED_FORMS(Type, Name, Arg)                                                  \
  VX_FMA_TARGET Type Name##Instruction(Arg x) { return Name##Body<InstructionFma>(x); } \
  Type Name##Software(Arg x) { return Name##Body<SoftwareFma>(x); }
