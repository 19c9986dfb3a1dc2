#pragma once

// The host's own pixels brought into the filter: the unfiltered preview and the whole image
// as level 0 of a pyramid.

namespace vx {

class ImagePyramid;

// The unfiltered image into the preview buffer at the current preview scale.
void FillPreviewFromHost();
// The host image into level 0 of a pyramid of the host's pixel type; the run is put back after.
void LoadHostImage(ImagePyramid& pyramid);

}  // namespace vx
