#include "driver/pixel_access.h"

#include <algorithm>
#include <cstring>

#include "driver/plugin_state.h"
#include "platform/os.h"

namespace vx {

namespace {

Rect FromRect16(const Rect16& r) { return {r.top, r.left, r.bottom, r.right}; }
Rect FromVRect(const VRect& r) { return {r.top, r.left, r.bottom, r.right}; }
VRect ToVRect(const Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

int16_t ToInt16(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}
Rect16 ToRect16(const Rect& r) {
  return {ToInt16(r.top), ToInt16(r.left), ToInt16(r.bottom), ToInt16(r.right)};
}

void SetRect(Rect16 FilterRecord::*small, VRect BigDocumentStruct::*big, const Rect& r) {
  if (HostUses32BitCoordinates()) {
    gRecord->bigDocumentData->*big = ToVRect(r);
  } else {
    gRecord->*small = ToRect16(r);
  }
}

Rect GetRect(Rect16 FilterRecord::*small, VRect BigDocumentStruct::*big) {
  return HostUses32BitCoordinates() ? FromVRect(gRecord->bigDocumentData->*big)
                                    : FromRect16(gRecord->*small);
}

uint8_t PreviewByte(float v) { return Saturate<uint8_t>(v * 255.0f, 255.0f); }

}  // namespace

DepthClass HostDepthClass() {
  const int mode = gRecord->imageMode;
  const int depth = gRecord->depth;
  if ((mode == plugInModeGrayScale || mode == plugInModeRGBColor) && depth <= 8) {
    return DepthClass::k8Bit;
  }
  if ((mode == plugInModeGray16 || mode == plugInModeRGB48) && depth == 16) {
    return DepthClass::k16Bit;
  }
  if (mode == plugInModeRGB96 || mode == plugInModeGray32 || depth == 32) {
    return DepthClass::k32Bit;
  }
  return DepthClass::k8Bit;
}

int PixelTypeForHost() {
  switch (HostDepthClass()) {
    case DepthClass::k32Bit: return 9;
    case DepthClass::k16Bit: return 4;
    case DepthClass::k8Bit: return 3;
  }
  return 3;
}

bool HostIsGreyscale() { return gRecord->planes < 3; }

bool HostHasEditableTransparency() {
  return gRecord->filterCase == filterCaseEditableTransparencyNoSelection ||
         gRecord->filterCase == filterCaseEditableTransparencyWithSelection;
}

bool HostOffersProtectedTransparency() {
  const FilterRecord& rec = *gRecord;
  return (rec.filterCase == filterCaseProtectedTransparencyNoSelection ||
          rec.filterCase == filterCaseProtectedTransparencyWithSelection) &&
         rec.inTransparencyMask > 0 && rec.inLayerPlanes == rec.planes;
}

bool HostUses32BitCoordinates() {
  return gRecord->bigDocumentData != nullptr &&
         gRecord->bigDocumentData->PluginUsing32BitCoordinates != 0;
}

Rect HostFilterRect() { return GetRect(&FilterRecord::filterRect, &BigDocumentStruct::filterRect32); }
Rect HostInRect() { return GetRect(&FilterRecord::inRect, &BigDocumentStruct::inRect32); }
Rect HostOutRect() { return GetRect(&FilterRecord::outRect, &BigDocumentStruct::outRect32); }
Rect HostMaskRect() { return GetRect(&FilterRecord::maskRect, &BigDocumentStruct::maskRect32); }
void SetHostInRect(const Rect& r) { SetRect(&FilterRecord::inRect, &BigDocumentStruct::inRect32, r); }
void SetHostOutRect(const Rect& r) { SetRect(&FilterRecord::outRect, &BigDocumentStruct::outRect32, r); }
void SetHostMaskRect(const Rect& r) {
  SetRect(&FilterRecord::maskRect, &BigDocumentStruct::maskRect32, r);
}

VPoint HostFloatCoord() {
  if (HostUses32BitCoordinates()) return gRecord->bigDocumentData->floatCoord32;
  return {gRecord->floatCoord.v, gRecord->floatCoord.h};
}

SavedRequest SaveRequest() { return {HostInRect(), HostOutRect(), HostMaskRect()}; }

void RestoreRequest(const SavedRequest& saved) {
  SetHostInRect(saved.in);
  SetHostOutRect(saved.out);
  SetHostMaskRect(saved.mask);
}

void Request(const Rect& r, int32_t scale) {
  const VPoint origin = HostFloatCoord();
  const int32_t dx = origin.h / scale + gSettings->viewOriginX / scale;
  const int32_t dy = origin.v / scale + gSettings->viewOriginY / scale;
  const Rect moved{r.top + dy, r.left + dx, r.bottom + dy, r.right + dx};
  SetHostInRect(moved);
  SetHostOutRect(moved);
  if (gRecord->haveMask) SetHostMaskRect(moved);
  FilterRecord& rec = *gRecord;
  rec.inLoPlane = rec.outLoPlane = 0;
  rec.inHiPlane = rec.outHiPlane = static_cast<int16_t>(rec.planes - 1);
  rec.inputRate = rec.maskRate = scale << 16;
  rec.inputPadding = rec.outputPadding = rec.maskPadding = plugInWantsEdgeReplication;
  rec.inPreDummyPlanes = rec.inPostDummyPlanes = 0;
  rec.outPreDummyPlanes = rec.outPostDummyPlanes = 0;
  rec.autoMask = false;
}

void Advance() { SetResultCode(gRecord->advanceState()); }

HostTileView HostTileView::Current(const Rect& j) {
  const FilterRecord& rec = *gRecord;
  HostTileView v;
  v.job = j;
  v.depth = HostDepthClass();
  v.greyscale = HostIsGreyscale();
  v.editableTransparency = HostHasEditableTransparency();
  v.inStride = rec.inHiPlane - rec.inLoPlane + 1;
  v.layerPlane = rec.inLayerPlanes;
  v.outStride = rec.planes;
  const Rect out = HostOutRect();
  v.outWidth = std::min(j.Width(), out.Width());
  v.outHeight = std::min(j.Height(), out.Height());
  v.in = static_cast<const uint8_t*>(rec.inData);
  v.inRowBytes = rec.inRowBytes;
  v.out = static_cast<uint8_t*>(rec.outData);
  v.outRowBytes = rec.outRowBytes;
  v.mask = static_cast<const uint8_t*>(rec.maskData);
  v.maskRowBytes = rec.maskRowBytes;
  return v;
}

namespace {

// The bodies of HostTileView::Read and Write for one depth class. Always inlined, so that a row
// loop over a constant depth keeps only that depth's conversion.
[[gnu::always_inline]] inline Rgba ReadAt(const HostTileView& v, int32_t x, int32_t y, DepthClass depth) {
  if (v.in == nullptr) return {};
  if (x < v.job.left || x >= v.job.right || y < v.job.top || y >= v.job.bottom) return {};
  const uint8_t* row = v.in + static_cast<ptrdiff_t>(y - v.job.top) * v.inRowBytes;
  const int32_t first = (x - v.job.left) * v.inStride;
  Rgba p;
  if (v.greyscale) {
    p.red = p.green = p.blue = Element(row, first, depth);
  } else {
    p.red = Element(row, first, depth);
    p.green = Element(row, first + 1, depth);
    p.blue = Element(row, first + 2, depth);
  }
  p.alpha = v.editableTransparency ? Element(row, first + v.layerPlane, depth) : 1.0f;
  return p;
}

[[gnu::always_inline]] inline void WriteAt(const HostTileView& v, int32_t x, int32_t y, const Rgba& pixel,
                                           DepthClass depth) {
  if (v.out == nullptr) return;
  const int32_t u = x - v.job.left, w = y - v.job.top;
  if (u < 0 || u >= v.outWidth || w < 0 || w >= v.outHeight) return;
  uint8_t* row = v.out + static_cast<ptrdiff_t>(w) * v.outRowBytes;
  PutPixel(row, u * v.outStride, pixel, v.greyscale, v.editableTransparency, v.layerPlane, depth);
}

}  // namespace

Rgba HostTileView::Read(int32_t x, int32_t y) const { return ReadAt(*this, x, y, depth); }

float HostTileView::Mask(int32_t x, int32_t y) const {
  if (mask == nullptr) return 1.0f;
  if (x < job.left || x >= job.right || y < job.top || y >= job.bottom) return 0.0f;
  return mask[(x - job.left) + static_cast<ptrdiff_t>(y - job.top) * maskRowBytes] *
         0.003921568627451f;
}

void HostTileView::Write(int32_t x, int32_t y, const Rgba& pixel) const { WriteAt(*this, x, y, pixel, depth); }

void HostTileView::ReadRow(int32_t x, int32_t y, int32_t count, Rgba* pixels) const {
  ForDepth(depth, [&](DepthClass d) {
    for (int32_t i = 0; i < count; ++i) pixels[i] = ReadAt(*this, x + i, y, d);
  });
}

bool HostTileView::MaskRow(int32_t x, int32_t y, int32_t count, float* values) const {
  if (mask == nullptr) return false;
  for (int32_t i = 0; i < count; ++i) values[i] = Mask(x + i, y);
  return true;
}

void HostTileView::WriteRow(int32_t x, int32_t y, int32_t count, const Rgba* pixels) const {
  ForDepth(depth, [&](DepthClass d) {
    for (int32_t i = 0; i < count; ++i) WriteAt(*this, x + i, y, pixels[i], d);
  });
}

void HostTileView::WriteEncodedRow(int32_t x, int32_t y, int32_t count, const uint8_t* samples) const {
  const int32_t w = y - job.top;
  if (out == nullptr || w < 0 || w >= outHeight) return;
  const int32_t skip = std::max(job.left - x, 0);  // pixels left of the output
  const int32_t u = x + skip - job.left;
  const int32_t n = std::min(count - skip, outWidth - u);
  if (n <= 0) return;
  const size_t pixelBytes = static_cast<size_t>(outStride) * SampleBytes(depth);
  std::memcpy(out + static_cast<ptrdiff_t>(w) * outRowBytes + u * pixelBytes, samples + skip * pixelBytes,
              n * pixelBytes);
}

bool CurrentHostSampleLayout(SampleLayout& layout) {
  const FilterRecord& rec = *gRecord;
  layout.depth = HostDepthClass();
  layout.greyscale = HostIsGreyscale();
  layout.alpha = HostHasEditableTransparency();
  const int32_t colours = layout.greyscale ? 1 : 3;
  const int32_t written = colours + (layout.alpha ? 1 : 0);
  return rec.planes == written && (!layout.alpha || rec.inLayerPlanes == colours);
}

void EncodePreviewRow(int32_t planeCount, Rgba* pixels, int32_t count) {
  auto* bytes = reinterpret_cast<uint8_t*>(pixels);
  for (int32_t i = 0; i < count; ++i) {
    const Rgba p = pixels[i];
    if (planeCount < 3) {
      bytes[i] = PreviewByte(p.green);
    } else {
      bytes[3 * i] = PreviewByte(p.red);
      bytes[3 * i + 1] = PreviewByte(p.green);
      bytes[3 * i + 2] = PreviewByte(p.blue);
    }
  }
}

void WriteEncodedPreviewRow(int32_t x, int32_t y, int32_t count, const uint8_t* bytes) {
  PreviewPixels& preview = gState->preview;
  if (preview.pixels == nullptr || preview.width <= 0 || preview.height <= 0) return;
  const int32_t planes = preview.planeCount < 3 ? 1 : 3;
  if (x >= 0 && y >= 0 && y < preview.height && count <= preview.width - x) {
    uint8_t* at = preview.pixels + x + y * preview.width;
    for (int32_t p = 0; p < planes; ++p) {
      for (int32_t i = 0; i < count; ++i) at[p * preview.planeSize + i] = bytes[planes * i + p];
    }
    return;
  }
  // Positions outside the buffer land on its edges, as WritePreviewResult puts them.
  const int32_t row = std::clamp(y, 0, preview.height - 1) * preview.width;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t offset = std::clamp(x + i, 0, preview.width - 1) + row;
    for (int32_t p = 0; p < planes; ++p) preview.pixels[p * preview.planeSize + offset] = bytes[planes * i + p];
  }
}

void WritePreviewResult(int32_t x, int32_t y, const Rgba& pixel) {
  PreviewPixels& preview = gState->preview;
  if (preview.pixels == nullptr || preview.width <= 0 || preview.height <= 0) return;
  x = std::clamp(x, 0, preview.width - 1);
  y = std::clamp(y, 0, preview.height - 1);
  const int32_t offset = x + y * preview.width;
  if (preview.planeCount < 3) {
    preview.pixels[offset] = PreviewByte(pixel.green);
  } else {
    preview.pixels[offset] = PreviewByte(pixel.red);
    preview.pixels[preview.planeSize + offset] = PreviewByte(pixel.green);
    preview.pixels[2 * preview.planeSize + offset] = PreviewByte(pixel.blue);
  }
}

uint8_t PreviewByteOfSample(const uint8_t* row, int32_t x, int32_t depth) {
  if (depth == 32) {
    float f;
    std::memcpy(&f, row + 4 * x, 4);
    return Saturate<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f, 255.0f);
  }
  if (depth == 16) {
    uint16_t w;
    std::memcpy(&w, row + 2 * x, 2);
    return static_cast<uint8_t>(std::min(2 * w / 257, 255));
  }
  return row[x];
}

bool AllocatePreviewBuffer() {
  PreviewPixels& preview = gState->preview;
  preview.planeCount = gRecord->planes;
  preview.planeSize = preview.width * preview.height;
  const int32_t total = preview.planeCount * preview.planeSize;
  if (preview.pixels != nullptr && preview.totalSize == total) return true;
  FreePreviewBuffer();
  if (total <= 0) return true;
  preview.pixels = static_cast<uint8_t*>(os::AllocateZeroed(static_cast<size_t>(total)));
  if (preview.pixels == nullptr) return false;
  preview.totalSize = total;
  return true;
}

void FreePreviewBuffer() {
  os::FreeBlock(gState->preview.pixels);
  gState->preview.pixels = nullptr;
  gState->preview.totalSize = 0;
}

void Progress(int32_t done, int32_t total) {
  if (gRecord->progressProc != nullptr) gRecord->progressProc(done + 1, total);
}

bool TestAbort() { return gRecord->abortProc != nullptr && gRecord->abortProc() != 0; }

}  // namespace vx
