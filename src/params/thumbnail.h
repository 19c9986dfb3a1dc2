#pragma once

// The state thumbnail: one 128 x 128 picture of the current rendering, kept for the run.
// It is captured from the dialog's preview, written into settings files as a JPEG stream and
// read back from them, and shown in the open dialog's preview box, the memory-dot preview and
// the catalogue pages. Painting into windows belongs to the dialog; everything up to the
// pixels is here.

#include <cstddef>
#include <cstdint>

#include "core/preview_pixels.h"

#include "image/image_pyramid.h"
#include "params/settings_codec.h"

namespace vx {

constexpr int32_t kThumbnailSize = kThumbnailSide;  // the state thumbnail is 128 x 128
constexpr int32_t kDotPreviewSize = 88;             // the memory-dot preview is 88 x 88

// Kept in the per-run state. Without tiles in `image` (not prepared, or no memory) every
// operation on the thumbnail does nothing.
struct StateThumbnail {
  ImagePyramid image;        // 128 x 128, pixel type 3
  int32_t recordedSize = 0;  // width of the last thumbnail a file supplied, 0..128; 0: none
};

// Start: makes the 128 x 128 image (pixel type 3). False when there is no memory for it.
bool PrepareStateThumbnail(StateThumbnail& thumbnail);
// Release of the run: frees the image's tiles.
void ReleaseStateThumbnail(StateThumbnail& thumbnail);

// Row y (0 at the top) becomes the grey level 255 - y, fully opaque: white at the top down to
// 128 at the bottom.
void FillBlankRamp(StateThumbnail& thumbnail);


// Replaces the thumbnail by the central min(W, H) square of the preview, resampled to
// 128 x 128. The blank ramp stays when there is no preview (a side of 0) or no memory.
void CaptureFromPreview(StateThumbnail& thumbnail, const PreviewPixels& preview);

// The JPEG stream (quality 80, no metadata) of the state thumbnail for a settings file's
// thumbnail block, with its width and height raised to 16. Empty when the state has no
// thumbnail image, memory runs out or the encoder fails.
EncodedThumbnail EncodeStateThumbnail(const StateThumbnail& thumbnail);

// Takes the thumbnails of a parsed settings file into the state thumbnail, in file order:
// each block that the version has first sets the recorded size to 0, then to the stored
// width when the block holds a thumbnail. True when a thumbnail from the file now stands in
// the state thumbnail.
//
// A stream longer than 128 x 128 x 3 bytes, a negative length, a flag other than 0 and 1 and
// a state without a thumbnail image skip the data. A JPEG stream cut short by the end of the
// file is not decoded and loads nothing. A stream that fails to decode loads what was decoded
// so far over a black picture. Missing legacy pixel bytes read as black.
bool LoadThumbnailBlocks(const ParsedSettings& parsed, const uint8_t* data, size_t size,
                         StateThumbnail& thumbnail);

// Copies the state thumbnail into the 88 x 88 memory-dot preview image (made when it is not
// that size). False, with the preview left as it was, without a state thumbnail or memory.
bool CopyToDotPreview(const StateThumbnail& thumbnail, ImagePyramid& dotPreview);

}  // namespace vx
