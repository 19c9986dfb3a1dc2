// Which form the functions that fuse multiply-adds take, the multiply-add in integers, and the
// table of 2^(i/32).

#include "maths/fused.h"

#include <climits>

namespace vx {
namespace maths {
namespace {

bool DetectFmaInstruction() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();   // may run before the library's own initialisation
  return __builtin_cpu_supports("fma");
#elif defined(__aarch64__)
  return true;   // every 64-bit Arm processor has it
#else
  return false;
#endif
}

}  // namespace

const bool kFmaInstruction = DetectFmaInstruction();

// From tools/make_tables.py.
const uint64_t kExp2Table[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540};

// The forms themselves, defined beside their bodies.
float ExpfInstruction(float);
float ExpfSoftware(float);
float SinfInstruction(float);
float SinfSoftware(float);
float CosfInstruction(float);
float CosfSoftware(float);
double Log2Instruction(double);
double Log2Software(double);

}  // namespace maths

namespace {

__extension__ typedef unsigned __int128 Wide;

// A finite nonzero double as sign, a 53-bit whole number and a power of 2.
struct Split {
  bool negative;
  uint64_t mantissa;
  int exponent;
};

Split SplitOf(double x) {
  int e = 0;
  const double f = std::frexp(std::fabs(x), &e);   // in [1/2, 1)
  return {std::signbit(x), static_cast<uint64_t>(std::ldexp(f, 53)), e - 53};
}

}  // namespace

double FusedMultiplyAdd(double a, double b, double c) {
  if (a == 0.0 || b == 0.0 || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) {
    return a * b + c;
  }
  // The product exactly: up to 106 bits. Each term as m 2^e, the larger one's top bit moved to
  // bit 125, the smaller one shifted to the same power with the bits it loses kept as a sticky
  // low bit. Only a term far below the other loses bits, and then at most one bit cancels.
  const Split sa = SplitOf(a), sb = SplitOf(b);
  struct Term {
    bool negative;
    Wide m;
    int e;
  };
  Term p{sa.negative != sb.negative, Wide{sa.mantissa} * sb.mantissa, sa.exponent + sb.exponent};
  Term q{false, 0, INT_MIN};
  if (c != 0.0) {
    const Split sc = SplitOf(c);
    q = {sc.negative, sc.mantissa, sc.exponent};
  }
  const auto topBit = [](Wide m) {
    const uint64_t high = static_cast<uint64_t>(m >> 64);
    return high ? 127 - __builtin_clzll(high) : 63 - __builtin_clzll(static_cast<uint64_t>(m));
  };
  const auto place = [&](Term& t) {   // top bit to 125
    const int up = 125 - topBit(t.m);
    t.m <<= up;
    t.e -= up;
  };
  place(p);
  if (q.m != 0) place(q);
  Term& big = (q.m == 0 || p.e > q.e || (p.e == q.e && p.m >= q.m)) ? p : q;
  Term& small = &big == &p ? q : p;
  Wide sum = big.m;
  if (small.m != 0) {
    const int shift = big.e - small.e;
    Wide aligned = 0;
    if (shift < 126) {
      aligned = small.m >> shift;
      if ((aligned << shift) != small.m) aligned |= 1;   // sticky
    } else {
      aligned = 1;
    }
    sum = big.negative == small.negative ? sum + aligned : sum - aligned;
  }
  if (sum == 0) return 0.0;   // exact cancellation rounds to +0
  // Round to 53 bits, to nearest with ties to even.
  const int top = topBit(sum);
  int e = big.e;
  uint64_t mantissa;
  if (top > 52) {
    const int cut = top - 52;
    mantissa = static_cast<uint64_t>(sum >> cut);
    const Wide rest = sum & ((Wide{1} << cut) - 1);
    const Wide half = Wide{1} << (cut - 1);
    if (rest > half || (rest == half && (mantissa & 1))) ++mantissa;
    e += cut;
  } else {
    mantissa = static_cast<uint64_t>(sum) << (52 - top);
    e -= 52 - top;
  }
  const double magnitude = std::ldexp(static_cast<double>(mantissa), e);
  return big.negative ? -magnitude : magnitude;
}

const FusedForms& InstructionForms() {
  static const FusedForms forms{maths::ExpfInstruction, maths::SinfInstruction,
                                maths::CosfInstruction, maths::Log2Instruction};
  return forms;
}

const FusedForms& SoftwareForms() {
  static const FusedForms forms{maths::ExpfSoftware, maths::SinfSoftware, maths::CosfSoftware,
                                maths::Log2Software};
  return forms;
}

}  // namespace vx
