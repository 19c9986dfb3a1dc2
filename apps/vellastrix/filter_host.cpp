#include "filter_host.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "host_memory.h"
#include "host_window.h"

namespace vx::app {

namespace {

// The host that is inside a call to the module; the interface's callbacks find it here.
FilterHost* gActive = nullptr;

constexpr int32_t kMaxSpace = 1 << 30;
constexpr OSErr kBadRequest = -50;
constexpr Fixed kRateOne = 1 << 16;

Boolean AbortCallback() { return gActive != nullptr && gActive->TestAbort(); }
void ProgressCallback(int32_t done, int32_t total) {
  if (gActive != nullptr) gActive->Progress(done, total);
}
OSErr AdvanceCallback() { return gActive != nullptr ? gActive->AdvanceState() : kBadRequest; }
OSErr DisplayPixelsCallback(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                            void* context) {
  return gActive != nullptr ? gActive->DisplayPixels(source, srcRect, dstRow, dstCol, context) : kBadRequest;
}
OSErr ColourServicesCallback(ColorServicesInfo* info) {
  return gActive != nullptr ? gActive->ChooseColour(info) : kBadRequest;
}

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }
Rect16 ToRect16(const VRect& r) {
  return {Clamp16(r.top), Clamp16(r.left), Clamp16(r.bottom), Clamp16(r.right)};
}
VRect ToVRect(const Rect16& r) { return {r.top, r.left, r.bottom, r.right}; }

int32_t Width(const VRect& r) { return r.right - r.left; }
int32_t Height(const VRect& r) { return r.bottom - r.top; }

VRect Intersect(const VRect& a, const VRect& b) {
  VRect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
          std::min(a.right, b.right)};
  if (IsEmpty(r)) return {0, 0, 0, 0};
  return r;
}

int16_t ImageModeFor(const Image& image) {
  if (image.IsGrey()) {
    return image.depth == 8 ? plugInModeGrayScale
                            : (image.depth == 16 ? plugInModeGray16 : plugInModeGray32);
  }
  return image.depth == 8 ? plugInModeRGBColor
                          : (image.depth == 16 ? plugInModeRGB48 : plugInModeRGB96);
}

int16_t FilterCaseFor(const Image& image, const RunOptions& options) {
  const bool selection = options.mask != nullptr || options.filterRect.has_value();
  if (!image.HasAlpha()) {
    return selection ? filterCaseFlatImageWithSelection : filterCaseFlatImageNoSelection;
  }
  if (options.protectTransparency) {
    return selection ? filterCaseProtectedTransparencyWithSelection
                     : filterCaseProtectedTransparencyNoSelection;
  }
  return selection ? filterCaseEditableTransparencyWithSelection
                   : filterCaseEditableTransparencyNoSelection;
}

// One sample of a padding value on the image's scale.
void PaddingSample(int16_t padding, int32_t depth, uint8_t* out) {
  if (depth == 8) {
    out[0] = static_cast<uint8_t>(padding);
  } else if (depth == 16) {
    const uint16_t v = static_cast<uint16_t>(padding * 32768 / 255);
    std::memcpy(out, &v, 2);
  } else {
    const float v = static_cast<float>(padding) / 255.0f;
    std::memcpy(out, &v, 4);
  }
}

