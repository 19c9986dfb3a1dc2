#include "tests/module/test_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/plugin_state.h"
#include "tests/test_system.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace vx::testing {

namespace {

// Tests keep their state files in a fresh folder of their own, never in the user's.
const bool privateStateFolder = [] {
  const std::string folder = MakeTempFolder("vx-host-test");
  SetEnv("VELLASTRIX_STATE_DIR", folder);
  return !folder.empty();
}();

TestHost* current = nullptr;

struct HandleBlock {
  std::vector<uint8_t> bytes;
  int32_t locks = 0;
};

Handle NewHandle(int32_t size) {
  if (current->failNewHandle) return nullptr;
  auto* block = new HandleBlock;
  block->bytes.assign(static_cast<size_t>(size), 0);
  return reinterpret_cast<Handle>(block);
}
void DisposeHandle(Handle h) { delete reinterpret_cast<HandleBlock*>(h); }
int32_t HandleSize(Handle h) {
  return static_cast<int32_t>(reinterpret_cast<HandleBlock*>(h)->bytes.size());
}
OSErr SetHandleSize(Handle h, int32_t size) {
  reinterpret_cast<HandleBlock*>(h)->bytes.resize(static_cast<size_t>(size));
  return noErr;
}
void* LockHandle(Handle h, Boolean) {
  auto* block = reinterpret_cast<HandleBlock*>(h);
  if (block->locks == 0) current->lockedHandles += 1;
  block->locks += 1;
  return block->bytes.data();
}
void UnlockHandle(Handle h) {
  auto* block = reinterpret_cast<HandleBlock*>(h);
  if (block->locks > 0 && --block->locks == 0) current->lockedHandles -= 1;
}

OSErr AllocateBuffer(int32_t size, BufferID* id) {
  if (current->failBufferAllocation) return memFullErr;
  *id = reinterpret_cast<BufferID>(std::calloc(static_cast<size_t>(size), 1));
  return *id != nullptr ? noErr : memFullErr;
}
void* LockBuffer(BufferID id, Boolean) { return id; }
void UnlockBuffer(BufferID) {}
void FreeBuffer(BufferID id) { std::free(id); }
int32_t BufferSpace() { return 1 << 30; }

void RecoverSpace(int32_t) {}

HandleProcs handleProcs{kCurrentHandleProcsVersion, kCurrentHandleProcsCount, NewHandle, DisposeHandle,
                        HandleSize, SetHandleSize, LockHandle, UnlockHandle, RecoverSpace,
                        DisposeHandle};
BufferProcs bufferProcs{kCurrentBufferProcsVersion, kCurrentBufferProcsCount, AllocateBuffer, LockBuffer, UnlockBuffer, FreeBuffer, BufferSpace};

// Descriptor suites that hold no descriptor: nothing waits to be played, nothing is recorded.
// They are complete so that the filter finds them usable and follows the host's play request.
template <typename... A>
OSErr Quiet(A...) {
  return noErr;
}
PIReadDescriptor OpenNoReader(PIDescriptorHandle, const DescriptorKeyID*) { return nullptr; }
Boolean NoKey(PIReadDescriptor, DescriptorKeyID*, DescType*, int32_t*) { return false; }
PIWriteDescriptor OpenNoWriter() { return nullptr; }

ReadDescriptorProcs readProcs{
    0, 18, OpenNoReader, Quiet<PIReadDescriptor>, NoKey, Quiet<PIReadDescriptor, int32_t*>,
    Quiet<PIReadDescriptor, double*>, Quiet<PIReadDescriptor, DescUnitID*, double*>,
    Quiet<PIReadDescriptor, Boolean*>, Quiet<PIReadDescriptor, Handle*>,
    Quiet<PIReadDescriptor, Handle*>, Quiet<PIReadDescriptor, DescEnum*>,
    Quiet<PIReadDescriptor, DescType*>, Quiet<PIReadDescriptor, PIDescSimpleReference*>,
    Quiet<PIReadDescriptor, DescType*, PIDescriptorHandle*>, Quiet<PIReadDescriptor, uint32_t*>,
    Quiet<PIReadDescriptor, Str255*>, Quiet<PIReadDescriptor, int32_t, int32_t, int32_t*>,
    Quiet<PIReadDescriptor, const double*, const double*, double*>,
    Quiet<PIReadDescriptor, const double*, const double*, DescUnitID*, double*>};
WriteDescriptorProcs writeProcs{
    0, 16, OpenNoWriter, Quiet<PIWriteDescriptor, PIDescriptorHandle*>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, int32_t>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, const double*>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, DescUnitID, const double*>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, Boolean>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, Handle>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, Handle>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, DescType, DescEnum>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, DescType>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, const PIDescSimpleReference*>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, DescType, PIDescriptorHandle>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, uint32_t>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, const unsigned char*>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, DescType>,
    Quiet<PIWriteDescriptor, DescriptorKeyID, DescType, PIDescriptorHandle>};

// Descriptor suites that keep what they are given; a descriptor handle holds its items.
using Item = TestHost::DescriptorItem;

std::vector<Item> ItemsOf(Handle h) {
  const auto& bytes = reinterpret_cast<HandleBlock*>(h)->bytes;
  std::vector<Item> items(bytes.size() / sizeof(Item));
  if (!items.empty()) std::memcpy(items.data(), bytes.data(), items.size() * sizeof(Item));
  return items;
}

Handle HandleOf(const std::vector<Item>& items) {
  Handle h = NewHandle(static_cast<int32_t>(items.size() * sizeof(Item)));
  if (h != nullptr && !items.empty()) {
    std::memcpy(reinterpret_cast<HandleBlock*>(h)->bytes.data(), items.data(), items.size() * sizeof(Item));
  }
  return h;
}

}  // namespace
}  // namespace vx::testing

