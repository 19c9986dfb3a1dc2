#pragma once

#include <cstdint>
#include <memory>

#include "core/parameters.h"
#include "render/noise_tables.h"

namespace vx {

inline std::unique_ptr<NoiseTables> MakeTables(int32_t seed) {
  auto t = std::make_unique<NoiseTables>();
  BuildNoiseTables(*t, seed);
  return t;
}

inline Settings Factory() {
  Settings s;
  SetFactoryDefaults(s);
  return s;
}

// The tables of the factory seed, built once for the whole test binary.
inline const NoiseTables& T() {
  static const std::unique_ptr<NoiseTables> tables = MakeTables(Factory().randomSeed);
  return *tables;
}

}  // namespace vx
