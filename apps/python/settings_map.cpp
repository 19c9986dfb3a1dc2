#include "settings_map.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "core/parameters.h"
#include "host_memory.h"
#include "params/descriptor.h"
#include "params/settings_codec.h"
#include "params/settings_file.h"
#include "scripting.h"
#include "session.h"

namespace vx::python {

namespace {

// The host program's messages name the option; here the entry of the mapping is the subject.
std::string AsMappingMessage(const std::string& why) {
  const std::string option = "--set ";
  std::string text = why.rfind(option, 0) == 0 ? why.substr(option.size()) : why;
  const std::string help = " (the keys and names are listed by vellastrix --help)";
  if (const size_t at = text.find(help); at != std::string::npos) {
    text.replace(at, help.size(), " (vellastrix.parameter_names() lists the names)");
  }
  return "settings[" + text.substr(0, text.find(':')) + "]" + text.substr(text.find(':'));
}

const TerminologyParameter* ParameterOf(const Terminology& terms, FourCC key) {
  for (int32_t i = 0; i < terms.parameterCount; ++i) {
    if (terms.parameters[i].key == key) return &terms.parameters[i];
  }
  return nullptr;
}

// An enumerated value's name: the terminology's, else the glue catalogue's, else its code.
std::string EnumeratedName(const Session& session, const TerminologyParameter& p, FourCC code) {
  const Terminology& terms = session.Terms();
  for (int32_t e = 0; e < terms.enumerationCount; ++e) {
    const TerminologyEnumeration& list = terms.enumerations[e];
    if (list.type != p.type) continue;
    for (int32_t i = 0; i < list.count; ++i) {
      if (list.entries[i].code == code) return list.entries[i].name;
    }
  }
  if (const TerminologyEnumeration* all = session.GlueCatalogue(); all != nullptr && all->type == p.type) {
    for (int32_t i = 0; i < all->count; ++i) {
      if (all->entries[i].code == code) return all->entries[i].name;
    }
  }
  return app::KeyText(code);
}

// A filter record that offers the host program's descriptor suites and handles.
struct DescriptorRecord {
  app::DescriptorSuites suites;
  HandleProcs handles = app::HostHandleProcs();
  FilterRecord record{};
  DescriptorRecord() {
    record.hostSig = app::kDefaultHostSignature;
    record.handleProcs = &handles;
    record.descriptorParameters = suites.Parameters();
  }
  ~DescriptorRecord() {
    if (suites.Parameters()->descriptor != nullptr) app::DisposeHostHandle(suites.Parameters()->descriptor);
  }
  DescriptorRecord(const DescriptorRecord&) = delete;
  DescriptorRecord& operator=(const DescriptorRecord&) = delete;
};

// Refuses what is not a regular file before anything opens it (a FIFO would wait for a writer).
void CheckReadable(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw FileError(path, std::strerror(errno), errno, false);
  if (S_ISDIR(info.st_mode)) throw FileError(path, "it is a folder", EISDIR, false);
  if (!S_ISREG(info.st_mode)) throw FileError(path, "not a regular file", 0, false);
}

}  // namespace

app::Descriptor DescriptorOf(const std::vector<SettingEntry>& entries) {
  const Session& session = Session::Get();
  app::Descriptor descriptor;
  for (const SettingEntry& entry : entries) {
    // The host's parser splits KEY=VALUE at the first '='.
    if (entry.key.find('=') != std::string::npos) {
      throw SettingsError("settings[" + entry.key + "]: unknown parameter (a name holds no '=')");
    }
    const std::string value = entry.isText ? entry.text : std::to_string(entry.number);
    const std::string why =
        app::ApplySetting(session.Terms(), entry.key + "=" + value, descriptor, session.GlueCatalogue());
    if (!why.empty()) throw SettingsError(AsMappingMessage(why));
  }
  return descriptor;
}

std::vector<SettingEntry> EntriesOf(const app::Descriptor& descriptor) {
  const Session& session = Session::Get();
  std::vector<SettingEntry> entries;
  for (const app::DescriptorItem& item : descriptor) {
    const TerminologyParameter* p = ParameterOf(session.Terms(), item.key);
    SettingEntry entry;
    entry.key = p != nullptr ? p->name : app::KeyText(item.key);
    if (item.enumerated && p != nullptr) {
      entry.isText = true;
      entry.text = EnumeratedName(session, *p, static_cast<FourCC>(item.value));
    } else {
      entry.number = item.value;
    }
    entries.push_back(entry);
  }
  return entries;
}

Settings SettingsOf(const app::Descriptor& descriptor) {
  DescriptorRecord holder;
  PIDescriptorParameters* parameters = holder.suites.Parameters();
  parameters->descriptor = app::DescriptorToHandle(descriptor);
  parameters->playInfo = plugInDialogSilent;
  Settings settings{};
  SetFactoryDefaults(settings);
  bool showDialog = false;
  ReadDescriptor(holder.record, settings, showDialog);
  return settings;
}

app::Descriptor DescriptorOf(const Settings& settings) {
  DescriptorRecord holder;
  WriteDescriptor(holder.record, settings);
  return app::DescriptorFromHandle(holder.suites.Parameters()->descriptor);
}

app::Descriptor ReadActions(const std::string& path) {
  CheckReadable(path);
  const Session& session = Session::Get();
  app::Descriptor descriptor;
  const std::string why = app::ReadActionFile(session.Terms(), path, descriptor, session.GlueCatalogue());
  if (!why.empty()) {
    const bool contents = why.rfind("cannot ", 0) != 0;
    throw FileError(path, why, 0, contents);
  }
  return descriptor;
}

void WriteActions(const std::string& path, const app::Descriptor& descriptor) {
  const std::string text = app::ActionFileText(Session::Get().Terms(), descriptor);
  if (const std::string why = app::WriteTextFile(path, text); !why.empty()) throw FileError(path, why, 0, false);
}

Settings ReadPreset(const std::string& path) {
  CheckReadable(path);
  std::vector<uint8_t> bytes;
  if (ReadFileHead(path, kSettingsFileReadLimit, &bytes) == kSettingsCannotOpen) {
    throw FileError(path, "cannot open", errno, false);
  }
  Settings settings{};
  SetFactoryDefaults(settings);
  const ParsedSettings parsed = ParseSettings(bytes.data(), bytes.size(), settings);
  // The filter reads any file as one of some version; one shorter than its version number
  // changes nothing, so it is no settings file at all.
  if (!parsed.hasVersion) throw FileError(path, "not a settings file (shorter than its version number)", 0, true);
  return settings;
}

void WritePreset(const std::string& path, const Settings& settings) {
  errno = 0;
  if (WriteSettingsFile(path, settings, nullptr) != kSettingsOk) {
    const int error = errno;
    throw FileError(path, error != 0 ? std::strerror(error) : "cannot be written", error, false);
  }
}

}  // namespace vx::python