struct HostReadDescriptorRecord {
  std::vector<vx::testing::TestHost::DescriptorItem> items;
  size_t next = 0;  // the item after the current one
};
struct HostWriteDescriptorRecord {
  std::vector<vx::testing::TestHost::DescriptorItem> items;
};

namespace vx::testing {
namespace {

PIReadDescriptor OpenReader(PIDescriptorHandle descriptor, const DescriptorKeyID*) {
  return descriptor != nullptr ? new HostReadDescriptorRecord{ItemsOf(descriptor), 0} : nullptr;
}
OSErr CloseReader(PIReadDescriptor reader) {
  delete reader;
  return noErr;
}
Boolean NextKey(PIReadDescriptor reader, DescriptorKeyID* key, DescType* type, int32_t* flags) {
  if (reader->next >= reader->items.size()) return false;
  const Item& item = reader->items[reader->next++];
  *key = item.key;
  *type = item.type;
  *flags = 0;
  return true;
}
OSErr ReadInteger(PIReadDescriptor reader, int32_t* value) {
  *value = reader->items[reader->next - 1].value;
  return noErr;
}
OSErr ReadEnumerated(PIReadDescriptor reader, DescEnum* value) {
  *value = static_cast<DescEnum>(reader->items[reader->next - 1].value);
  return noErr;
}
PIWriteDescriptor OpenWriter() { return new HostWriteDescriptorRecord; }
OSErr CloseWriter(PIWriteDescriptor writer, PIDescriptorHandle* descriptor) {
  *descriptor = HandleOf(writer->items);
  delete writer;
  return noErr;
}
OSErr WriteInteger(PIWriteDescriptor writer, DescriptorKeyID key, int32_t value) {
  writer->items.push_back({key, typeInteger, value});
  return noErr;
}
OSErr WriteEnumerated(PIWriteDescriptor writer, DescriptorKeyID key, DescType type, DescEnum value) {
  writer->items.push_back({key, type, static_cast<int32_t>(value)});
  return noErr;
}

ReadDescriptorProcs KeepingReadProcs() {
  ReadDescriptorProcs procs = readProcs;
  procs.openReadDescriptorProc = OpenReader;
  procs.closeReadDescriptorProc = CloseReader;
  procs.getKeyProc = NextKey;
  procs.getIntegerProc = ReadInteger;
  procs.getEnumeratedProc = ReadEnumerated;
  return procs;
}
WriteDescriptorProcs KeepingWriteProcs() {
  WriteDescriptorProcs procs = writeProcs;
  procs.openWriteDescriptorProc = OpenWriter;
  procs.closeWriteDescriptorProc = CloseWriter;
  procs.putIntegerProc = WriteInteger;
  procs.putEnumeratedProc = WriteEnumerated;
  return procs;
}
ReadDescriptorProcs keepingReadProcs = KeepingReadProcs();
WriteDescriptorProcs keepingWriteProcs = KeepingWriteProcs();

OSErr DisplayPixels(const PSPixelMap*, const VRect*, int32_t, int32_t, void*) { return noErr; }

}  // namespace

OSErr AdvanceStateThunk() { return current->Deliver(); }
Boolean AbortThunk() {
  current->abortCalls += 1;
  return current->abortAfterCompletions >= 0 &&
         current->abortCalls > current->abortAfterCompletions;
}
void ProgressThunk(int32_t done, int32_t total) { current->progress.emplace_back(done, total); }

TestImage TestImage::Filled(int32_t w, int32_t h, int32_t planes, int32_t depth, double value) {
  TestImage image;
  image.width = w;
  image.height = h;
  image.planes = planes;
  image.depth = depth;
  image.bytes.assign(static_cast<size_t>(image.RowBytes()) * h, 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t p = 0; p < planes; ++p) image.SetSample(x, y, p, value);
    }
  }
  return image;
}

