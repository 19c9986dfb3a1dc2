#pragma once

// How the functions that fuse multiply-adds are compiled twice. A body written once with
// std::fma (always inlined) is instantiated in a function built for the processor's
// fused multiply-add instruction and in one built for any x86-64 processor, where std::fma
// is the C library's fma(). Both round each multiply-add once, so they give the same bits;
// the fused forms are the ones whose bits glibc's functions have on such a processor.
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

VX_ALWAYS_INLINE double MulAdd(double a, double b, double c) { return std::fma(a, b, c); }

// The top 12 bits of a float's encoding: sign and exponent with the mantissa's first bit.
inline uint32_t Top12(float x) { return std::bit_cast<uint32_t>(x) >> 20; }
inline uint32_t AbsTop12(float x) { return Top12(x) & 0x7ff; }

// 2^(i/32) as a double's encoding, less i << 47, so that adding k << 47 for k = 32 n + i
// gives 2^(k/32) (tools/make_tables.py).
extern const uint64_t kExp2Table[32];

}  // namespace vx::maths

// Defines NAME (dispatching), NAMEInstruction and NAMELibrary from the body NAMEBody.
#define VX_FUSED_FORMS(Type, Name, Arg)                                           \
  VX_FMA_TARGET Type Name##Instruction(Arg x) { return Name##Body(x); }           \
  Type Name##Library(Arg x) { return Name##Body(x); }
