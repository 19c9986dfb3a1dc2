#pragma once

// The mathematics functions of the picture: exponentials, sine, cosine, arc tangent, the
// base-2 logarithm. The render, the glue, the colour models and the resampling call these
// instead of the C library's, whose bits differ from one platform to the next; these give the
// same bits everywhere (the very bits of glibc's functions on an x86-64 processor with fused
// multiply-add, which the tests check).

namespace vx {

float Expf(float x);      // e^x
float Exp2f(float x);     // 2^x; also pow(2, x), bit for bit
float Sinf(float x);
float Cosf(float x);
float Atanf(float x);
float Atan2f(float y, float x);
double Log2(double x);

// a * b + c rounded once (to nearest, ties to even), in integer arithmetic: for finite
// operands whose product and result lie in the normal range (or are zero); beyond that, a
// product that is zero, infinite or not a number, or a result that underflows or overflows,
// it gives a * b + c.
double FusedMultiplyAdd(double a, double b, double c);

// Whether the processor has a fused multiply-add instruction. The functions that fuse
// multiply-adds use it when it is there and FusedMultiplyAdd when it is not; both round once,
// so the bits are the same. (Read before the detection has run, it says no, which only
// takes the slower form.)
namespace maths {
extern const bool kFmaInstruction;
}
inline bool HasFmaInstruction() { return maths::kFmaInstruction; }

// The two forms of the functions that fuse multiply-adds, for the tests that hold them equal.
struct FusedForms {
  float (*expf)(float);
  float (*sinf)(float);
  float (*cosf)(float);
  double (*log2)(double);
};
const FusedForms& InstructionForms();   // needs HasFmaInstruction()
const FusedForms& SoftwareForms();

}  // namespace vx
