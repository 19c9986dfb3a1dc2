#pragma once

// Pictures of the filter's images for the dialogs: a pyramid's level 0 as a bitmap of a given
// size (resampled when the sizes differ), and the state thumbnail painted into a box.

#include "image/image_pyramid.h"
#include "params/thumbnail.h"
#include "platform/ui/ui.h"

namespace vx {

// The image resampled to width x height, 8 bits a channel, opaque. Empty when the image has no
// tiles or memory runs out.
ui::Bitmap PyramidBitmap(const ImagePyramid& image, int width, int height);

// The state thumbnail filling a bitmap of width x height; empty (nothing to paint) when the
// state has no thumbnail image or no thumbnail was ever recorded.
ui::Bitmap ThumbnailBitmap(const StateThumbnail& thumbnail, int width, int height);

}  // namespace vx
