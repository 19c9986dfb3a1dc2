#include "core/settings.h"

#include <cstring>


#include "platform/os.h"

namespace vx {


void SetName(char (&dst)[kPathLength], const char* text) {
  std::strncpy(dst, text, kPathLength - 1);
  dst[kPathLength - 1] = '\0';
}

int32_t DrawRanged(int32_t lo, int32_t hi) {
  if (hi < lo) std::swap(lo, hi);
  // The span is computed in 64 bits: hi - lo can exceed the 32-bit range.
  const int64_t span = static_cast<int64_t>(hi) - lo;
  int64_t mask = 1;
  while (mask < span && mask != 2147483647) mask = 2 * mask + 1;
  for (;;) {
    const int64_t r = lo + (mask & (os::RandomNumber() >> 4));
    if (r <= hi) return static_cast<int32_t>(r);
  }
}

namespace {

void RandomColour(Colour& c, int greyWeight) {
  c.red = static_cast<uint16_t>((os::RandomNumber() & 0xFF) << 8);
  c.green = static_cast<uint16_t>((os::RandomNumber() & 0xFF) << 8);
  c.blue = static_cast<uint16_t>((os::RandomNumber() & 0xFF) << 8);
  const int32_t luma = (77 * c.red + 150 * c.green + 28 * c.blue) >> 8;
  auto toward = [&](uint16_t channel) {
    int32_t v = (channel * (256 - greyWeight) + luma * greyWeight) >> 8;
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
  };
  c.red = toward(c.red);
  c.green = toward(c.green);
  c.blue = toward(c.blue);
}

}  // namespace

void RandomiseColours(Settings& s) {
  for (Colour* c : {&s.colourA1, &s.colourA2, &s.colourB2, &s.colourB1}) {
    RandomColour(*c, 192);
    if (DrawRanged(0, 100) > 50) RandomColour(*c, 30);
  }
}

void RandomiseSeed(Settings& s) { s.randomSeed = os::RandomNumber() & 2047; }

void Dice(Settings& s) {
  int32_t* ev = s.extraValue;
  do {
    ev[1] = DrawRanged(0, 100);
    s.brightness = DrawRanged(25, 75);
  } while (s.brightness * ev[1] > 2175);
  ev[2] = DrawRanged(25, 100);
  ev[3] = DrawRanged(70, 100);
  ev[4] = DrawRanged(0, 100);
  s.density = DrawRanged(10, 100);
  ev[5] = DrawRanged(0, 30);
  ev[6] = DrawRanged(5, 50);
  ev[7] = DrawRanged(0, 30);
  ev[8] = DrawRanged(30, 70);
  ev[9] = DrawRanged(0, 1);
  s.nebulaScale = DrawRanged(15, 60);
  s.texture = DrawRanged(0, 100);
  s.contrast = DrawRanged(30, 95);
  s.starScale = 35;
  s.fibrousness = DrawRanged(30, 70);
  s.opacity = DrawRanged(0, 60);
  s.a = DrawRanged(0, 55) + 20;
  s.b = DrawRanged(0, 55) + 20;
  ev[11] = DrawRanged(0, 100);
  ev[12] = DrawRanged(0, 20);
  s.color = DrawRanged(10, 75);
  ev[17] = DrawRanged(20, 80);
  RandomiseSeed(s);
  ev[15] = 0;
  if (DrawRanged(0, 100) > 85) ev[15] = DrawRanged(0, 50) + 30;
  ev[13] = DrawRanged(40, 100);
  s.depth = DrawRanged(0, 50);
  RandomiseColours(s);
}

}  // namespace vx
