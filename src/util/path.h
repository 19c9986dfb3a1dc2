#pragma once

// Path splitting and joining. Paths are 8-bit strings of at most kMaxPath characters including
// the terminator. The separators are the system's (os::IsPathSeparator): '/' on this system,
// where '\' is an ordinary character of a file name.

#include <string>
#include <string_view>

namespace vx {

constexpr int kMaxPath = 260;

// The text after the last separator; the whole text when there is none.
std::string FileNamePart(std::string_view path);
// The text up to and including the last separator; "*" when there is none.
std::string FolderPart(std::string_view path);
// The text cut at its last "."; unchanged when there is none.
std::string StripExtension(std::string_view path);
// The text from the last "." to the end, dot included; empty for texts shorter than two
// characters or without a dot.
std::string Extension(std::string_view path);
// The folder, a '/' unless the folder is empty or already ends in a separator, then the name.
// Empty when the result and its terminator would not fit in kMaxPath characters.
std::string JoinPath(std::string_view folder, std::string_view name);
// The private state folder followed directly by the name; empty when there is no usable state
// folder (every open of an empty path fails).
std::string TempFilePath(std::string_view name);
// Creates the folder formed by folder, name and a final separator; an existing folder or a
// failure is not reported.
void CreateFolder(std::string_view folder, std::string_view name);

}  // namespace vx
