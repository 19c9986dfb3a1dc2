#include "fake_filter.h"

#include <cstring>

namespace vx::test {

FakeState gFake;

namespace {

void SetRect(FilterRecord& r, Rect16 FilterRecord::*small, VRect BigDocumentStruct::*big,
             const VRect& v) {
  if (r.bigDocumentData != nullptr) {
    r.bigDocumentData->*big = v;
  } else {
    r.*small = Rect16{static_cast<int16_t>(v.top), static_cast<int16_t>(v.left),
                      static_cast<int16_t>(v.bottom), static_cast<int16_t>(v.right)};
  }
}

size_t Rows(const VRect& v) { return v.bottom > v.top ? static_cast<size_t>(v.bottom - v.top) : 0; }

OSErr Start(FilterRecord& r) {
  gFake.seen = r;
  gFake.hadBig = r.bigDocumentData != nullptr;
  if (gFake.hadBig) gFake.seenBig = *r.bigDocumentData;
  if (r.descriptorParameters != nullptr) gFake.seenPlayInfo = r.descriptorParameters->playInfo;
  for (size_t i = 0; i < gFake.requests.size(); ++i) {
    const FakeRequest& q = gFake.requests[i];
    SetRect(r, &FilterRecord::inRect, &BigDocumentStruct::inRect32, q.in);
    SetRect(r, &FilterRecord::outRect, &BigDocumentStruct::outRect32, q.out);
    SetRect(r, &FilterRecord::maskRect, &BigDocumentStruct::maskRect32, q.mask);
    r.inLoPlane = r.outLoPlane = q.loPlane;
    r.inHiPlane = r.outHiPlane = q.hiPlane < 0 ? static_cast<int16_t>(r.planes - 1) : q.hiPlane;
    r.inputRate = q.inputRate;
    r.maskRate = q.maskRate;
    r.inputPadding = r.outputPadding = r.maskPadding = q.padding;
    Delivered d;
    d.advance = r.advanceState();
    if (d.advance != noErr) return d.advance;
    if (r.inData != nullptr) {
      d.inRowBytes = r.inRowBytes;
      const auto* p = static_cast<const uint8_t*>(r.inData);
      d.in.assign(p, p + Rows(q.in) * static_cast<size_t>(r.inRowBytes));
    }
    if (r.maskData != nullptr) {
      const auto* p = static_cast<const uint8_t*>(r.maskData);
      d.mask.assign(p, p + Rows(q.mask) * static_cast<size_t>(r.maskRowBytes));
    }
    if (r.outData != nullptr) {
      std::memset(r.outData, q.outValue, Rows(q.out) * static_cast<size_t>(r.outRowBytes));
    }
    gFake.delivered.push_back(d);
    if (r.progressProc) r.progressProc(static_cast<int32_t>(i + 1), static_cast<int32_t>(gFake.requests.size()));
    if (gFake.abortAfterFirst && r.abortProc()) return userCanceledErr;
  }
  return noErr;
}

}  // namespace

extern "C" void FakePluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result) {
  gFake.selectors.push_back(selector);
  if (selector == filterSelectorAbout) return;
  auto& r = *static_cast<FilterRecord*>(record);
  switch (selector) {
    case filterSelectorParameters:
    case filterSelectorPrepare:
      if (r.parameters == nullptr) r.parameters = r.handleProcs->newProc(16);
      if (*data == 0) *data = reinterpret_cast<intptr_t>(r.handleProcs->newProc(sizeof(int32_t)));
      if (selector == filterSelectorPrepare) {
        auto* counter = static_cast<int32_t*>(
            r.handleProcs->lockProc(reinterpret_cast<Handle>(*data), true));
        gFake.runCounter = ++*counter;
        r.handleProcs->unlockProc(reinterpret_cast<Handle>(*data));
      }
      break;
    case filterSelectorStart:
      *result = Start(r);
      break;
    case filterSelectorFinish:
      for (int32_t value : gFake.finishWrites) {
        PIDescriptorParameters* d = r.descriptorParameters;
        if (d->descriptor != nullptr) r.handleProcs->disposeProc(d->descriptor);
        d->descriptor = nullptr;
        PIWriteDescriptor writer = d->writeDescriptorProcs->openWriteDescriptorProc();
        d->writeDescriptorProcs->putIntegerProc(writer, FourCCOf("VALU"), value);
        d->writeDescriptorProcs->closeWriteDescriptorProc(writer, &d->descriptor);
      }
      break;
    case filterSelectorContinue: {
      const VRect none{0, 0, 0, 0};
      SetRect(r, &FilterRecord::inRect, &BigDocumentStruct::inRect32, none);
      SetRect(r, &FilterRecord::outRect, &BigDocumentStruct::outRect32, none);
      SetRect(r, &FilterRecord::maskRect, &BigDocumentStruct::maskRect32, none);
      break;
    }
    default:
      break;
  }
}

extern "C" const PluginResourceList* FakePluginResources() {
  static PropertyList properties{};
  static PluginResourceList list{};
  properties.kind = FourCCOf("8BFM");
  properties.name = "Fake...";
  properties.category = "Tests";
  properties.supportedModes = gFake.supportedModes;
  for (FilterCaseInfo& c : properties.filterCases) {
    c = {filterDataHandlingStraightData, filterDataHandlingStraightData, filterCaseFlagDontCopySource};
  }
  list.properties = &properties;
  list.terminology = nullptr;
  return &list;
}

}  // namespace vx::test
