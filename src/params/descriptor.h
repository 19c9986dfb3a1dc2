#pragma once

// Scripting descriptors: the filter's parameters as typed values under four-character keys,
// read when the host plays a recorded run and written so that the host can record one.

#include "host/settings.h"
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
// Writes the settings as the host's new descriptor.
void WriteDescriptor(FilterRecord& record, const Settings& settings);

}  // namespace vx
