// The mathematics functions against the C library they stand in for: a sweep of the floats for
// the one-argument float functions, 134 million pairs for the arc tangent of two and draws
// for the base-2 logarithm. The bits are
// glibc's on an x86-64 processor with fused multiply-add, where glibc's own forms fuse them
// too; on other processors glibc's bits differ, and only the cases that need no such processor
// run.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "maths/maths.h"

namespace vx {
namespace {

#if defined(__GLIBC__) && defined(__x86_64__)
constexpr bool kGlibcX86 = true;
#else
constexpr bool kGlibcX86 = false;
#endif

bool SameBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (a != a && b != b);
}

// Runs check(i) for i = 0, step, 2 step, ... below 2^32 on every processor; returns how many
// failed and a few of them.
template <class Check>
std::string Sweep(uint32_t step, Check check, uint64_t& failures) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<uint64_t> failed{0};
  std::mutex mutex;
  std::string first;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      uint64_t mine = 0;
      for (uint64_t i = uint64_t{t} * step; i < (uint64_t{1} << 32); i += uint64_t{threads} * step) {
        std::string what;
        if (check(static_cast<uint32_t>(i), what)) continue;
        if (++mine <= 3) {
          std::lock_guard<std::mutex> lock(mutex);
          first += what + "\n";
        }
      }
      failed += mine;
    });
  }
  for (auto& thread : pool) thread.join();
  failures = failed;
  return first;
}

using FloatFunction = float (*)(float);

// Every third float encoding (3 is prime to every power of two, so each exponent and each
// low mantissa pattern comes up), or with VX_MATHS_EVERY_FLOAT=1 every one.
uint32_t SweepStep() {
  const char* every = std::getenv("VX_MATHS_EVERY_FLOAT");
  return every && std::string(every) == "1" ? 1 : 3;
}

// The float encodings of the sweep through ours and the reference.
void ExpectEveryFloat(const char* name, FloatFunction ours, FloatFunction reference,
                      uint32_t step = SweepStep()) {
  uint64_t failures = 0;
  const std::string first = Sweep(step, [&](uint32_t bits, std::string& what) {
    const float x = std::bit_cast<float>(bits);
    const float a = ours(x), b = reference(x);
    if (SameBits(a, b)) return true;
    char text[160];
    std::snprintf(text, sizeof text, "%s(%a): %a, expected %a", name, x, a, b);
    what = text;
    return false;
  }, failures);
  EXPECT_EQ(failures, 0u) << first;
}

#define VX_NEED_GLIBC() \
  if (!kGlibcX86) GTEST_SKIP() << "the reference bits are glibc's on x86-64"
#define VX_NEED_FUSED_GLIBC() \
  VX_NEED_GLIBC();            \
  if (!HasFmaInstruction()) GTEST_SKIP() << "glibc's functions round otherwise without FMA"

TEST(MathsTest, Exp2fEqualsGlibc) {
  VX_NEED_GLIBC();
  ExpectEveryFloat("Exp2f", Exp2f, [](float x) { return ::exp2f(x); });
  // The render's pow(2, x): the same bits as glibc's powf, on a sparser sweep (powf is slow).
  ExpectEveryFloat("Exp2f as pow", Exp2f, [](float x) { return ::powf(2.0f, x); }, 61);
}

TEST(MathsTest, ExpfEqualsGlibc) {
  VX_NEED_FUSED_GLIBC();
  ExpectEveryFloat("Expf", Expf, [](float x) { return ::expf(x); });
}

TEST(MathsTest, SinfEqualsGlibc) {
  VX_NEED_FUSED_GLIBC();
  ExpectEveryFloat("Sinf", Sinf, [](float x) { return ::sinf(x); });
}

TEST(MathsTest, CosfEqualsGlibc) {
  VX_NEED_FUSED_GLIBC();
  ExpectEveryFloat("Cosf", Cosf, [](float x) { return ::cosf(x); });
}

TEST(MathsTest, AtanfEqualsGlibc) {
  VX_NEED_GLIBC();
  ExpectEveryFloat("Atanf", Atanf, [](float x) { return ::atanf(x); });
}

