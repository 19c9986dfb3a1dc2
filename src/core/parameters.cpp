#include "core/parameters.h"

#include <array>
#include <cmath>
#include <cstring>

namespace vx {

namespace {

// Factory values of the extra values 1..18; kUnset marks those without one.
constexpr int32_t kUnset = INT32_MIN;
constexpr int32_t kFactoryExtraValues[19] = {
    kUnset, 32, 50, 80, 80, 0, 30, 4, 50, 0, 0, 55, 4, 59, 0, 0, 0, kUnset, 0};

constexpr int32_t kIntMin = INT32_MIN;
constexpr int32_t kIntMax = INT32_MAX;

constexpr Parameter Slider(FourCC key, const char* name, const char* description,
                           int32_t Settings::*value, int32_t factory) {
  return {key, name, description, ParameterKind::kInteger, value, nullptr, nullptr, factory, 0, 100};
}
constexpr Parameter Channel(FourCC key, const char* name, const char* description,
                            Colour Settings::*colour, uint16_t Colour::*channel, int32_t factory) {
  return {key, name, description, ParameterKind::kChannel, nullptr, colour, channel, factory, 0, 65535};
}

constexpr std::array kTable = {
    Channel(FourCCOf("0001"), "color A1 red", "color d red", &Settings::colourA1, &Colour::red, 0xE3E3),
    Channel(FourCCOf("0002"), "color A1 green", "color d green", &Settings::colourA1, &Colour::green, 0xDCDC),
    Channel(FourCCOf("0003"), "color A1 blue", "color d blue", &Settings::colourA1, &Colour::blue, 0x1B1B),
    Channel(FourCCOf("0004"), "color A2 red", "color e red", &Settings::colourA2, &Colour::red, 0x6262),
    Channel(FourCCOf("0005"), "color A2 green", "color e green", &Settings::colourA2, &Colour::green, 0xD5D5),
    Channel(FourCCOf("0006"), "color A2 blue", "color e blue", &Settings::colourA2, &Colour::blue, 0x8F8F),
    Slider(FourCCOf("0007"), "A", "unk1", &Settings::a, 43),
    Slider(FourCCOf("0008"), "density", "density", &Settings::density, 29),
    Slider(FourCCOf("0009"), "brightness", "brightness", &Settings::brightness, 62),
    Slider(FourCCOf("0010"), "nebula scale", "nebula scale", &Settings::nebulaScale, 16),
    Slider(FourCCOf("0011"), "texture", "texture", &Settings::texture, 57),
    Slider(FourCCOf("0012"), "contrast", "contrast", &Settings::contrast, 48),
    Slider(FourCCOf("0013"), "star scale", "star scale", &Settings::starScale, 62),
    Slider(FourCCOf("0014"), "fibrousness", "fibrousness", &Settings::fibrousness, 60),
    Slider(FourCCOf("0015"), "depth", "depth", &Settings::depth, 12),
    Parameter{FourCCOf("GLUE"), "glue", "glue", ParameterKind::kGlue, &Settings::glueMode, nullptr, nullptr,
              1, 1, 69},
    Slider(FourCCOf("0017"), "opacity", "opacity", &Settings::opacity, 26),
    Slider(FourCCOf("0018"), "color", "color", &Settings::color, 67),
    Parameter{FourCCOf("0019"), "random seed", "random seed", ParameterKind::kInteger, &Settings::randomSeed,
              nullptr, nullptr, 67676767, kIntMin, kIntMax},
    Slider(FourCCOf("0020"), "B", "unk13", &Settings::b, 59),
    Channel(FourCCOf("0021"), "color B2 red", "color f red", &Settings::colourB2, &Colour::red, 0x7D7D),
    Channel(FourCCOf("0022"), "color B2 green", "color f green", &Settings::colourB2, &Colour::green, 0x7E7E),
    Channel(FourCCOf("0023"), "color B2 blue", "color f blue", &Settings::colourB2, &Colour::blue, 0x6A6A),
    Channel(FourCCOf("0024"), "color B1 red", "color g red", &Settings::colourB1, &Colour::red, 0x6565),
    Channel(FourCCOf("0025"), "color B1 green", "color g green", &Settings::colourB1, &Colour::green, 0x8989),
    Channel(FourCCOf("0026"), "color B1 blue", "color g blue", &Settings::colourB1, &Colour::blue, 0x9999),
};

static_assert(kTable.size() == kParameterCount);

}  // namespace

std::span<const Parameter> Parameters() { return kTable; }

const Parameter* FindParameter(FourCC key) {
  for (const Parameter& p : kTable) {
    if (p.key == key) return &p;
  }
  return nullptr;
}

int32_t ParameterValue(const Settings& s, const Parameter& p) {
  return p.kind == ParameterKind::kChannel ? s.*p.colour.*p.channel : s.*p.value;
}

void SetParameterValue(Settings& s, const Parameter& p, int32_t value) {
  if (p.kind == ParameterKind::kChannel) {
    s.*p.colour.*p.channel = static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
  } else {
    s.*p.value = value;
  }
}

void SetFactoryDefaults(Settings& s) {
  for (const Parameter& p : Parameters()) SetParameterValue(s, p, p.factory);
  s.extraColour[1] = {0x0CD9, 0x1721, 0x47F5};
  s.extraColour[2] = {0xFFFF, 0xFFFF, 0xFFFF};
  s.extraColour[4] = {0x70A3, 0x6147, 0x3333};
  for (int i = 1; i <= 18; ++i) {
    if (kFactoryExtraValues[i] != kUnset) s.extraValue[i] = kFactoryExtraValues[i];
  }
  s.direction1[0] = -0.68f;
  s.direction1[1] = -0.68f;
  s.direction1[2] = std::sqrt(0.5376f - s.direction1[1] * s.direction1[1]);
  s.direction2[0] = 0.0f;
  s.direction2[1] = -1.0f;
  s.direction2[2] = 0.0f;
}

void CopySnapshot(const Settings& from, Settings& to) {
  for (const Parameter& p : Parameters()) SetParameterValue(to, p, ParameterValue(from, p));
  for (int i = 1; i <= 4; ++i) to.extraColour[i] = from.extraColour[i];
  for (int i = 1; i <= 17; ++i) to.extraValue[i] = from.extraValue[i];
  std::memcpy(to.direction1, from.direction1, sizeof to.direction1);
  std::memcpy(to.direction2, from.direction2, sizeof to.direction2);
  std::memcpy(to.settingsName, from.settingsName, sizeof to.settingsName);
}

}  // namespace vx
