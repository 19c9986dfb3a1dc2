#pragma once

// The module's Windows resources, made from the records that PluginResources hands over: the
// plug-in property list (PiPL) and the scripting terminology (AETE) in the binary forms an
// editor on Windows reads, and the resource script that windres compiles into the module.

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "platform/filter_interface.h"

namespace vx {

// Both forms are little-endian, as on Windows; four-character codes are 32-bit numbers.
std::vector<uint8_t> PropertyListBytes(const PropertyList& properties);
std::vector<uint8_t> TerminologyBytes(const Terminology& terminology);

// The terminology read back from its binary form, with the texts and tables it points into
// (so it is neither copied nor moved).
struct TerminologyRecords {
  TerminologyRecords() = default;
  TerminologyRecords(const TerminologyRecords&) = delete;
  TerminologyRecords& operator=(const TerminologyRecords&) = delete;

  Terminology terminology{};
  std::deque<std::string> texts;
  std::vector<TerminologyParameter> parameters;
  std::deque<std::vector<TerminologyEnumEntry>> entries;
  std::vector<TerminologyEnumeration> enumerations;
};

// Reads what TerminologyBytes writes (one suite of one event, as a module's resource holds
// it); "" or why the bytes are no such terminology (cut short, more than one suite or event).
std::string ReadTerminologyBytes(std::span<const uint8_t> bytes, TerminologyRecords& out);

// The resource script of the module's own property list and terminology.
std::string PluginResourceScript();

}  // namespace vx
