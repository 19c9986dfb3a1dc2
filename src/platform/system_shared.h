#pragma once

// What the POSIX and the Windows forms of the platform layer share, written once in standard
// C++ (os_portable.cpp) around the one call of each that differs.

#include <string>

namespace vx::os {
struct FileReplacement;
}

namespace vx::os::shared {

// This process's id, and whether the process with that id still runs (one that cannot be
// asked counts as running).
long ProcessId();
bool ProcessRuns(long pid);

// The processors the system offers (at least 1), before VELLASTRIX_THREADS caps them.
long SystemProcessorCount();

// name + ".PID-N.tmp" for the next N: the name of a fresh file that takes the place of `name`.
std::string UniqueName(const std::string& name);
// The process id in a name UniqueName made from `name`, or 0 when it is not one.
long OwnerOfUniqueName(const std::string& entry, const std::string& name);
// Whether `entry` of a folder is a fresh file for `name` that a run no longer running left.
bool IsStaleUniqueName(const std::string& entry, const std::string& name);

// The folder part and the name part of a path, split at the last separator of this system.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// Where BeginReplace writes for `path`: the file the name leads to (`target`; in the state
// folder the name itself, which is not followed), or for a device or FIFO the replacement
// begun in place (replacement->inPlace). False when the name is refused or cannot be opened.
bool ReplacementTarget(const std::string& path, FileReplacement* replacement, std::string* target);

// Records the folder StateFolder answered (ending in a separator), for InStateFolder.
void RememberStateFolder(const std::string& folder);

}  // namespace vx::os::shared
