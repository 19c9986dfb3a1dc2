/*
 * Builds the noise tables of one seed on the heap, owned by the caller.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "render/noise_tables.h"

namespace vx {

inline std::unique_ptr<NoiseTables> MakeTables(int32_t seed) {
  auto t = std::make_unique<NoiseTables>();
  BuildNoiseTables(*t, seed);
  return t;
}

}  // namespace vx