// Fills `buffer` with planes lo..hi of `source` over rectangle r, which is in coordinates
// reduced by `rate` (16.16): element (x, y) is the image's pixel (floor(x * rate),
// floor(y * rate)). Parts outside the image repeat the nearest edge pixel (padding -1) or
// take the padding value (0..255).
struct Delivered {
  void* data = nullptr;
  int32_t rowBytes = 0;
};
OSErr FillPlanes(const PixelStore& store, const VRect& r, Fixed rate, int32_t lo, int32_t hi,
                 int16_t padding, std::vector<uint8_t>& buffer, Delivered& delivered) {
  const Image& source = store.Header();
  delivered = {};
  if (IsEmpty(r)) return noErr;
  if (lo < 0 || hi < lo || hi >= source.channels) return kBadRequest;
  if (rate <= 0) return kBadRequest;
  if (padding < plugInWantsEdgeReplication || padding > 255) return kBadRequest;
  const size_t sb = source.SampleBytes();
  const size_t planes = static_cast<size_t>(hi - lo + 1);
  const size_t width = static_cast<size_t>(Width(r));
  const size_t height = static_cast<size_t>(Height(r));
  const size_t row = width * planes * sb;
  if (row > static_cast<size_t>(INT32_MAX) || row * height > kMaxDeliveryBytes) return memFullErr;
  try {
    buffer.resize(row * height);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  uint8_t pad[4] = {};
  if (padding >= 0) PaddingSample(padding, source.depth, pad);
  const bool replicate = padding == plugInWantsEdgeReplication;
  const size_t pixelBytes = source.PixelBytes();
  const size_t offset = static_cast<size_t>(lo) * sb;
  const size_t copy = planes * sb;
  auto imageCoord = [rate](int32_t v) {
    return static_cast<int64_t>((static_cast<int64_t>(v) * rate) >> 16);
  };
  for (size_t y = 0; y < height; ++y) {
    uint8_t* out = buffer.data() + y * row;
    int64_t sy = imageCoord(r.top + static_cast<int32_t>(y));
    const bool rowOutside = sy < 0 || sy >= source.height;
    if (replicate) sy = std::clamp<int64_t>(sy, 0, source.height - 1);
    const bool rowRead = replicate || !rowOutside;
    const uint8_t* line = rowRead ? store.ReadRow(static_cast<int32_t>(sy)) : nullptr;
    if (rowRead && line == nullptr) return kStoreFailed;  // a row the store no longer holds
    // At rate 1 with every plane, the part of the row inside the image is one copy.
    const bool straight = rate == kRateOne && copy == pixelBytes && rowRead;
    const int32_t runStart = straight ? std::clamp(r.left, 0, source.width) : 0;
    const int32_t runEnd = straight ? std::clamp(r.right, 0, source.width) : 0;
    for (size_t x = 0; x < width; ++x, out += copy) {
      const int32_t ix = r.left + static_cast<int32_t>(x);
      if (ix == runStart && runEnd > runStart) {
        const size_t run = static_cast<size_t>(runEnd - runStart);
        std::memcpy(out, line + static_cast<size_t>(runStart) * pixelBytes, run * pixelBytes);
        x += run - 1;
        out += (run - 1) * copy;
        continue;
      }
      int64_t sx = imageCoord(ix);
      const bool outside = rowOutside || sx < 0 || sx >= source.width;
      if (outside && !replicate) {
        for (size_t p = 0; p < planes; ++p) std::memcpy(out + p * sb, pad, sb);
        continue;
      }
      sx = std::clamp<int64_t>(sx, 0, source.width - 1);
      std::memcpy(out, line + static_cast<size_t>(sx) * pixelBytes + offset, copy);
    }
  }
  delivered = {buffer.data(), static_cast<int32_t>(row)};
  return noErr;
}

}  // namespace

bool IsEmpty(const VRect& r) { return r.bottom <= r.top || r.right <= r.left; }

VRect MaskBounds(const Image& mask) {
  VRect bounds{mask.height, mask.width, 0, 0};
  const size_t step = mask.PixelBytes();
  for (int32_t y = 0; y < mask.height; ++y) {
    const uint8_t* p = mask.Pixel(0, y);
    for (int32_t x = 0; x < mask.width; ++x, p += step) {
      if (*p == 0) continue;
      bounds.top = std::min(bounds.top, y);
      bounds.bottom = std::max(bounds.bottom, y + 1);
      bounds.left = std::min(bounds.left, x);
      bounds.right = std::max(bounds.right, x + 1);
    }
  }
  if (IsEmpty(bounds)) return {0, 0, 0, 0};
  return bounds;
}

