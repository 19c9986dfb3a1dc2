#pragma once

// Parameters for the filter from the command line and from action files, turned into the
// descriptor the host plays, and the descriptor the filter records turned into an action
// file. Keys, names, types and glue names all come from the module's terminology.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "descriptor_store.h"
#include "platform/filter_interface.h"

namespace vx::app {

// Applies one "KEY=VALUE" to the descriptor (replacing an earlier value of the same key).
// KEY is a four-character key ('0008') or a parameter's name ("density", "random-seed");
// a colour's name without its channel ("color A1") takes a whole colour "#rrggbb". The
// enumerated glue takes a name of its enumeration or of the module's glue catalogue (every
// mode's menu name), a number 1 to 69 or a code ("GL62"). Colour channels take 0 to 255.
// Returns "" or one line naming the key and the reason.
std::string ApplySetting(const Terminology& terms, const std::string& setting, Descriptor& into,
                         const TerminologyEnumeration* glueCatalogue = nullptr);

// Action files and dialog scripts hold a few kilobytes; anything much larger is neither.
constexpr size_t kMaxSmallFileBytes = size_t{1} << 20;

// The whole of a regular file of at most kMaxSmallFileBytes; "" or the reason, which names
// `kind` ("action file"). A FIFO, device or folder is refused without reading it.
std::string ReadSmallFile(const std::string& path, const std::string& kind, std::string& text);

// Reads an action file into the descriptor. Returns "" or the reason (without the file name).
// Only a regular file of at most 1 MiB is read; a FIFO, device or folder is refused unopened.
std::string ReadActionFile(const Terminology& terms, const std::string& path, Descriptor& into,
                           const TerminologyEnumeration* glueCatalogue = nullptr);
// The same for the file's text. Every fault of the text (syntax, a number no double holds,
// a value of the wrong type) is returned as the reason; nothing is added to `into` then.
std::string ReadActionText(const Terminology& terms, std::string_view text, Descriptor& into,
                           const TerminologyEnumeration* glueCatalogue = nullptr);

// The descriptor of an action file to play (`play`, none when empty) with the "KEY=VALUE"
// settings applied over it, in order; "" or the message to print. Without either `out` is left
// alone; `terms` null (a module without terminology) refuses them.
std::string PlayedSettings(const Terminology* terms, const TerminologyEnumeration* glueCatalogue,
                           const std::string& play, const std::vector<std::string>& settings, Descriptor& out);

// Whether the parameter is a colour channel ("color A1 red"), which takes 0 to 255.
bool IsColourChannel(const TerminologyParameter& parameter);

// The action file text of a descriptor.
std::string ActionFileText(const Terminology& terms, const Descriptor& descriptor);

// Writes text to a file through a temporary name in the same folder. Returns "" or the reason.
std::string WriteTextFile(const std::string& path, const std::string& text);

// "0008" from the key's code, and the code of a four-character text (0 when not four).
std::string KeyText(FourCC key);
FourCC KeyCode(const std::string& text);

}  // namespace vx::app
