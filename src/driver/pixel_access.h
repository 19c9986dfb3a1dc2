#pragma once

// Pixel exchange with the host: requests, depth classes, reading source and mask pixels and
// writing results for every render target.

#include <cstdint>

#include "core/geometry.h"
#include "core/rgba.h"
#include "core/sample_encoding.h"
#include "platform/filter_interface.h"

namespace vx {

DepthClass HostDepthClass();
int PixelTypeForHost();            // 3, 4 or 9
bool HostIsGreyscale();            // fewer than three planes
bool HostHasEditableTransparency();
// Protected transparency with the layer's transparency readable: the host delivers it as the
// input plane after the colour planes (inLayerPlanes = planes, inTransparencyMask 1). The filter
// writes only the colours; a document of the result (the PSD layer) takes this transparency.
bool HostOffersProtectedTransparency();

// Rectangles and points in the host record, in its 32-bit form when the host offers it.
bool HostUses32BitCoordinates();
Rect HostFilterRect();
Rect HostInRect();
Rect HostOutRect();
Rect HostMaskRect();
void SetHostInRect(const Rect& r);
void SetHostOutRect(const Rect& r);
void SetHostMaskRect(const Rect& r);
VPoint HostFloatCoord();

// The request fields that a render changes, to be saved and put back around it.
struct SavedRequest {
  Rect in, out, mask;
};
SavedRequest SaveRequest();
void RestoreRequest(const SavedRequest& saved);

// Fills the request for rectangle r (render-area coordinates) at scale s; then call Advance.
void Request(const Rect& r, int32_t scale);
void Advance();  // advanceState; its answer becomes the result code

// The host's buffers as the last request delivered them, with everything a pixel access
// needs worked out once. x and y are in the coordinates of the requested rectangle `job`
// (relative to the render area).
struct HostTileView {
  Rect job;
  DepthClass depth = DepthClass::k8Bit;
  bool greyscale = false;
  bool editableTransparency = false;
  int32_t inStride = 0, layerPlane = 0, outStride = 0;
  int32_t outWidth = 0, outHeight = 0;  // the job, cut to the host's output rectangle
  const uint8_t* in = nullptr;
  int32_t inRowBytes = 0;
  uint8_t* out = nullptr;
  int32_t outRowBytes = 0;
  const uint8_t* mask = nullptr;
  int32_t maskRowBytes = 0;

  static HostTileView Current(const Rect& job);
  Rgba Read(int32_t x, int32_t y) const;      // source pixel; (0, 0, 0, 0) outside or without data
  float Mask(int32_t x, int32_t y) const;     // 1 without a mask, 0 outside the rectangle
  void Write(int32_t x, int32_t y, const Rgba& pixel) const;  // truncated to the host's depth
  // The same for count pixels of row y from column x.
  void ReadRow(int32_t x, int32_t y, int32_t count, Rgba* pixels) const;
  bool MaskRow(int32_t x, int32_t y, int32_t count, float* values) const;  // false: no mask
  void WriteRow(int32_t x, int32_t y, int32_t count, const Rgba* pixels) const;
  // Row y from column x as WriteRow writes it, from samples that EncodeSampleRow made.
  void WriteEncodedRow(int32_t x, int32_t y, int32_t count, const uint8_t* samples) const;
};

// The host's output samples when a write fills every plane of a pixel in order, so that a row
// of results can be encoded ahead of the request (EncodeSampleRow) and copied in whole; false
// when a write leaves some plane of the pixel alone (extra planes).
bool CurrentHostSampleLayout(SampleLayout& layout);

// One result pixel into the preview buffer (clamped to its edges).
void WritePreviewResult(int32_t x, int32_t y, const Rgba& pixel);
// The same for count pixels of row y from column x, encoded ahead by EncodePreviewRow (in
// place: each pixel's bytes, one grey or red, green, blue, at the start of the row).
void EncodePreviewRow(int32_t planeCount, Rgba* pixels, int32_t count);
void WriteEncodedPreviewRow(int32_t x, int32_t y, int32_t count, const uint8_t* bytes);
// Sample x of a delivered host row (depth 8, 16 or 32) as a preview byte.
uint8_t PreviewByteOfSample(const uint8_t* row, int32_t x, int32_t depth);
// (Re)allocates the preview buffer for the current preview size; false when out of memory.
bool AllocatePreviewBuffer();
void FreePreviewBuffer();

void Progress(int32_t done, int32_t total);
bool TestAbort();

}  // namespace vx
