#pragma once

// The filter's 26 parameters as one declared table: scripting key and name, how the value
// meets the Settings record, factory value and the range the dialog offers. Factory defaults,
// snapshots, scripting descriptors, the terminology and the dialog's sliders all walk it.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/settings.h"
#include "platform/filter_interface.h"

namespace vx {

enum class ParameterKind {
  kInteger,  // a 32-bit integer member
  kChannel,  // one 16-bit channel of a colour member
  kGlue,     // the glue mode, scripted as an enumeration
};

struct Parameter {
  FourCC key;
  const char* name;         // the terminology's name, e.g. "color A1 red"
  const char* description;  // the terminology's description
  ParameterKind kind;
  int32_t Settings::*value;   // kInteger and kGlue
  Colour Settings::*colour;   // kChannel
  uint16_t Colour::*channel;  // kChannel
  int32_t factory;
  int32_t minimum, maximum;  // what the dialog can show
};

constexpr size_t kParameterCount = 26;

// In the terminology's order, which is also the order descriptors are written in.
std::span<const Parameter> Parameters();
// The entry of a key, or null.
const Parameter* FindParameter(FourCC key);

// A parameter's value as an integer, and setting it (a channel takes the low 16 bits).
int32_t ParameterValue(const Settings& s, const Parameter& p);
void SetParameterValue(Settings& s, const Parameter& p, int32_t value);

// Every parameter and extra parameter to its factory value. Extra colour 3 and extra value 17
// have no factory value and are left as they are.
void SetFactoryDefaults(Settings& s);

// Copies the parameters, extra colours, extra values 1..17, the directions and the settings
// name from `from` to `to`. Run state, folders and extra value 18 are left alone.
void CopySnapshot(const Settings& from, Settings& to);

}  // namespace vx
