/*
 * Gives the noise functions their one-point form by running the shared template bodies with
 * ScalarLanes, so the arithmetic lives in the bodies alone and a change there shows here too.
 */
#include "render/noise.h"

// The reference instance of the noise bodies: one point at a time.
#include "render/scalar_lanes.h"
#include "render/synthesis-inl.h"

namespace vx {

namespace body = HWY_NAMESPACE;

float ValueNoise(const NoiseTables& t, float x, float y) {
  return body::ValueNoiseBody<ScalarLanes>(t, x, y);
}

float GradientNoise(const NoiseTables& t, float x, float y) {
  return body::GradientNoiseBody<ScalarLanes>(t, x, y);
}

// The caller's x and y go to the body by reference, so a caller that still needs the starting
// point must copy it first.
float OctaveSample(const NoiseTables& t, float& x, float& y) {
  return body::OctaveSampleBody<ScalarLanes>(t, x, y);
}

float Fbm(const NoiseTables& t, float x, float y, float octaves, float gain) {
  return body::FbmBody<ScalarLanes>(t, x, y, octaves, gain);
}

float CascadeFbm(const NoiseTables& t, float x, float y, float octaves, bool centred, float gain) {
  return body::CascadeFbmBody<ScalarLanes>(t, x, y, octaves, centred, gain);
}

float TextureNoise(const NoiseTables& t, float x, float y, float octaves, int32_t layers, float gain) {
  return body::TextureNoiseBody<ScalarLanes>(t, x, y, octaves, layers, gain);
}

}  // namespace vx
