#include "image/image_pyramid.h"

namespace vx {

ImagePyramid::ImagePyramid() { Initialise(nullptr); }
ImagePyramid::~ImagePyramid() { Release(); }
void ImagePyramid::Initialise(void* owner) { owner_ = owner; }
bool ImagePyramid::Create(int32_t, int32_t, int32_t, int32_t) { return false; }
void ImagePyramid::Release() {}
Rgba ImagePyramid::ReadPixel(int, int32_t, int32_t) const { return {}; }
void ImagePyramid::WritePixel(int, int32_t, int32_t, const Rgba&) {}
Rect ImagePyramid::LevelRectangle(int) const { return {}; }
bool ImagePyramid::SameSize(const ImagePyramid& other) const {
  return Width() == other.Width() && Height() == other.Height();
}
void ImagePyramid::CopyInto(ImagePyramid&, const LevelJobRunner&) const {}
void ImagePyramid::ClearGeometry() {}
void PyramidLevelSizes(int32_t, int32_t, int32_t*, int32_t*) {}
bool BuildLevels(ImagePyramid&, const LevelJobRunner&) { return false; }

}  // namespace vx
