#include "image/image_pyramid.h"

namespace vx {

void BuildKernelTable(KernelTable&) {}
void RunLevelJobsSerially(ImagePyramid& p, int sourceLevel, const Rect& area) { BuildLevelRect(p, sourceLevel, area); }
void BuildLevelRect(ImagePyramid&, int, const Rect&) {}
Rgba Sample(const ImagePyramid&, int, float, float) { return {}; }
Rgba SampleClamped(const ImagePyramid&, int, float, float) { return {}; }
Rgba SampleBetweenLevels(const ImagePyramid&, int, float, float, float) { return {}; }

}  // namespace vx