double TestImage::Sample(int32_t x, int32_t y, int32_t plane) const {
  const uint8_t* at = bytes.data() + static_cast<size_t>(y) * RowBytes() +
                      (static_cast<size_t>(x) * planes + plane) * SampleBytes();
  if (depth == 8) return *at;
  if (depth == 16) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
  }
  float f;
  std::memcpy(&f, at, 4);
  return f;
}

void TestImage::SetSample(int32_t x, int32_t y, int32_t plane, double value) {
  uint8_t* at = bytes.data() + static_cast<size_t>(y) * RowBytes() +
                (static_cast<size_t>(x) * planes + plane) * SampleBytes();
  if (depth == 8) {
    *at = static_cast<uint8_t>(value);
  } else if (depth == 16) {
    const auto v = static_cast<uint16_t>(value);
    std::memcpy(at, &v, 2);
  } else {
    const auto f = static_cast<float>(value);
    std::memcpy(at, &f, 4);
  }
}

TestHost::TestHost() : entry(PluginMain) {
  current = this;
  record.handleProcs = &handleProcs;
  record.bufferProcs = &bufferProcs;
  record.advanceState = AdvanceStateThunk;
  record.abortProc = AbortThunk;
  record.progressProc = ProgressThunk;
  record.displayPixels = DisplayPixels;
  record.maxSpace = 1 << 30;
  record.hostSig = FourCCOf("VXTS");
  record.samplingSupport = 1;
  descriptors.playInfo = plugInDialogDontDisplay;
  descriptors.readDescriptorProcs = &readProcs;
  descriptors.writeDescriptorProcs = &writeProcs;
  record.descriptorParameters = &descriptors;
}

TestHost::~TestHost() {
  // A host frees the handles it kept for the module when it ends.
  if (record.parameters != nullptr) DisposeHandle(record.parameters);
  if (dataSlot != 0) DisposeHandle(reinterpret_cast<Handle>(dataSlot));
  if (descriptors.descriptor != nullptr) DisposeHandle(descriptors.descriptor);
  current = nullptr;
}

void TestHost::KeepDescriptors() {
  descriptors.readDescriptorProcs = &keepingReadProcs;
  descriptors.writeDescriptorProcs = &keepingWriteProcs;
}