FilterHost::FilterHost(FilterModule module) : module_(module) {
  if (module_.resources != nullptr) {
    if (const PluginResourceList* resources = module_.resources(); resources != nullptr) {
      properties_ = resources->properties;
      terminology_ = resources->terminology;
      glueCatalogue_ = resources->glueCatalogue;
    }
  }
}

FilterHost::~FilterHost() {
  DisposeHostHandle(parameters_);
  DisposeHostHandle(iccProfile_);
  DisposeHostHandle(reinterpret_cast<Handle>(data_));
}

std::string FilterHost::CheckImage(const Image& image, const RunOptions& options) const {
  if (image.channels < 1 || image.channels > 4 || image.width <= 0 || image.height <= 0) {
    return "the image has no pixels or an unsupported number of channels";
  }
  if (image.depth != 8 && image.depth != 16 && image.depth != 32) return "unsupported bit depth";
  if (properties_ != nullptr) {
    const uint32_t bit = image.IsGrey() ? supportsGrayScale : supportsRGBColor;
    if ((properties_->supportedModes & bit) == 0) {
      return std::string("the filter does not work on ") + (image.IsGrey() ? "greyscale" : "RGB") +
             " images";
    }
    const FilterCaseInfo& info = properties_->filterCases[FilterCaseFor(image, options) - 1];
    if (info.inputHandling == filterDataHandlingCantFilter) {
      return "the filter does not work on this kind of layer";
    }
  }
  if (!options.offer32BitCoordinates && (image.width > 32767 || image.height > 32767)) {
    return "the image is too large for 16-bit coordinates";
  }
  if (options.mask != nullptr) {
    const Image& m = *options.mask;
    if (m.depth != 8 || m.channels != 1) return "the mask must be an 8-bit grey image";
    if (m.width != image.width || m.height != image.height) {
      return "the mask is " + std::to_string(m.width) + "x" + std::to_string(m.height) +
             ", the image " + std::to_string(image.width) + "x" + std::to_string(image.height);
    }
  }
  if (options.filterRect) {
    const VRect& r = *options.filterRect;
    if (IsEmpty(r) || r.top < 0 || r.left < 0 || r.bottom > image.height || r.right > image.width) {
      return "the rectangle " + std::to_string(r.top) + "," + std::to_string(r.left) + "," +
             std::to_string(r.bottom) + "," + std::to_string(r.right) + " is not inside the " +
             std::to_string(image.width) + "x" + std::to_string(image.height) + " image";
    }
  }
  return {};
}

OSErr FilterHost::About(HostWindow* window) {
  PlatformData platform{reinterpret_cast<intptr_t>(window)};
  AboutRecord about{};
  about.platformData = window != nullptr ? &platform : nullptr;
  int16_t result = noErr;
  FilterHost* previous = gActive;
  gActive = this;
  module_.main(filterSelectorAbout, &about, &data_, &result);
  gActive = previous;
  return result;
}

void FilterHost::SetIccProfile(const std::vector<uint8_t>& profile) {
  DisposeHostHandle(iccProfile_);
  iccProfile_ = nullptr;
  if (profile.empty() || profile.size() > static_cast<size_t>(INT32_MAX)) return;
  iccProfile_ = NewHostHandle(static_cast<int32_t>(profile.size()));
  if (iccProfile_ != nullptr) HandleBytes(iccProfile_) = profile;
}

