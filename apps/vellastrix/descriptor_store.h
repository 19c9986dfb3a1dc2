#pragma once

// Scripting descriptors held by the host: an ordered list of typed values under
// four-character keys, stored in a host handle so that the module can dispose of it with
// the handle suite, and the read and write suites the module uses on them.

#include <cstdint>
#include <vector>

#include "platform/filter_interface.h"

namespace vx::app {

struct DescriptorItem {
  DescriptorKeyID key = 0;
  DescType type = typeInteger;  // typeInteger, or the enumeration's type ('GLty')
  bool enumerated = false;
  int32_t value = 0;            // the integer, or the enumerated code

  friend bool operator==(const DescriptorItem&, const DescriptorItem&) = default;
};
using Descriptor = std::vector<DescriptorItem>;

// A new host handle holding the descriptor, and the descriptor a handle holds.
Handle DescriptorToHandle(const Descriptor& descriptor);
Descriptor DescriptorFromHandle(Handle handle);

// How many descriptors the write suite has closed so far in this process. A host compares it
// around a call to tell whether the module wrote a descriptor: the new handle may well have
// the address of the old one that the module disposed just before.
int64_t ClosedWriteDescriptors();

// Result of a getter asked for a value of another type.
constexpr OSErr kWrongDescriptorType = -1703;

// The descriptor parameters of a FilterRecord with complete read and write suites.
class DescriptorSuites {
 public:
  DescriptorSuites();
  DescriptorSuites(const DescriptorSuites&) = delete;
  DescriptorSuites& operator=(const DescriptorSuites&) = delete;
  PIDescriptorParameters* Parameters() { return &parameters_; }

 private:
  ReadDescriptorProcs read_{};
  WriteDescriptorProcs write_{};
  PIDescriptorParameters parameters_{};
};

}  // namespace vx::app