void TestHost::Play(const std::vector<DescriptorItem>& items, int16_t playInfo) {
  if (descriptors.descriptor != nullptr) DisposeHandle(descriptors.descriptor);
  descriptors.descriptor = HandleOf(items);
  descriptors.playInfo = playInfo;
}

std::vector<TestHost::DescriptorItem> TestHost::Recorded() const {
  return descriptors.descriptor != nullptr ? ItemsOf(descriptors.descriptor) : std::vector<DescriptorItem>{};
}

int16_t TestHost::About() {
  current = this;
  AboutRecord about{};
  int16_t result = kUntouchedResult;
  entry(filterSelectorAbout, &about, &dataSlot, &result);
  return result;
}

void TestHost::SetImage(const TestImage& img, bool editableTransparency) {
  image = img;
  const int32_t colourPlanes = editableTransparency ? img.planes - 1 : img.planes;
  const bool grey = colourPlanes < 3;
  record.planes = static_cast<int16_t>(img.planes);
  record.depth = img.depth;
  record.imageMode = static_cast<int16_t>(
      img.depth == 8    ? (grey ? plugInModeGrayScale : plugInModeRGBColor)
      : img.depth == 16 ? (grey ? plugInModeGray16 : plugInModeRGB48)
                        : (grey ? plugInModeGray32 : plugInModeRGB96));
  record.inLayerPlanes = static_cast<int16_t>(colourPlanes);
  record.filterCase = editableTransparency ? filterCaseEditableTransparencyNoSelection
                                           : filterCaseFlatImageNoSelection;
  record.imageSize = {static_cast<int16_t>(img.height), static_cast<int16_t>(img.width)};
  big.imageSize32 = {img.height, img.width};
  SetFilterRect(0, 0, img.height, img.width);
}

void TestHost::SetMask(std::vector<uint8_t> m) {
  mask = std::move(m);
  record.haveMask = true;
  record.maskData = mask.data();  // non-null before Prepare, as a host with a selection does
  if (record.filterCase == filterCaseFlatImageNoSelection) {
    record.filterCase = filterCaseFlatImageWithSelection;
  } else if (record.filterCase == filterCaseEditableTransparencyNoSelection) {
    record.filterCase = filterCaseEditableTransparencyWithSelection;
  }
}

void TestHost::SetFilterRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  record.filterRect = {static_cast<int16_t>(top), static_cast<int16_t>(left),
                       static_cast<int16_t>(bottom), static_cast<int16_t>(right)};
  big.filterRect32 = {top, left, bottom, right};
  record.floatCoord = {static_cast<int16_t>(top), static_cast<int16_t>(left)};
  big.floatCoord32 = {top, left};
}

int16_t TestHost::Call(int16_t selector) {
  current = this;
  big.PluginUsing32BitCoordinates = offer32BitCoordinates ? 1 : 0;
  record.bigDocumentData = &big;
  int16_t result = 0;
  entry(selector, &record, &dataSlot, &result);
  CopyOutBack();  // the last delivered output goes into the image too
  return result;
}

int16_t TestHost::Run() {
  for (int16_t selector : {filterSelectorPrepare, filterSelectorStart, filterSelectorContinue,
                           filterSelectorFinish}) {
    if (const int16_t r = Call(selector); r != noErr) return r;
  }
  return noErr;
}

void TestHost::CopyOutBack() {
  if (!haveOut_) return;
  const VRect r = lastOut32_;
  const size_t pixel = static_cast<size_t>(image.planes) * image.SampleBytes();
  const int32_t left = std::max(r.left, 0), right = std::min(r.right, image.width);
  if (left >= right) return;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, image.height); ++y) {
    const size_t from = (static_cast<size_t>(y - r.top) * (r.right - r.left) + (left - r.left)) * pixel;
    const size_t to = static_cast<size_t>(y) * image.RowBytes() + left * pixel;
    std::memcpy(image.bytes.data() + to, outBuffer_.data() + from, (right - left) * pixel);
  }
  haveOut_ = false;
}