// Pairs: random encodings of every kind (each of y and x drawn from all floats, or near the
// other's size, where the quotient is moderate), and the edges: zeros, infinities, NaN, x = 1.
TEST(MathsTest, Atan2fEqualsGlibc) {
  VX_NEED_GLIBC();
  const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, INFINITY, -INFINITY, NAN, 0x1p-149f,
                         -0x1p-149f, 0x1p127f, 3.0f, -0.5f, 0x1p-60f, 0x1p60f, 0x1.fffffep127f};
  for (float y : edges) {
    for (float x : edges) {
      EXPECT_TRUE(SameBits(Atan2f(y, x), ::atan2f(y, x))) << "atan2f(" << y << ", " << x << ")";
    }
  }
  uint64_t failures = 0;
  const std::string first = Sweep(32, [](uint32_t i, std::string& what) {
    uint64_t s = i * 0x9E3779B97F4A7C15ull + 1;   // one splitmix step a pair
    s = (s ^ (s >> 30)) * 0xBF58476D1CE4E5B9ull;
    s = (s ^ (s >> 27)) * 0x94D049BB133111EBull;
    s ^= s >> 31;
    const uint32_t ybits = static_cast<uint32_t>(s);
    uint32_t xbits = static_cast<uint32_t>(s >> 32);
    if (i & 1) {   // x within a factor 2^8 of y
      const int e = std::clamp(static_cast<int>((ybits >> 23) & 0xff) + static_cast<int>(xbits & 15) - 8, 0, 254);
      xbits = (xbits & 0x807fffff) | (static_cast<uint32_t>(e) << 23);
    }
    const float y = std::bit_cast<float>(ybits), x = std::bit_cast<float>(xbits);
    if (SameBits(Atan2f(y, x), ::atan2f(y, x))) return true;
    char text[160];
    std::snprintf(text, sizeof text, "Atan2f(%a, %a): %a, expected %a", y, x, Atan2f(y, x),
                  ::atan2f(y, x));
    what = text;
    return false;
  }, failures);
  EXPECT_EQ(failures, 0u) << first;
}

bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (a != a && b != b);
}

// The double x of draw i: any encoding, a positive number of a moderate size, one near 1 (the
// function's second polynomial), or a ratio of two whole numbers as the pyramid takes.
double LogArgument(uint32_t i) {
  uint64_t s = i * 0x9E3779B97F4A7C15ull + 7;
  s = (s ^ (s >> 30)) * 0xBF58476D1CE4E5B9ull;
  s = (s ^ (s >> 27)) * 0x94D049BB133111EBull;
  s ^= s >> 31;
  switch (i % 4) {
    case 0: return std::bit_cast<double>(s);
    case 1: return std::ldexp(1.0 + static_cast<double>(s >> 12) * 0x1p-52, static_cast<int>(s & 63) - 32);
    case 2: return 1.0 + static_cast<double>(static_cast<int64_t>(s >> 11) - (int64_t{1} << 52)) * 0x1p-57;
    default: return static_cast<double>((s & 0xfffff) + 1) / static_cast<double>(((s >> 20) & 0xfffff) + 1);
  }
}

template <class Ours, class Reference>
void ExpectLog2(uint32_t step, Ours ours, Reference reference) {
  uint64_t failures = 0;
  const std::string first = Sweep(step, [&](uint32_t i, std::string& what) {
    const double x = LogArgument(i);
    if (SameBits(ours(x), reference(x))) return true;
    char text[160];
    std::snprintf(text, sizeof text, "Log2(%a): %a, expected %a", x, ours(x), reference(x));
    what = text;
    return false;
  }, failures);
  EXPECT_EQ(failures, 0u) << first;
}

// 134 million draws, and the edges: zeros, negatives, infinities, NaN, subnormals, powers of 2.
TEST(MathsTest, Log2EqualsGlibc) {
  VX_NEED_FUSED_GLIBC();
  for (double x : {0.0, -0.0, -1.0, 1.0, 2.0, 0.5, 0x1p-1074, 0x1.8p-1030, 0x1p1023, HUGE_VAL,
                   -HUGE_VAL, static_cast<double>(NAN), 0x1.fffffffffffffp1023}) {
    EXPECT_TRUE(SameBits(Log2(x), ::log2(x))) << x;
  }
  ExpectLog2(32, Log2, [](double x) { return ::log2(x); });
}

#if defined(__x86_64__)
__attribute__((target("fma"))) double InstructionFma(double a, double b, double c) {
  return __builtin_fma(a, b, c);
}
#else
double InstructionFma(double a, double b, double c) { return __builtin_fma(a, b, c); }
#endif

