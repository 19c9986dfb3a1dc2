// e^x and 2^x: x = k/32 + r with a whole k, 2^(k/32) from the table and 2^r from a cubic,
// evaluated in double and rounded once to float. The design of Arm's optimized-routines
// (MIT), which glibc's functions follow.

#include "maths/fused.h"

namespace vx {
namespace maths {
namespace {

constexpr double kShift = 0x1.8p52;   // adding it rounds to a whole number
constexpr double kInvLn2N = 0x1.71547652b82fep0 * 32;
// The cubic of 2^r - 1 for r in [-1/64, 1/64], highest power first, and the same scaled for
// e^x's r in units of ln 2 / 32.
constexpr double kPoly[3] = {0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3, 0x1.62e42ff0c52d6p-1};
constexpr double kPolyScaled[3] = {kPoly[0] / 32 / 32 / 32, kPoly[1] / 32 / 32, kPoly[2] / 32};

// 2^(k/32) from the table: k's low five bits index it, the rest go into the exponent.
inline double Exp2Table(uint64_t k) { return std::bit_cast<double>(kExp2Table[k % 32] + (k << 47)); }

template <class F>
VX_ALWAYS_INLINE float ExpfBody(float x) {
  const uint32_t top = AbsTop12(x);
  if (top >= Top12(88.0f)) {
    if (std::bit_cast<uint32_t>(x) == 0xff800000u) return 0.0f;   // -inf
    if (top >= Top12(INFINITY)) return x + x;                      // inf, NaN
    if (x > 0x1.62e42ep6f) return INFINITY;                        // above ln(2^128)
    if (x < -0x1.9fe368p6f) return 0.0f;                           // below ln(2^-150)
  }
  const double xd = x;
  // k = round(x 32 / ln 2) and r = x 32 / ln 2 - k, both from the one product.
  double kd = F::MulAdd(kInvLn2N, xd, kShift);
  const uint64_t k = std::bit_cast<uint64_t>(kd);
  kd -= kShift;
  const double r = F::MulAdd(kInvLn2N, xd, -kd);
  const double z = F::MulAdd(kPolyScaled[0], r, kPolyScaled[1]);
  const double r2 = r * r;
  double y = F::MulAdd(kPolyScaled[2], r, 1.0);
  y = F::MulAdd(z, r2, y);
  return static_cast<float>(y * Exp2Table(k));
}

}  // namespace

VX_FUSED_FORMS(float, Expf, float)

}  // namespace maths

float Expf(float x) {
  return HasFmaInstruction() ? maths::ExpfInstruction(x) : maths::ExpfSoftware(x);
}

// 2^x rounds the same with or without fused multiply-adds, so it has one form.
float Exp2f(float x) {
  using namespace maths;
  const uint32_t top = AbsTop12(x);
  if (top >= Top12(128.0f)) {
    if (std::bit_cast<uint32_t>(x) == 0xff800000u) return 0.0f;   // -inf
    if (top >= Top12(INFINITY)) return x + x;                      // inf, NaN
    if (x > 0.0f) return INFINITY;
    if (x <= -150.0f) return 0.0f;
  }
  const double xd = x;
  double kd = xd + kShift / 32;   // k/32, rounded
  const uint64_t k = std::bit_cast<uint64_t>(kd);
  kd -= kShift / 32;
  const double r = xd - kd;
  const double z = kPoly[0] * r + kPoly[1];
  const double r2 = r * r;
  double y = kPoly[2] * r + 1.0;
  y = z * r2 + y;
  return static_cast<float>(y * Exp2Table(k));
}

}  // namespace vx