void FilterHost::FillRecord(const Image& image, const RunOptions& options, const VRect& rect) {
  const bool editable = image.HasAlpha() && !options.protectTransparency;
  record_ = FilterRecord{};
  record_.abortProc = AbortCallback;
  record_.progressProc = ProgressCallback;
  record_.parameters = parameters_;
  record_.imageSize = {Clamp16(image.height), Clamp16(image.width)};
  record_.planes = static_cast<int16_t>(editable ? image.channels : image.ColourChannels());
  record_.filterRect = ToRect16(rect);
  record_.maxSpace = kMaxSpace;
  record_.bufferSpace = 0;
  record_.isFloating = false;
  record_.haveMask = options.mask != nullptr;
  record_.autoMask = true;
  record_.hostSig = options.hostSignature;
  platform_.hwnd = options.windowHandle != 0 ? options.windowHandle : reinterpret_cast<intptr_t>(options.window);
  record_.platformData = platform_.hwnd != 0 ? &platform_ : nullptr;
  handleProcs_ = HostHandleProcs();
  bufferProcs_ = HostBufferProcs(kMaxSpace);
  record_.handleProcs = &handleProcs_;
  record_.bufferProcs = &bufferProcs_;
  record_.advanceState = AdvanceCallback;
  record_.imageMode = ImageModeFor(image);
  record_.inputRate = kRateOne;
  record_.maskRate = kRateOne;
  record_.floatCoord = {Clamp16(rect.top), Clamp16(rect.left)};
  record_.wholeSize = record_.imageSize;
  record_.displayPixels = DisplayPixelsCallback;
  record_.colorServices = options.hostColourPicker ? ColourServicesCallback : nullptr;
  record_.inputPadding = plugInWantsEdgeReplication;
  record_.outputPadding = plugInWantsEdgeReplication;
  record_.maskPadding = plugInWantsEdgeReplication;
  record_.samplingSupport = options.samplingSupport ? 1 : 0;
  const int16_t colours = static_cast<int16_t>(image.ColourChannels());
  record_.inLayerPlanes = image.HasAlpha() ? colours : 0;
  // A protected transparency can be read (the plane after the colours) but not written.
  record_.inTransparencyMask = image.HasAlpha() ? 1 : 0;
  record_.inNonLayerPlanes = image.HasAlpha() ? 0 : colours;
  record_.outLayerPlanes = record_.inLayerPlanes;
  record_.outTransparencyMask = editable ? 1 : 0;
  record_.filterCase = FilterCaseFor(image, options);
  record_.depth = image.depth;

  PIDescriptorParameters* descriptor = descriptors_.Parameters();
  descriptor->descriptor = options.play ? DescriptorToHandle(*options.play) : nullptr;
  if (options.play) {
    descriptor->playInfo = options.playInfo;
  } else {
    descriptor->playInfo = options.openDialog ? plugInDialogDisplay : plugInDialogDontDisplay;
  }
  descriptor->recordInfo = plugInDialogOptional;
  record_.descriptorParameters = descriptor;
  record_.iCCprofileData = iccProfile_;
  record_.iCCprofileSize = iccProfile_ != nullptr ? static_cast<int32_t>(HandleBytes(iccProfile_).size()) : 0;

  bigDocument_ = BigDocumentStruct{};
  if (options.offer32BitCoordinates) {
    bigDocument_.PluginUsing32BitCoordinates = 1;
    bigDocument_.imageSize32 = {image.height, image.width};
    bigDocument_.filterRect32 = rect;
    bigDocument_.floatCoord32 = {rect.top, rect.left};
    bigDocument_.wholeSize32 = bigDocument_.imageSize32;
    record_.bigDocumentData = &bigDocument_;
  }
}

OSErr FilterHost::Call(int16_t selector) {
  int16_t result = noErr;
  module_.main(selector, &record_, &data_, &result);
  parameters_ = record_.parameters;  // the module may have created it
  return result;
}

VRect FilterHost::RequestedRect(const Rect16& small, const VRect& big) const {
  return record_.bigDocumentData != nullptr ? big : ToVRect(small);
}

bool FilterHost::RequestsPending() const {
  return !IsEmpty(RequestedRect(record_.inRect, bigDocument_.inRect32)) ||
         !IsEmpty(RequestedRect(record_.outRect, bigDocument_.outRect32)) ||
         (record_.haveMask && !IsEmpty(RequestedRect(record_.maskRect, bigDocument_.maskRect32)));
}

