// The arc tangent in float arithmetic: the argument is brought near 0, 1/2, 1, 3/2 or infinity,
// whose arc tangents are kept in two parts, and an odd polynomial gives the rest. The design of
// the Sun freely distributable mathematics library (fdlibm), which glibc's functions follow.

#include "maths/fused.h"

namespace vx {
namespace {

// atan(1/2), atan(1), atan(3/2) and atan(inf), each a float and the float of its remainder.
constexpr float kAtanHigh[4] = {0x1.dac67p-2f, 0x1.921fb4p-1f, 0x1.f730bcp-1f, 0x1.921fb4p0f};
constexpr float kAtanLow[4] = {0x1.586ed2p-28f, 0x1.4442d0p-25f, 0x1.281f68p-25f, 0x1.4442d0p-24f};
// The odd polynomial's coefficients, of z^1 to z^11 where z = x * x.
constexpr float kAtanPoly[11] = {0x1.555556p-2f,  -0x1.99999ap-3f, 0x1.24924ap-3f, -0x1.c71c70p-4f,
                                 0x1.745cdcp-4f,  -0x1.3b0f2ap-4f, 0x1.10d66ap-4f, -0x1.dde2d6p-5f,
                                 0x1.97b4b2p-5f,  -0x1.2b4442p-5f, 0x1.0ad3aep-6f};

constexpr float kPi = 0x1.921fb6p1f;
constexpr float kPiLow = -0x1.777a5cp-24f;   // pi - kPi
constexpr float kHalfPi = 0x1.921fb6p0f;
constexpr float kQuarterPi = 0x1.921fb6p-1f;

}  // namespace

float Atanf(float x) {
  const int32_t hx = std::bit_cast<int32_t>(x);
  const int32_t ix = hx & 0x7fffffff;
  int part;
  if (ix >= 0x4c000000) {   // |x| >= 2^25, or NaN
    if (ix > 0x7f800000) return x + x;
    return hx > 0 ? kAtanHigh[3] + kAtanLow[3] : -kAtanHigh[3] - kAtanLow[3];
  }
  if (ix < 0x3ee00000) {                // |x| < 7/16
    if (ix < 0x31000000) return x;      // |x| < 2^-29: atan x rounds to x
    part = -1;
  } else {
    x = std::fabs(x);
    if (ix < 0x3f300000) {   // 7/16 <= |x| < 11/16
      part = 0;
      x = (2.0f * x - 1.0f) / (2.0f + x);
    } else if (ix < 0x3f980000) {   // 11/16 <= |x| < 19/16
      part = 1;
      x = (x - 1.0f) / (x + 1.0f);
    } else if (ix < 0x401c0000) {   // 19/16 <= |x| < 39/16
      part = 2;
      x = (x - 1.5f) / (1.0f + 1.5f * x);
    } else {   // 39/16 <= |x| < 2^25
      part = 3;
      x = -1.0f / x;
    }
  }
  // The polynomial split into its odd and even terms in w = z^2.
  const float z = x * x;
  const float w = z * z;
  const float* a = kAtanPoly;
  const float odd = z * (a[0] + w * (a[2] + w * (a[4] + w * (a[6] + w * (a[8] + w * a[10])))));
  const float even = w * (a[1] + w * (a[3] + w * (a[5] + w * (a[7] + w * a[9]))));
  if (part < 0) return x - x * (odd + even);
  const float r = kAtanHigh[part] - ((x * (odd + even) - kAtanLow[part]) - x);
  return hx < 0 ? -r : r;
}

float Atan2f(float y, float x) {
  const int32_t hx = std::bit_cast<int32_t>(x);
  const int32_t hy = std::bit_cast<int32_t>(y);
  const int32_t ix = hx & 0x7fffffff;
  const int32_t iy = hy & 0x7fffffff;
  if (ix > 0x7f800000 || iy > 0x7f800000) return x + y;   // NaN
  if (hx == 0x3f800000) return Atanf(y);                  // x = 1
  const int m = ((hy >> 31) & 1) | ((hx >> 30) & 2);      // 2 sign(x) + sign(y)
  if (iy == 0) {   // y = 0
    if (m < 2) return y;
    return m == 2 ? kPi : -kPi;
  }
  if (ix == 0) return hy < 0 ? -kHalfPi : kHalfPi;
  if (ix == 0x7f800000) {   // x = inf
    if (iy == 0x7f800000) {
      constexpr float kCorner[4] = {kQuarterPi, -kQuarterPi, 3.0f * kQuarterPi, -3.0f * kQuarterPi};
      return kCorner[m];
    }
    constexpr float kEdge[4] = {0.0f, -0.0f, kPi, -kPi};
    return kEdge[m];
  }
  if (iy == 0x7f800000) return hy < 0 ? -kHalfPi : kHalfPi;   // y = inf

  const int k = (iy - ix) >> 23;   // the difference of the exponents
  float z;
  if (k > 60) {
    z = kHalfPi + 0.5f * kPiLow;   // |y/x| > 2^60
  } else if (hx < 0 && k < -60) {
    z = 0.0f;   // |y|/x < -2^60
  } else {
    z = Atanf(std::fabs(y / x));
  }
  switch (m) {
    case 0: return z;
    case 1: return -z;
    case 2: return kPi - (z - kPiLow);
    default: return (z - kPiLow) - kPi;
  }
}

}  // namespace vx
