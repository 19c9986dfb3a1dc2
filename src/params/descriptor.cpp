/*
 * Moves the settings between the filter and the host's scripting descriptors. ReadDescriptor
 * starts from the factory defaults and lays the descriptor's values over them, key by key;
 * WriteDescriptor puts every parameter into a new descriptor. Both first ask DescriptorsUsable
 * whether the host's callbacks can be called. DescriptorWaiting only looks, so it has to be asked
 * before ReadDescriptor, which uses the descriptor up.
 */
#include "params/descriptor.h"

#include <iterator>

#include "core/parameters.h"
#include "glue/catalogue.h"

namespace vx {

namespace {

// The key list handed to the host when a descriptor is opened: every key, then 0.
struct KeyList {
  // The extra element stays 0 and ends the list. Parameters() must not yield more than
  // kParameterCount entries, or the constructor would write past the array.
  DescriptorKeyID keys[kParameterCount + 1] = {};
  KeyList() {
    size_t i = 0;
    for (const Parameter& p : Parameters()) keys[i++] = p.key;
  }
};

// An integer or channel that the host fails to deliver leaves the setting as it was, which is the
// factory default when called from ReadDescriptor. The entry's kind decides which of its member
// pointers is followed, so the two must agree.
void ReadValue(const ReadDescriptorProcs& procs, PIReadDescriptor reader, const Parameter& entry,
               Settings& settings) {
  switch (entry.kind) {
    case ParameterKind::kInteger: {
      int32_t value = 0;
      if (procs.getIntegerProc(reader, &value) == noErr) settings.*entry.value = value;
      break;
    }
    case ParameterKind::kChannel: {
      int32_t value = 0;
      if (procs.getIntegerProc(reader, &value) == noErr) {
        settings.*entry.colour.*entry.channel = ChannelFromDescriptor(value);
      }
      break;
    }
    case ParameterKind::kGlue: {
      // Any code but "GL01".."GL69" leaves glue mode 0.
      DescEnum code = 0;
      procs.getEnumeratedProc(reader, &code);
      settings.*entry.value = GlueIdFromCode(kGlueType, code).id;
      break;
    }
  }
}

void WriteValue(const WriteDescriptorProcs& procs, PIWriteDescriptor writer, const Parameter& entry,
                const Settings& settings) {
  switch (entry.kind) {
    case ParameterKind::kInteger:
      procs.putIntegerProc(writer, entry.key, settings.*entry.value);
      break;
    case ParameterKind::kChannel:
      procs.putIntegerProc(writer, entry.key, ChannelToDescriptor(settings.*entry.colour.*entry.channel));
      break;
    case ParameterKind::kGlue:
      procs.putEnumeratedProc(writer, entry.key, kGlueType, GlueCodeFromId(settings.*entry.value));
      break;
  }
}

}  // namespace

// Puts an 8-bit value into the high byte: 200 becomes 51200, and ChannelToDescriptor gives 200
// back. Input outside 0..255 wraps, so 256 gives 0 and -1 gives 65280. The multiplication is
// unsigned because a large value would overflow a signed one.
uint16_t ChannelFromDescriptor(int32_t value) {
  return static_cast<uint16_t>((static_cast<uint32_t>(value) * 256u) & 0xFFFFu);
}

// The low byte is lost: 51455 is written as 200 and read back as 51200.
int32_t ChannelToDescriptor(uint16_t word) { return word >> 8; }

const DescriptorKeyID* DescriptorKeyList() {
  static const KeyList list;
  return list.keys;
}

// The versions must match exactly, but the counts may be larger than expected. Each callback is
// tested once here, so the readers and writers above call them without further checks.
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
  return record.hostSig == FourCCOf("PSP8") ||
         record.hostSig == FourCCOf("PSP9");
}

// Opens a reader and closes it again without taking a key, which leaves the descriptor in the
// record for ReadDescriptor.
bool DescriptorWaiting(const FilterRecord& record) {
  if (HostExcludedFromDescriptors(record) || !DescriptorsUsable(record)) return false;
  const PIDescriptorParameters* p = record.descriptorParameters;
  PIReadDescriptor reader = p->readDescriptorProcs->openReadDescriptorProc(p->descriptor, DescriptorKeyList());
  if (reader == nullptr) return false;
  p->readDescriptorProcs->closeReadDescriptorProc(reader);
  return true;
}

void ReadDescriptor(FilterRecord& record, Settings& settings, bool& showDialog) {
  if (HostExcludedFromDescriptors(record) || !DescriptorsUsable(record)) return;
  PIDescriptorParameters* p = record.descriptorParameters;
  const ReadDescriptorProcs& procs = *p->readDescriptorProcs;
  PIReadDescriptor reader = procs.openReadDescriptorProc(p->descriptor, DescriptorKeyList());
  if (reader != nullptr) {
    SetFactoryDefaults(settings);
    DescriptorKeyID key = 0;
    DescType type = 0;
    int32_t flags = 0;
    // Keys without a table entry are passed over, and parameters the descriptor does not mention
    // keep the defaults set above.
    while (procs.getKeyProc(reader, &key, &type, &flags)) {
      if (const Parameter* entry = FindParameter(key)) ReadValue(procs, reader, *entry, settings);
    }
    procs.closeReadDescriptorProc(reader);
    if (record.handleProcs != nullptr && record.handleProcs->disposeProc != nullptr) {
      record.handleProcs->disposeProc(p->descriptor);
    }
    // The handle is spent; clearing it keeps WriteDescriptor from disposing of it a second time.
    p->descriptor = nullptr;
  }
  // Applies with or without a descriptor, so a usable host's playInfo overrides the value the
  // caller passed in. The early return above leaves that value alone.
  showDialog = p->playInfo == plugInDialogDisplay;
}

void WriteDescriptor(FilterRecord& record, const Settings& settings) {
  if (!DescriptorsUsable(record)) return;
  PIDescriptorParameters* p = record.descriptorParameters;
  const WriteDescriptorProcs& procs = *p->writeDescriptorProcs;
  PIWriteDescriptor writer = procs.openWriteDescriptorProc();
  if (writer == nullptr) return;
  for (const Parameter& entry : Parameters()) WriteValue(procs, writer, entry, settings);
  // The old descriptor goes only once a writer is open, so a failed open leaves it in place.
  if (p->descriptor != nullptr && record.handleProcs != nullptr &&
      record.handleProcs->disposeProc != nullptr) {
    record.handleProcs->disposeProc(p->descriptor);
  }
  p->descriptor = nullptr;
  // Starts as null, so the record holds no stale handle if closing the writer yields none.
  PIDescriptorHandle written = nullptr;
  procs.closeWriteDescriptorProc(writer, &written);
  p->descriptor = written;
  // Lets the host play the recorded step back without showing the dialog.
  p->recordInfo = plugInDialogOptional;
}

}  // namespace vx
