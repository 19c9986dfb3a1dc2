#include "params/descriptor.h"

#include <iterator>

#include "glue/catalogue.h"

namespace vx {

namespace {

// How a key's value meets the Settings record.
enum class Binding { kInteger, kChannel, kGlue };

struct KeyEntry {
  DescriptorKeyID key;
  Binding binding;
  int32_t Settings::*value;    // kInteger and kGlue
  Colour Settings::*colour;    // kChannel
  uint16_t Colour::*channel;   // kChannel
};

constexpr KeyEntry Integer(DescriptorKeyID key, int32_t Settings::*value) {
  return {key, Binding::kInteger, value, nullptr, nullptr};
}
constexpr KeyEntry Channel(DescriptorKeyID key, Colour Settings::*colour, uint16_t Colour::*channel) {
  return {key, Binding::kChannel, nullptr, colour, channel};
}

// The keys in the order of the terminology, which is also the order they are written in.
constexpr KeyEntry kKeys[] = {
    Channel(VX_FOURCC('0', '0', '0', '1'), &Settings::colourA1, &Colour::red),
    Channel(VX_FOURCC('0', '0', '0', '2'), &Settings::colourA1, &Colour::green),
    Channel(VX_FOURCC('0', '0', '0', '3'), &Settings::colourA1, &Colour::blue),
    Channel(VX_FOURCC('0', '0', '0', '4'), &Settings::colourA2, &Colour::red),
    Channel(VX_FOURCC('0', '0', '0', '5'), &Settings::colourA2, &Colour::green),
    Channel(VX_FOURCC('0', '0', '0', '6'), &Settings::colourA2, &Colour::blue),
    Integer(VX_FOURCC('0', '0', '0', '7'), &Settings::a),
    Integer(VX_FOURCC('0', '0', '0', '8'), &Settings::density),
    Integer(VX_FOURCC('0', '0', '0', '9'), &Settings::brightness),
    Integer(VX_FOURCC('0', '0', '1', '0'), &Settings::nebulaScale),
    Integer(VX_FOURCC('0', '0', '1', '1'), &Settings::texture),
    Integer(VX_FOURCC('0', '0', '1', '2'), &Settings::contrast),
    Integer(VX_FOURCC('0', '0', '1', '3'), &Settings::starScale),
    Integer(VX_FOURCC('0', '0', '1', '4'), &Settings::fibrousness),
    Integer(VX_FOURCC('0', '0', '1', '5'), &Settings::depth),
    {kGlueKey, Binding::kGlue, &Settings::glueMode, nullptr, nullptr},
    Integer(VX_FOURCC('0', '0', '1', '7'), &Settings::opacity),
    Integer(VX_FOURCC('0', '0', '1', '8'), &Settings::color),
    Integer(VX_FOURCC('0', '0', '1', '9'), &Settings::randomSeed),
    Integer(VX_FOURCC('0', '0', '2', '0'), &Settings::b),
    Channel(VX_FOURCC('0', '0', '2', '1'), &Settings::colourB2, &Colour::red),
    Channel(VX_FOURCC('0', '0', '2', '2'), &Settings::colourB2, &Colour::green),
    Channel(VX_FOURCC('0', '0', '2', '3'), &Settings::colourB2, &Colour::blue),
    Channel(VX_FOURCC('0', '0', '2', '4'), &Settings::colourB1, &Colour::red),
    Channel(VX_FOURCC('0', '0', '2', '5'), &Settings::colourB1, &Colour::green),
    Channel(VX_FOURCC('0', '0', '2', '6'), &Settings::colourB1, &Colour::blue),
};
constexpr size_t kKeyCount = std::size(kKeys);

struct KeyList {
  DescriptorKeyID keys[kKeyCount + 1] = {};
  constexpr KeyList() {
    for (size_t i = 0; i < kKeyCount; ++i) keys[i] = kKeys[i].key;
  }
};
constexpr KeyList kKeyList{};

const KeyEntry* FindKey(DescriptorKeyID key) {
  for (const KeyEntry& entry : kKeys) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

void ReadValue(const ReadDescriptorProcs& procs, PIReadDescriptor reader, const KeyEntry& entry,
               Settings& settings) {
  switch (entry.binding) {
    case Binding::kInteger: {
      int32_t value = 0;
      if (procs.getIntegerProc(reader, &value) == noErr) settings.*entry.value = value;
      break;
    }
    case Binding::kChannel: {
      int32_t value = 0;
      if (procs.getIntegerProc(reader, &value) == noErr) {
        settings.*entry.colour.*entry.channel = ChannelFromDescriptor(value);
      }
      break;
    }
    case Binding::kGlue: {
      // Any code but "GL01".."GL69" leaves glue mode 0.
      DescEnum code = 0;
      procs.getEnumeratedProc(reader, &code);
      settings.*entry.value = GlueIdFromCode(kGlueType, code).id;
      break;
    }
  }
}

void WriteValue(const WriteDescriptorProcs& procs, PIWriteDescriptor writer, const KeyEntry& entry,
                const Settings& settings) {
  switch (entry.binding) {
    case Binding::kInteger:
      procs.putIntegerProc(writer, entry.key, settings.*entry.value);
      break;
    case Binding::kChannel:
      procs.putIntegerProc(writer, entry.key, ChannelToDescriptor(settings.*entry.colour.*entry.channel));
      break;
    case Binding::kGlue:
      procs.putEnumeratedProc(writer, entry.key, kGlueType, GlueCodeFromId(settings.*entry.value));
      break;
  }
}

}  // namespace

uint16_t ChannelFromDescriptor(int32_t value) {
  return static_cast<uint16_t>((static_cast<uint32_t>(value) * 256u) & 0xFFFFu);
}

int32_t ChannelToDescriptor(uint16_t word) { return word >> 8; }

const DescriptorKeyID* DescriptorKeyList() { return kKeyList.keys; }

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
    while (procs.getKeyProc(reader, &key, &type, &flags)) {
      if (const KeyEntry* entry = FindKey(key)) ReadValue(procs, reader, *entry, settings);
    }
    procs.closeReadDescriptorProc(reader);
    if (record.handleProcs != nullptr && record.handleProcs->disposeProc != nullptr) {
      record.handleProcs->disposeProc(p->descriptor);
    }
    p->descriptor = nullptr;
  }
  showDialog = p->playInfo == plugInDialogDisplay;
}

void WriteDescriptor(FilterRecord& record, const Settings& settings) {
  if (!DescriptorsUsable(record)) return;
  PIDescriptorParameters* p = record.descriptorParameters;
  const WriteDescriptorProcs& procs = *p->writeDescriptorProcs;
  PIWriteDescriptor writer = procs.openWriteDescriptorProc();
  if (writer == nullptr) return;
  for (const KeyEntry& entry : kKeys) WriteValue(procs, writer, entry, settings);
  if (p->descriptor != nullptr && record.handleProcs != nullptr &&
      record.handleProcs->disposeProc != nullptr) {
    record.handleProcs->disposeProc(p->descriptor);
  }
  p->descriptor = nullptr;
  PIDescriptorHandle written = nullptr;
  procs.closeWriteDescriptorProc(writer, &written);
  p->descriptor = written;
  p->recordInfo = plugInDialogOptional;
}

}  // namespace vx
