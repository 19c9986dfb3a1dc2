#include "driver/host_image.h"

#include <cstring>

#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/run_record.h"
#include "image/image_pyramid.h"

namespace vx {

void FillPreviewFromHost() {
  ComputePreviewGeometry(gSettings->previewScale);
  const PreviewPixels& preview = gState->preview;
  if (preview.pixels == nullptr) return;
  Request({0, 0, preview.height, preview.width}, gSettings->previewScale);
  FilterRecord& rec = *gRecord;
  const int32_t depth = rec.depth;
  for (int plane = 0; plane < rec.planes && plane < preview.planeCount; ++plane) {
    rec.inLoPlane = rec.inHiPlane = static_cast<int16_t>(plane);
    Advance();
    if (ResultCode() != 0) return;
    if (rec.inData == nullptr) continue;
    uint8_t* target = preview.pixels + static_cast<ptrdiff_t>(plane) * preview.planeSize;
    for (int32_t y = 0; y < preview.height; ++y) {
      const auto* row = static_cast<const uint8_t*>(rec.inData) +
                        static_cast<ptrdiff_t>(y) * rec.inRowBytes;
      for (int32_t x = 0; x < preview.width; ++x) {
        target[x + y * preview.width] = PreviewByteOfSample(row, x, depth);
      }
    }
  }
}

namespace {

// Red, green, blue and alpha samples (elements r, g, b and a of a row; a < 0: no alpha, the
// full-scale value instead) as one pyramid pixel of that sample type.
template <typename Sample>
void CopyFourSamples(const uint8_t* row, int32_t r, int32_t g, int32_t b, int32_t a,
                     Sample opaque, uint8_t* out) {
  Sample px[4];
  std::memcpy(&px[0], row + sizeof(Sample) * r, sizeof(Sample));
  std::memcpy(&px[1], row + sizeof(Sample) * g, sizeof(Sample));
  std::memcpy(&px[2], row + sizeof(Sample) * b, sizeof(Sample));
  px[3] = opaque;
  if (a >= 0) std::memcpy(&px[3], row + sizeof(Sample) * a, sizeof(Sample));
  std::memcpy(out, px, sizeof px);
}

// Copies one delivered tile of the host image into a level-0 tile of the pyramid.
void CopyDeliveredTile(ImagePyramid& p, int32_t tileIndex, int32_t rows) {
  const FilterRecord& rec = *gRecord;
  if (rec.inData == nullptr) return;
  const DepthClass depth = HostDepthClass();
  const bool grey = HostIsGreyscale();
  const bool alpha = HostHasEditableTransparency() || HostOffersProtectedTransparency();
  const int32_t stride = rec.inHiPlane - rec.inLoPlane + 1;
  for (int32_t y = 0; y < rows; ++y) {
    const auto* in = static_cast<const uint8_t*>(rec.inData) +
                     static_cast<ptrdiff_t>(y) * rec.inRowBytes;
    auto* out = static_cast<uint8_t*>(p.TileRow(tileIndex, y));
    for (int32_t x = 0; x < kPyramidTileWidth; ++x) {
      const int32_t e = x * stride;
      const int32_t g = grey ? e : e + 1, b = grey ? e : e + 2;
      switch (depth) {
        case DepthClass::k8Bit: {
          const uint32_t word = static_cast<uint32_t>(in[e]) << 24 |
                                static_cast<uint32_t>(in[g]) << 16 |
                                static_cast<uint32_t>(in[b]) << 8 |
                                (alpha ? in[e + rec.inLayerPlanes] : 255u);
          std::memcpy(out + 4 * x, &word, 4);
          break;
        }
        case DepthClass::k16Bit:
          CopyFourSamples<uint16_t>(in, e, g, b, alpha ? e + rec.inLayerPlanes : -1, 32768,
                                    out + 8 * x);
          break;
        case DepthClass::k32Bit:
          CopyFourSamples<float>(in, e, g, b, alpha ? e + rec.inLayerPlanes : -1, 1.0f,
                                 out + 16 * x);
          break;
      }
    }
  }
}

}  // namespace

void LoadHostImage(ImagePyramid& p) {
  const SavedRun saved = SaveRun();
  gSettings->viewOriginX = gSettings->viewOriginY = 0;
  const Rect filter = HostFilterRect();
  gRenderArea = filter;
  gSettings->previewScale = 1;

  const bool typeMatches = p.PixelType() == PixelTypeForHost();
  const bool protectedAlpha = HostOffersProtectedTransparency();
  bool complete = p.HasTiles();
  for (int32_t i = p.FirstTile(0); complete && i <= p.LastTile(0); ++i) {
    const PyramidTile& tile = p.TileAt(i);
    Request({tile.yOrigin, tile.xOrigin, tile.yOrigin + tile.rows, tile.xOrigin + kPyramidTileWidth},
            1);
    // A protected transparency comes along, so the image holds the layer as it is.
    if (protectedAlpha) gRecord->inHiPlane = gRecord->planes;
    const Rect corner{filter.top, filter.left, filter.top + 1, filter.left + 1};
    SetHostOutRect(corner);
    SetHostMaskRect(corner);
    Advance();
    if (ResultCode() != noErr) {
      complete = false;
      break;
    }
    if (typeMatches) CopyDeliveredTile(p, i, tile.rows);
  }
  if (complete) p.MarkLoaded();
  RestoreRun(saved);
}

}  // namespace vx