// The multiply-add in integers against the processor's instruction: 33 million triples of
// every size the functions meet, half of them with c near -a b (where most bits cancel), and
// the edges: zero terms, signed zeros, exact cancellation, ties.
TEST(MathsTest, FusedMultiplyAddEqualsTheInstruction) {
  if (!HasFmaInstruction()) GTEST_SKIP() << "no FMA instruction to compare with";
  const double edges[][3] = {{0.0, 5.0, -3.0}, {2.0, 3.0, -6.0}, {1.0 + 0x1p-52, 1.0 - 0x1p-53, 0.0},
                             {1.0 + 0x1p-52, 1.0 + 0x1p-52, -1.0}, {0x1p-500, 0x1p-500, 1.0},
                             {3.0, 0x1p-60, 1.0}, {-0.0, 1.0, 0.0}, {1.5, 1.5, -2.25}};
  for (const auto& t : edges) {
    EXPECT_TRUE(SameBits(FusedMultiplyAdd(t[0], t[1], t[2]), InstructionFma(t[0], t[1], t[2])))
        << t[0] << " " << t[1] << " " << t[2];
  }
  uint64_t failures = 0;
  const std::string first = Sweep(128, [](uint32_t i, std::string& what) {
    uint64_t s = i * 0x9E3779B97F4A7C15ull + 3;
    const auto next = [&s] {
      s += 0x9E3779B97F4A7C15ull;
      uint64_t z = (s ^ (s >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      return z ^ (z >> 31);
    };
    const auto number = [&next](int spread) {
      const uint64_t r = next();
      return std::ldexp((r & 1 ? -1.0 : 1.0) * (1.0 + static_cast<double>(r >> 12) * 0x1p-52),
                        static_cast<int>((r >> 1) % (2 * spread + 1)) - spread);
    };
    const double a = number(60), b = number(60);
    double c = number(120);
    if (i & 1) c = -(a * b) * (1.0 + static_cast<double>(static_cast<int64_t>(next() % 64) - 32) * 0x1p-52);
    const double ours = FusedMultiplyAdd(a, b, c), theirs = InstructionFma(a, b, c);
    if (SameBits(ours, theirs)) return true;
    char text[200];
    std::snprintf(text, sizeof text, "fma(%a, %a, %a): %a, expected %a", a, b, c, ours, theirs);
    what = text;
    return false;
  }, failures);
  EXPECT_EQ(failures, 0u) << first;
}

// The form without the instruction (the multiply-add in integers) gives the same bits as the
// one with it, on 17 million floats and 8 million draws for the logarithm; this is what runs
// on processors without FMA.
TEST(MathsTest, SoftwareFormsEqualInstructionForms) {
  if (!HasFmaInstruction()) GTEST_SKIP() << "no FMA instruction to compare with";
  const FusedForms& with = InstructionForms();
  const FusedForms& without = SoftwareForms();
  ExpectEveryFloat("Expf", without.expf, with.expf, 251);
  ExpectEveryFloat("Sinf", without.sinf, with.sinf, 251);
  ExpectEveryFloat("Cosf", without.cosf, with.cosf, 251);
  ExpectLog2(512, without.log2, with.log2);
}

uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t CanonicalBits(float v) { return v != v ? 0x7fc00000u : std::bit_cast<uint32_t>(v); }
uint64_t CanonicalBits(double v) { return v != v ? 0x7ff8000000000000u : std::bit_cast<uint64_t>(v); }

// A digest of f over every 4099th float: the sum of a mix of each argument with its result.
template <class Function>
uint64_t DigestOverFloats(Function f) {
  uint64_t sum = 0;
  for (uint64_t i = 0; i < (uint64_t{1} << 32); i += 4099) {
    sum += Mix((i << 32) ^ CanonicalBits(f(std::bit_cast<float>(static_cast<uint32_t>(i)))));
  }
  return sum;
}

// The same bits on every platform: digests of each function over a million arguments, as this
// project's functions give them on Linux (where the tests above hold them to glibc). A
// platform whose arithmetic or build rounds anything otherwise changes a digest.
TEST(MathsTest, DigestsAreTheSameOnEveryPlatform) {
  const struct {
    const char* name;
    uint64_t digest;
    uint64_t expected;
  } rows[] = {
      {"Expf", DigestOverFloats(Expf), 0xe0e98cd5d99d1948},
      {"Exp2f", DigestOverFloats(Exp2f), 0xfea666dc50a12dd0},
      {"Sinf", DigestOverFloats(Sinf), 0x57c7115951078c97},
      {"Cosf", DigestOverFloats(Cosf), 0x5ebf6c9e52869552},
      {"Atanf", DigestOverFloats(Atanf), 0x1d1a6b49c615a398},
      {"Atan2f", DigestOverFloats([](float y) { return Atan2f(y, std::bit_cast<float>(static_cast<uint32_t>(Mix(std::bit_cast<uint32_t>(y))))); }), 0xb22207a60c2208b1},
      {"Log2", DigestOverFloats([](float x) { return Log2(LogArgument(std::bit_cast<uint32_t>(x))); }), 0x3ee8eb0246141d4c},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.digest, row.expected) << row.name << ": 0x" << std::hex << row.digest;
  }
}

}  // namespace
}  // namespace vx