OSErr FilterHost::Deliver() {
  const PixelStore& image = *store_;
  const VRect in = RequestedRect(record_.inRect, bigDocument_.inRect32);
  const VRect out = RequestedRect(record_.outRect, bigDocument_.outRect32);
  const VRect mask = RequestedRect(record_.maskRect, bigDocument_.maskRect32);
  record_.inData = record_.outData = record_.maskData = nullptr;
  record_.inRowBytes = record_.outRowBytes = record_.maskRowBytes = 0;
  const int32_t planes = record_.planes;
  const int32_t readable = planes + (record_.outTransparencyMask == 0 ? record_.inTransparencyMask : 0);
  if (!IsEmpty(in) && record_.inHiPlane >= readable) return kBadRequest;
  if (!IsEmpty(out) && record_.outHiPlane >= planes) return kBadRequest;

  // The record is packed as on Windows: its pointers are set by value, never through a
  // reference to the field.
  Delivered delivered;
  OSErr err = FillPlanes(image, in, record_.inputRate, record_.inLoPlane, record_.inHiPlane,
                         record_.inputPadding, inBuffer_, delivered);
  record_.inData = delivered.data;
  record_.inRowBytes = delivered.rowBytes;
  if (err == kStoreFailed) return StoreFailed("rows already written were asked for again");
  if (err != noErr) return err;
  // The output buffer starts as a copy of the image, so whatever the module leaves alone
  // goes back unchanged.
  err = FillPlanes(image, out, kRateOne, record_.outLoPlane, record_.outHiPlane,
                   record_.outputPadding, outBuffer_, delivered);
  record_.outData = delivered.data;
  record_.outRowBytes = delivered.rowBytes;
  if (err == kStoreFailed) return StoreFailed("rows already written were asked for again");
  if (err != noErr) return err;
  if (record_.outData != nullptr) out_ = {out, record_.outLoPlane, record_.outHiPlane, true};
  if (options_->mask != nullptr) {
    err = FillPlanes(ImageStore(*options_->mask), mask, record_.maskRate, 0, 0, record_.maskPadding,
                     maskBuffer_, delivered);
    record_.maskData = delivered.data;
    record_.maskRowBytes = delivered.rowBytes;
  }
  return err;
}

OSErr FilterHost::CommitOutput() {
  if (!out_.active) return noErr;
  out_.active = false;
  PixelStore& store = *store_;
  const Image& image = store.Header();
  const VRect area = Intersect(out_.rect, filterRect_);
  if (IsEmpty(area)) return noErr;
  const size_t sb = image.SampleBytes();
  const size_t copy = static_cast<size_t>(out_.hiPlane - out_.loPlane + 1) * sb;
  const size_t row = static_cast<size_t>(Width(out_.rect)) * copy;
  const size_t offset = static_cast<size_t>(out_.loPlane) * sb;
  const Image* mask = options_->mask;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const uint8_t* from = outBuffer_.data() + static_cast<size_t>(y - out_.rect.top) * row +
                          static_cast<size_t>(area.left - out_.rect.left) * copy;
    uint8_t* line = store.ChangeRow(y);
    if (line == nullptr) return StoreFailed("row " + std::to_string(y) + " can no longer be changed");
    const size_t pixelBytes = image.PixelBytes();
    if (mask == nullptr) {
      uint8_t* to = line + static_cast<size_t>(area.left) * pixelBytes + offset;
      if (copy == pixelBytes) {
        std::memcpy(to, from, copy * static_cast<size_t>(Width(area)));
      } else {
        for (int32_t x = area.left; x < area.right; ++x, from += copy, to += pixelBytes) {
          std::memcpy(to, from, copy);
        }
      }
      continue;
    }
    for (int32_t x = area.left; x < area.right; ++x, from += copy) {
      // Unselected pixels stay exactly as they were.
      if (mask != nullptr && *mask->Pixel(x, y) == 0) continue;
      std::memcpy(line + static_cast<size_t>(x) * pixelBytes + offset, from, copy);
    }
  }
  return StoreFailed(store.Committed(area));
}

OSErr FilterHost::StoreFailed(const std::string& why) {
  if (why.empty()) return noErr;
  if (report_.storeError.empty()) report_.storeError = why;
  return kStoreFailed;
}