// Copies the previous output tile back into the image, then delivers the requested rectangles
// with their edges replicated.
OSErr TestHost::Deliver() {
  advanceCalls += 1;
  CopyOutBack();
  const bool use32 = offer32BitCoordinates;
  auto get = [&](const Rect16& small, const VRect& large) {
    return use32 ? large : VRect{small.top, small.left, small.bottom, small.right};
  };
  const VRect in = get(record.inRect, big.inRect32);
  const VRect out = get(record.outRect, big.outRect32);
  const int32_t sb = image.SampleBytes();
  const int32_t lo = record.inLoPlane, hi = record.inHiPlane;
  const int32_t planesIn = hi - lo + 1;
  auto fill = [&](const VRect& r, int32_t first, int32_t count, std::vector<uint8_t>& buffer) {
    const int32_t w = std::max(r.right - r.left, 0), h = std::max(r.bottom - r.top, 0);
    buffer.assign(static_cast<size_t>(w) * h * count * sb, 0);
    const size_t pixel = static_cast<size_t>(count) * sb;
    const bool inside = first == 0 && count == image.planes && r.left >= 0 && r.right <= image.width;
    for (int32_t y = 0; y < h; ++y) {
      const int32_t iy = std::clamp(r.top + y, 0, image.height - 1);
      const uint8_t* row = image.bytes.data() + static_cast<size_t>(iy) * image.RowBytes();
      uint8_t* to = buffer.data() + static_cast<size_t>(y) * w * pixel;
      if (inside) {
        std::memcpy(to, row + static_cast<size_t>(r.left) * pixel, w * pixel);
        continue;
      }
      for (int32_t x = 0; x < w; ++x) {
        const int32_t ix = std::clamp(r.left + x, 0, image.width - 1);
        std::memcpy(to + x * pixel, row + (static_cast<size_t>(ix) * image.planes + first) * sb, pixel);
      }
    }
    return w * count * sb;
  };
  record.inRowBytes = fill(in, lo, planesIn, inBuffer_);
  record.inData = inBuffer_.empty() ? nullptr : inBuffer_.data();
  record.outRowBytes = fill(out, 0, image.planes, outBuffer_);
  record.outData = outBuffer_.empty() ? nullptr : outBuffer_.data();
  lastOut32_ = out;
  haveOut_ = !outBuffer_.empty();
  if (record.haveMask) {
    const VRect m = get(record.maskRect, big.maskRect32);
    const int32_t w = std::max(m.right - m.left, 0), h = std::max(m.bottom - m.top, 0);
    maskBuffer_.assign(static_cast<size_t>(w) * h, 0);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const int32_t iy = std::clamp(m.top + y, 0, image.height - 1);
        const int32_t ix = std::clamp(m.left + x, 0, image.width - 1);
        maskBuffer_[static_cast<size_t>(y) * w + x] = mask[static_cast<size_t>(iy) * image.width + ix];
      }
    }
    record.maskData = maskBuffer_.empty() ? nullptr : maskBuffer_.data();
    record.maskRowBytes = w;
  }
  return noErr;
}

ModuleRun::ModuleRun(TestHost& host) : host_(host) {
  prepared = host.Call(filterSelectorPrepare);
  if (prepared != noErr) return;
  gRecord = &host.record;
  gResult = &result;
  gSettings = static_cast<Settings*>(host.record.handleProcs->lockProc(host.record.parameters, 1));
  gState = static_cast<PluginState*>(host.record.handleProcs->lockProc(reinterpret_cast<Handle>(host.dataSlot), 1));
  gState->workspace = new Workspace;
}

ModuleRun::~ModuleRun() {
  if (prepared != noErr) return;
  delete gState->workspace;
  gState->workspace = nullptr;
  host_.record.handleProcs->unlockProc(host_.record.parameters);
  host_.record.handleProcs->unlockProc(reinterpret_cast<Handle>(host_.dataSlot));
  gRecord = nullptr;
  gResult = nullptr;
  gSettings = nullptr;
  gState = nullptr;
}

}  // namespace vx::testing
