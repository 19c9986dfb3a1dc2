#include "descriptor_store.h"

#include <cstring>

#include "host_memory.h"

// A reader walks the items one by one: getKeyProc moves to the next item, and the getters
// read the item it moved to.
struct HostReadDescriptorRecord {
  vx::app::Descriptor items;
  size_t next = 0;
  const vx::app::DescriptorItem* current = nullptr;
};

struct HostWriteDescriptorRecord {
  vx::app::Descriptor items;
};

namespace vx::app {

namespace {

// Each item is stored as four 32-bit words: key, type, enumerated flag, value.
constexpr size_t kItemBytes = 16;

int64_t gClosedWriters = 0;

PIReadDescriptor OpenRead(PIDescriptorHandle descriptor, const DescriptorKeyID*) {
  if (descriptor == nullptr) return nullptr;
  return new HostReadDescriptorRecord{DescriptorFromHandle(descriptor), 0, nullptr};
}

OSErr CloseRead(PIReadDescriptor reader) {
  delete reader;
  return noErr;
}

Boolean GetKey(PIReadDescriptor reader, DescriptorKeyID* key, DescType* type, int32_t* flags) {
  if (reader == nullptr || reader->next >= reader->items.size()) return false;
  reader->current = &reader->items[reader->next++];
  if (key) *key = reader->current->key;
  if (type) *type = reader->current->type;
  if (flags) *flags = 0;
  return true;
}

OSErr GetInteger(PIReadDescriptor reader, int32_t* value) {
  if (reader == nullptr || reader->current == nullptr || reader->current->enumerated) {
    return kWrongDescriptorType;
  }
  *value = reader->current->value;
  return noErr;
}

OSErr GetPinnedInteger(PIReadDescriptor reader, int32_t min, int32_t max, int32_t* value) {
  const OSErr err = GetInteger(reader, value);
  if (err == noErr && *value < min) *value = min;
  if (err == noErr && *value > max) *value = max;
  return err;
}

OSErr GetEnumerated(PIReadDescriptor reader, DescEnum* value) {
  if (reader == nullptr || reader->current == nullptr || !reader->current->enumerated) {
    return kWrongDescriptorType;
  }
  *value = static_cast<DescEnum>(reader->current->value);
  return noErr;
}

// This host keeps integers and enumerations only; every other getter and putter says so.
OSErr NoFloat(PIReadDescriptor, double*) { return kWrongDescriptorType; }
OSErr NoUnitFloat(PIReadDescriptor, DescUnitID*, double*) { return kWrongDescriptorType; }
OSErr NoBoolean(PIReadDescriptor, Boolean*) { return kWrongDescriptorType; }
OSErr NoHandle(PIReadDescriptor, Handle*) { return kWrongDescriptorType; }
OSErr NoString(PIReadDescriptor, Str255*) { return kWrongDescriptorType; }
OSErr NoType(PIReadDescriptor, DescType*) { return kWrongDescriptorType; }
OSErr NoReference(PIReadDescriptor, PIDescSimpleReference*) { return kWrongDescriptorType; }
OSErr NoObject(PIReadDescriptor, DescType*, PIDescriptorHandle*) { return kWrongDescriptorType; }
OSErr NoCount(PIReadDescriptor, uint32_t*) { return kWrongDescriptorType; }
OSErr NoPinnedFloat(PIReadDescriptor, const double*, const double*, double*) {
  return kWrongDescriptorType;
}
OSErr NoPinnedUnitFloat(PIReadDescriptor, const double*, const double*, DescUnitID*, double*) {
  return kWrongDescriptorType;
}

PIWriteDescriptor OpenWrite() { return new HostWriteDescriptorRecord{}; }

OSErr CloseWrite(PIWriteDescriptor writer, PIDescriptorHandle* descriptor) {
  if (writer == nullptr) return -50;
  if (descriptor) *descriptor = DescriptorToHandle(writer->items);
  delete writer;
  ++gClosedWriters;
  return noErr;
}

OSErr PutInteger(PIWriteDescriptor writer, DescriptorKeyID key, int32_t value) {
  if (writer == nullptr) return -50;
  writer->items.push_back({key, typeInteger, false, value});
  return noErr;
}

OSErr PutEnumerated(PIWriteDescriptor writer, DescriptorKeyID key, DescType type, DescEnum value) {
  if (writer == nullptr) return -50;
  writer->items.push_back({key, type, true, static_cast<int32_t>(value)});
  return noErr;
}

OSErr PutNoFloat(PIWriteDescriptor, DescriptorKeyID, const double*) { return kWrongDescriptorType; }
OSErr PutNoUnitFloat(PIWriteDescriptor, DescriptorKeyID, DescType, const double*) {
  return kWrongDescriptorType;
}
OSErr PutNoBoolean(PIWriteDescriptor, DescriptorKeyID, Boolean) { return kWrongDescriptorType; }
OSErr PutNoHandle(PIWriteDescriptor, DescriptorKeyID, Handle) { return kWrongDescriptorType; }
OSErr PutNoString(PIWriteDescriptor, DescriptorKeyID, const unsigned char*) {
  return kWrongDescriptorType;
}
OSErr PutNoType(PIWriteDescriptor, DescriptorKeyID, DescType) { return kWrongDescriptorType; }
OSErr PutNoReference(PIWriteDescriptor, DescriptorKeyID, const PIDescSimpleReference*) {
  return kWrongDescriptorType;
}
OSErr PutNoObject(PIWriteDescriptor, DescriptorKeyID, DescType, PIDescriptorHandle) {
  return kWrongDescriptorType;
}
OSErr PutNoCount(PIWriteDescriptor, DescriptorKeyID, uint32_t) { return kWrongDescriptorType; }

}  // namespace

int64_t ClosedWriteDescriptors() { return gClosedWriters; }

Handle DescriptorToHandle(const Descriptor& descriptor) {
  Handle handle = NewHostHandle(static_cast<int32_t>(descriptor.size() * kItemBytes));
  if (handle == nullptr) return nullptr;
  uint8_t* out = HandleBytes(handle).data();
  for (const DescriptorItem& item : descriptor) {
    const uint32_t words[4] = {item.key, item.type, item.enumerated ? 1u : 0u,
                               static_cast<uint32_t>(item.value)};
    std::memcpy(out, words, kItemBytes);
    out += kItemBytes;
  }
  return handle;
}

Descriptor DescriptorFromHandle(Handle handle) {
  Descriptor descriptor;
  if (handle == nullptr) return descriptor;
  const std::vector<uint8_t>& bytes = HandleBytes(handle);
  for (size_t at = 0; at + kItemBytes <= bytes.size(); at += kItemBytes) {
    uint32_t words[4];
    std::memcpy(words, bytes.data() + at, kItemBytes);
    descriptor.push_back({words[0], words[1], words[2] != 0, static_cast<int32_t>(words[3])});
  }
  return descriptor;
}

DescriptorSuites::DescriptorSuites() {
  read_ = ReadDescriptorProcs{kCurrentReadDescriptorProcsVersion,
                              kCurrentReadDescriptorProcsCount,
                              OpenRead,
                              CloseRead,
                              GetKey,
                              GetInteger,
                              NoFloat,
                              NoUnitFloat,
                              NoBoolean,
                              NoHandle,
                              NoHandle,
                              GetEnumerated,
                              NoType,
                              NoReference,
                              NoObject,
                              NoCount,
                              NoString,
                              GetPinnedInteger,
                              NoPinnedFloat,
                              NoPinnedUnitFloat};
  write_ = WriteDescriptorProcs{kCurrentWriteDescriptorProcsVersion,
                                kCurrentWriteDescriptorProcsCount,
                                OpenWrite,
                                CloseWrite,
                                PutInteger,
                                PutNoFloat,
                                PutNoUnitFloat,
                                PutNoBoolean,
                                PutNoHandle,
                                PutNoHandle,
                                PutEnumerated,
                                PutNoType,
                                PutNoReference,
                                PutNoObject,
                                PutNoCount,
                                PutNoString,
                                PutNoType,
                                PutNoObject};
  parameters_.descriptorParametersVersion = 0;
  parameters_.playInfo = plugInDialogDontDisplay;
  parameters_.recordInfo = plugInDialogOptional;
  parameters_.descriptor = nullptr;
  parameters_.readDescriptorProcs = &read_;
  parameters_.writeDescriptorProcs = &write_;
}

}  // namespace vx::app
