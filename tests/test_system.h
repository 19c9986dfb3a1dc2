#pragma once

// What the tests need of the system beyond standard C++, in one form for POSIX systems and
// Windows (tests/test_system.cpp, in every test program): a fresh folder, the environment and
// a file's identity.

#include <cstdint>
#include <string>

namespace vx::testing {

// A fresh folder "PREFIX-XXXXXX" in the system's temporary folder; empty when none could be made.
std::string MakeTempFolder(const std::string& prefix);

void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

// What tells one file from another on its volume (the inode, the file index); 0 when the
// file cannot be reached. A file replaced by another gets a different one.
uint64_t FileIdentity(const std::string& path);

}  // namespace vx::testing
