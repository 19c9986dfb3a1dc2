#include "glue/glue.h"

#include <array>
#include <utility>

#include "glue/modes.h"

namespace vx {

namespace {

template <GlueMode kMode>
void GlueRowAs(const Rgba* t, const Rgba* s, Rgba* out, int32_t count) {
  constexpr glue::Composite composite = glue::ModeOf(kMode).formula.composite;
  for (int32_t i = 0; i < count; ++i) out[i] = composite(t[i], s[i]);
}

using GlueRowFunction = void (*)(const Rgba*, const Rgba*, Rgba*, int32_t);

template <size_t... kModes>
constexpr std::array<GlueRowFunction, sizeof...(kModes)> GlueRowTable(std::index_sequence<kModes...>) {
  return {&GlueRowAs<static_cast<GlueMode>(kModes)>...};
}

// Entry m composites with mode m; entry 0 is "normal", like every id outside the catalogue.
constexpr auto kGlueRows = GlueRowTable(std::make_index_sequence<kGlueModeCount + 1>());

}  // namespace

Rgba Glue(const Rgba& t, const Rgba& s, GlueMode mode) { return glue::ModeOf(mode).formula.composite(t, s); }

bool GlueReadsSource(GlueMode mode) {
  const glue::Reads reads = glue::ModeOf(mode).formula.reads;
  return reads != glue::Reads::kRendering && reads != glue::Reads::kCoverage;
}

void GlueRow(const Rgba* t, const Rgba* s, Rgba* out, int32_t count, GlueMode mode) {
  kGlueRows[glue::ValidId(mode) ? mode : 0](t, s, out, count);
}

}  // namespace vx
