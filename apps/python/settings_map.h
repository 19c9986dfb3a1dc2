#pragma once

// The filter's settings as a Python mapping sees them: entries by the parameter names and keys
// the host program takes (`density`, `random seed`, `color A1`, `glue`...), turned into the
// scripting descriptor through the host program's own --set parsing, into the Settings record
// through the module's own descriptor reader, and read from and written to action files and
// presets by the host program's and the module's file code.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/settings.h"
#include "descriptor_store.h"

namespace vx::python {

// A name or value that cannot be used; the text names the entry and the reason.
class SettingsError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A file that cannot be opened, read or written (errno, 0 when there is none), or whose
// contents are not what it should hold (contentsFault).
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& file, const std::string& why, int errorNumber, bool badContents)
      : std::runtime_error(file + ": " + why), path(file), error(errorNumber), contentsFault(badContents) {}
  std::string path;
  int error;
  bool contentsFault;
};

// One entry of a mapping: its key as given, and its value, a number or a text.
struct SettingEntry {
  std::string key;
  bool isText = false;
  int64_t number = 0;
  std::string text;
};

// The descriptor of a mapping's entries, in order; later entries for a key win.
app::Descriptor DescriptorOf(const std::vector<SettingEntry>& entries);
// The entries of a descriptor, by the parameters' names: whole numbers, and the glue by name.
std::vector<SettingEntry> EntriesOf(const app::Descriptor& descriptor);

// The Settings record a run of the descriptor starts from: the factory values, then the
// descriptor's values, read as the module reads a descriptor it plays.
Settings SettingsOf(const app::Descriptor& descriptor);
// The descriptor of every parameter, in the filter's order, as the module records a run.
app::Descriptor DescriptorOf(const Settings& settings);

// Action files (JSON): read as --play reads them, written as --record writes them.
app::Descriptor ReadActions(const std::string& path);
void WriteActions(const std::string& path, const app::Descriptor& descriptor);
// Presets (.q9r settings files): read over the factory settings, written without a thumbnail.
Settings ReadPreset(const std::string& path);
void WritePreset(const std::string& path, const Settings& settings);

}  // namespace vx::python