OSErr FilterHost::AdvanceState() {
  ++report_.advanceCalls;
  if (const OSErr err = CommitOutput(); err != noErr) return err;
  return Deliver();
}

bool FilterHost::TestAbort() {
  // A store that cannot go on (its file cannot be written) stops the render as the user would.
  if (!report_.storeError.empty()) return true;
  return options_ != nullptr && options_->abort && options_->abort();
}

void FilterHost::Progress(int32_t done, int32_t total) {
  if (options_ != nullptr && options_->progress) options_->progress(done, total);
}

OSErr FilterHost::DisplayPixels(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow,
                                int32_t dstCol, void* platformContext) {
  ++report_.displayPixelsCalls;
  // Without a dialog there is nothing to draw into; the call still counts.
  if (platformContext == nullptr) return noErr;
  return DrawPixelMap(source, srcRect, dstRow, dstCol, platformContext);
}

OSErr FilterHost::ChooseColour(ColorServicesInfo* info) {
  return PickColour(options_ != nullptr ? options_->window : nullptr, info);
}

RunReport FilterHost::Run(Image& image, const RunOptions& options) {
  ImageStore store(image);
  return Run(store, options);
}

RunReport FilterHost::Run(PixelStore& store, const RunOptions& options) {
  report_ = RunReport{};
  const Image& image = store.Header();
  if (std::string why = CheckImage(image, options); !why.empty()) {
    report_.refusal = why;
    return report_;
  }
  const VRect whole{0, 0, image.height, image.width};
  const VRect rect = options.filterRect ? *options.filterRect
                                        : (options.mask ? MaskBounds(*options.mask) : whole);
  store_ = &store;
  options_ = &options;
  filterRect_ = rect;
  out_ = Delivery{};
  FillRecord(image, options, rect);
  PIDescriptorParameters* descriptor = record_.descriptorParameters;
  FilterHost* previous = gActive;
  gActive = this;

  OSErr result = StoreFailed(store.Begin(rect));
  if (result == noErr && options.openDialog) result = Call(filterSelectorParameters);
  if (result == noErr) result = Call(filterSelectorPrepare);
  if (result == noErr) {
    result = Call(filterSelectorStart);
    if (const OSErr err = CommitOutput(); result == noErr) result = err;
  }
  // The module asks for more pixels by leaving a request standing when a step returns.
  while (result == noErr && RequestsPending()) {
    if (TestAbort()) {
      result = userCanceledErr;
      break;
    }
    result = Deliver();
    if (result != noErr) break;
    ++report_.continueCalls;
    result = Call(filterSelectorContinue);
    if (const OSErr err = CommitOutput(); result == noErr) result = err;
  }
  if (result == noErr) {
    const Handle before = descriptor->descriptor;
    const int64_t closedBefore = ClosedWriteDescriptors();
    result = Call(filterSelectorFinish);
    const bool wrote = descriptor->descriptor != before || ClosedWriteDescriptors() != closedBefore;
    if (descriptor->descriptor != nullptr && wrote) {
      report_.recorded = DescriptorFromHandle(descriptor->descriptor);
    }
    report_.recordInfo = descriptor->recordInfo;
  }
  DisposeHostHandle(descriptor->descriptor);
  descriptor->descriptor = nullptr;

  if (const OSErr err = StoreFailed(store.End(result == noErr)); result == noErr) result = err;
  // A store that failed is the reason, whatever the module made of it.
  if (!report_.storeError.empty()) result = kStoreFailed;
  gActive = previous;
  store_ = nullptr;
  options_ = nullptr;
  std::vector<uint8_t>().swap(inBuffer_);
  std::vector<uint8_t>().swap(outBuffer_);
  std::vector<uint8_t>().swap(maskBuffer_);
  report_.result = result;
  return report_;
}

std::string ResultMeaning(OSErr code) {
  switch (code) {
    case userCanceledErr: return "cancelled";
    case memFullErr: return "out of memory";
    case filterBadParameters: return "bad parameters";
    default: return code > 0 ? "the filter refused to run" : "error";
  }
}

}  // namespace vx::app
