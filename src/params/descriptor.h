#pragma once

// Scripting descriptors: the filter's parameters as typed values under four-character keys,
// read when the host plays a recorded run and written so that the host can record one.

#include <cstdint>

#include "core/settings.h"
#include "platform/filter_interface.h"

namespace vx {

// The host offers descriptor suites of the version and size the filter reads and writes.
bool DescriptorsUsable(const FilterRecord& record);
// Hosts whose descriptors are never read (they are still written).
bool HostExcludedFromDescriptors(const FilterRecord& record);
// A descriptor is waiting to be played.
bool DescriptorWaiting(const FilterRecord& record);

// Reads the waiting descriptor into the settings (factory values first) and sets showDialog
// from the host's play request. Does nothing on excluded hosts or without usable suites.
void ReadDescriptor(FilterRecord& record, Settings& settings, bool& showDialog);
// Writes the settings as the host's new descriptor, replacing the old one.
void WriteDescriptor(FilterRecord& record, const Settings& settings);

// Colour channel conversions: a descriptor value 0..255 and the channel word 0..65535.
// Reading keeps the low 16 bits of value x 256; writing keeps the word's high byte.
uint16_t ChannelFromDescriptor(int32_t value);
int32_t ChannelToDescriptor(uint16_t word);

// The keys the filter reads, in order, closed by a zero key.
const DescriptorKeyID* DescriptorKeyList();

}  // namespace vx
