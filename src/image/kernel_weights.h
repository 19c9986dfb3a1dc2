#pragma once

#include "image/image_pyramid.h"

namespace vx {

// The first four taps of each phase of the resampling kernel, a box-filtered Lanczos-2 window
// (tools/make_kernel_weights.py); the fifth brings each phase's sum to 1. Kept as data so that
// no platform's sine changes them.
extern const float kKernelWeights[kKernelPhases][kKernelTaps - 1];

}  // namespace vx
