#include "params/descriptor.h"

namespace vx {

namespace {

// The keys the filter reads, in order, closed by a zero key.
constexpr DescriptorKeyID kKeyList[] = {
    VX_FOURCC('0', '0', '0', '1'), VX_FOURCC('0', '0', '0', '2'), VX_FOURCC('0', '0', '0', '3'),
    VX_FOURCC('0', '0', '0', '4'), VX_FOURCC('0', '0', '0', '5'), VX_FOURCC('0', '0', '0', '6'),
    VX_FOURCC('0', '0', '0', '7'), VX_FOURCC('0', '0', '0', '8'), VX_FOURCC('0', '0', '0', '9'),
    VX_FOURCC('0', '0', '1', '0'), VX_FOURCC('0', '0', '1', '1'), VX_FOURCC('0', '0', '1', '2'),
    VX_FOURCC('0', '0', '1', '3'), VX_FOURCC('0', '0', '1', '4'), VX_FOURCC('0', '0', '1', '5'),
    VX_FOURCC('G', 'L', 'U', 'E'), VX_FOURCC('0', '0', '1', '7'), VX_FOURCC('0', '0', '1', '8'),
    VX_FOURCC('0', '0', '1', '9'), VX_FOURCC('0', '0', '2', '0'), VX_FOURCC('0', '0', '2', '1'),
    VX_FOURCC('0', '0', '2', '2'), VX_FOURCC('0', '0', '2', '3'), VX_FOURCC('0', '0', '2', '4'),
    VX_FOURCC('0', '0', '2', '5'), VX_FOURCC('0', '0', '2', '6'), 0};

}  // namespace

bool DescriptorsUsable(const FilterRecord& record) {
  const PIDescriptorParameters* p = record.descriptorParameters;
  if (p == nullptr || p->descriptorParametersVersion != 0) return false;
  const ReadDescriptorProcs* r = p->readDescriptorProcs;
  const WriteDescriptorProcs* w = p->writeDescriptorProcs;
  if (r == nullptr || w == nullptr) return false;
  if (r->readDescriptorProcsVersion != kCurrentReadDescriptorProcsVersion ||
      r->numReadDescriptorProcs < kCurrentReadDescriptorProcsCount) {
    return false;
  }
  if (w->writeDescriptorProcsVersion != kCurrentWriteDescriptorProcsVersion ||
      w->numWriteDescriptorProcs < kCurrentWriteDescriptorProcsCount) {
    return false;
  }
  const bool readAll = r->openReadDescriptorProc && r->closeReadDescriptorProc && r->getKeyProc &&
                       r->getIntegerProc && r->getFloatProc && r->getUnitFloatProc &&
                       r->getBooleanProc && r->getTextProc && r->getAliasProc &&
                       r->getEnumeratedProc && r->getClassProc && r->getSimpleReferenceProc &&
                       r->getObjectProc && r->getCountProc && r->getStringProc &&
                       r->getPinnedIntegerProc && r->getPinnedFloatProc &&
                       r->getPinnedUnitFloatProc;
  const bool writeAll = w->openWriteDescriptorProc && w->closeWriteDescriptorProc &&
                        w->putIntegerProc && w->putFloatProc && w->putUnitFloatProc &&
                        w->putBooleanProc && w->putTextProc && w->putAliasProc &&
                        w->putEnumeratedProc && w->putClassProc && w->putSimpleReferenceProc &&
                        w->putObjectProc && w->putCountProc && w->putStringProc &&
                        w->putScopedClassProc && w->putScopedObjectProc;
  return readAll && writeAll;
}

bool HostExcludedFromDescriptors(const FilterRecord& record) {
  return record.hostSig == VX_FOURCC('P', 'S', 'P', '8') ||
         record.hostSig == VX_FOURCC('P', 'S', 'P', '9');
}

bool DescriptorWaiting(const FilterRecord& record) {
  if (HostExcludedFromDescriptors(record) || !DescriptorsUsable(record)) return false;
  const PIDescriptorParameters* p = record.descriptorParameters;
  PIReadDescriptor reader = p->readDescriptorProcs->openReadDescriptorProc(p->descriptor, kKeyList);
  if (reader == nullptr) return false;
  p->readDescriptorProcs->closeReadDescriptorProc(reader);
  return true;
}

void ReadDescriptor(FilterRecord& record, Settings& settings, bool& showDialog) {
  if (HostExcludedFromDescriptors(record) || !DescriptorsUsable(record)) return;
  PIDescriptorParameters* p = record.descriptorParameters;
  PIReadDescriptor reader = p->readDescriptorProcs->openReadDescriptorProc(p->descriptor, kKeyList);
  if (reader != nullptr) {
    SetFactoryDefaults(settings);
    // Reading the keys themselves comes with the scripting work; the frame passes over them.
    DescriptorKeyID key = 0;
    DescType type = 0;
    int32_t flags = 0;
    while (p->readDescriptorProcs->getKeyProc(reader, &key, &type, &flags)) {
    }
    p->readDescriptorProcs->closeReadDescriptorProc(reader);
    if (record.handleProcs != nullptr && record.handleProcs->disposeProc != nullptr) {
      record.handleProcs->disposeProc(p->descriptor);
    }
    p->descriptor = nullptr;
  }
  showDialog = p->playInfo == plugInDialogDisplay;
}

void WriteDescriptor(FilterRecord& record, const Settings& settings) {
  (void)settings;
  if (!DescriptorsUsable(record)) return;
}

}  // namespace vx
