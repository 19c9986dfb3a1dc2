// Sine and cosine of a float, evaluated in double: x is brought into [-pi/4, pi/4] by a
// multiple n of pi/2 (from a double product below 120, from the bits of 4/pi beyond), then one
// of two polynomials gives sin or cos of the rest, its sign and kind chosen by n. The design
// of Arm's optimized-routines (MIT), which glibc's functions follow.

#include "maths/fused.h"

namespace vx {
namespace maths {
namespace {

struct SinCosPolys {
  double sign[4];   // of the reduced argument, by quadrant
  double c0, c1, c2, c3, c4;   // cos
  double s1, s2, s3;           // sin
};
constexpr double kHalfPiInv = 0x1.45F306DC9C883p+23;   // 2/pi, scaled by 2^24
constexpr double kHalfPi = 0x1.921FB54442D18p0;
// The second row gives -cos, so that quadrants 2 and 3 take their sign for free.
constexpr SinCosPolys kPolys[2] = {
    {{1.0, -1.0, -1.0, 1.0}, 0x1p0, -0x1.ffffffd0c621cp-2, 0x1.55553e1068f19p-5,
     -0x1.6c087e89a359dp-10, 0x1.99343027bf8c3p-16, -0x1.555545995a603p-3, 0x1.1107605230bc4p-7,
     -0x1.994eb3774cf24p-13},
    {{1.0, -1.0, -1.0, 1.0}, -0x1p0, 0x1.ffffffd0c621cp-2, -0x1.55553e1068f19p-5,
     0x1.6c087e89a359dp-10, -0x1.99343027bf8c3p-16, -0x1.555545995a603p-3, 0x1.1107605230bc4p-7,
     -0x1.994eb3774cf24p-13}};

// The bits of 2/pi: entry i is the 32 bits that end 8 (i + 1) bits after the point
// (tools/make_tables.py).
constexpr uint32_t kTwoOverPiBits[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
    0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
    0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041};

// sin(x) for even n, cos(x) for odd n, where x2 = x * x.
template <class F>
VX_ALWAYS_INLINE float Poly(double x, double x2, const SinCosPolys& p, int n) {
  if ((n & 1) == 0) {
    const double x3 = x * x2;
    const double s1 = F::MulAdd(x2, p.s3, p.s2);
    const double x7 = x3 * x2;
    const double s = F::MulAdd(x3, p.s1, x);
    return static_cast<float>(F::MulAdd(x7, s1, s));
  }
  const double x4 = x2 * x2;
  const double c2 = F::MulAdd(x2, p.c4, p.c3);
  const double c1 = F::MulAdd(x2, p.c1, p.c0);
  const double x6 = x4 * x2;
  const double c = F::MulAdd(x4, p.c2, c1);
  return static_cast<float>(F::MulAdd(x6, c2, c));
}

// x - n pi/2 for |x| < 120, n the nearest whole number of quarter turns.
template <class F>
VX_ALWAYS_INLINE double ReduceSmall(double x, int& n) {
  const double r = x * kHalfPiInv;
  n = (static_cast<int32_t>(r) + 0x800000) >> 24;
  return F::MulAdd(-static_cast<double>(n), kHalfPi, x);
}

// The same for any finite |x| >= 120 from the float's bits: the product of the mantissa with
// the 96 bits of 2/pi that matter at its exponent, in 64-bit fixed point.
inline double ReduceLarge(uint32_t bits, int& n) {
  const uint32_t* t = &kTwoOverPiBits[(bits >> 26) & 15];
  const int shift = (bits >> 23) & 7;
  const uint32_t m = ((bits & 0xffffff) | 0x800000) << shift;
  uint64_t r0 = static_cast<uint64_t>(static_cast<uint32_t>(m * t[0]));
  const uint64_t r1 = static_cast<uint64_t>(m) * t[4];
  const uint64_t r2 = static_cast<uint64_t>(m) * t[8];
  r0 = (r2 >> 32) | (r0 << 32);
  r0 += r1;
  const uint64_t q = (r0 + (1ULL << 61)) >> 62;
  r0 -= q << 62;
  n = static_cast<int>(q);
  return static_cast<double>(static_cast<int64_t>(r0)) * 0x1.921FB54442D18p-62;
}

// sin(y) when cosine is 0, cos(y) when it is 1.
template <class F>
VX_ALWAYS_INLINE float SinCos(float y, int cosine) {
  const uint32_t top = AbsTop12(y);
  if (top < AbsTop12(0x1.921FB6p-1f)) {   // |y| < pi/4
    if (top < AbsTop12(0x1p-12f)) return cosine ? 1.0f : y;
    const double x = y;
    return Poly<F>(x, x * x, kPolys[0], cosine);
  }
  double x;
  int n, quadrant;
  if (top < AbsTop12(120.0f)) {
    x = ReduceSmall<F>(y, n);
    quadrant = n;
  } else if (top < AbsTop12(INFINITY)) {
    const uint32_t bits = std::bit_cast<uint32_t>(y);
    x = ReduceLarge(bits, n);
    quadrant = n + static_cast<int>(bits >> 31);   // the reduction took no sign
  } else {
    return (y - y) / (y - y);   // inf or NaN: NaN
  }
  const SinCosPolys& p = kPolys[(quadrant & 2) ? 1 : 0];
  return Poly<F>(x * p.sign[quadrant & 3], x * x, p, n ^ cosine);
}

template <class F>
VX_ALWAYS_INLINE float SinfBody(float x) {
  return SinCos<F>(x, 0);
}
template <class F>
VX_ALWAYS_INLINE float CosfBody(float x) {
  return SinCos<F>(x, 1);
}

}  // namespace

VX_FUSED_FORMS(float, Sinf, float)
VX_FUSED_FORMS(float, Cosf, float)

}  // namespace maths

float Sinf(float x) {
  return HasFmaInstruction() ? maths::SinfInstruction(x) : maths::SinfSoftware(x);
}

float Cosf(float x) {
  return HasFmaInstruction() ? maths::CosfInstruction(x) : maths::CosfSoftware(x);
}

}  // namespace vx
