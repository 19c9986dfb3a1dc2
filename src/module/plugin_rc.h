#pragma once

// The module's Windows resources, made from the records that PluginResources hands over: the
// plug-in property list (PiPL) and the scripting terminology (AETE) in the binary forms an
// editor on Windows reads, and the resource script that windres compiles into the module.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/filter_interface.h"

namespace vx {

// Both forms are little-endian, as on Windows; four-character codes are 32-bit numbers.
std::vector<uint8_t> PropertyListBytes(const PropertyList& properties);
std::vector<uint8_t> TerminologyBytes(const Terminology& terminology);

// The resource script of the module's own property list and terminology.
std::string PluginResourceScript();

}  // namespace vx
