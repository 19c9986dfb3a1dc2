#pragma once

// Shared helpers of the params tests: settings with a distinct value in every field, a
// field-by-field comparison, a file builder for any version written from its own slot table,
// and a private state folder per test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"

namespace vx::test {

// Every member of Settings, named, as a number (floats by their bits, texts by a hash), so
// that two records can be compared field by field with readable failures.
struct NamedField {
  std::string name;
  int64_t value;
  friend bool operator==(const NamedField&, const NamedField&) = default;
};
std::vector<NamedField> AllFields(const Settings& s);
void ExpectSameFields(const Settings& expected, const Settings& actual);

// A record whose every field (parameters, extras, directions, run state, folders, name)
// differs from every other field and from the same field of Distinct(other base).
Settings Distinct(int base);

// One slot of a settings file, as the tests know the layout: the first version that has it
// and the stored value for a record (constants for the version, the markers and slot 66).
struct SlotSpec {
  int slot;
  int since;
  std::function<int32_t(const Settings&)> stored;
};
const std::vector<SlotSpec>& SlotTable();  // slots 1..69 in file order

// The bytes of a file of `version` for `s`: the slots the version has, with empty thumbnail
// blocks (legacy from 22, JPEG from 40).
std::vector<uint8_t> FileOfVersion(int32_t version, const Settings& s);

void Put32(std::vector<uint8_t>& out, uint32_t v);
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t offset);

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Points VELLASTRIX_STATE_DIR at a fresh private folder for the test and removes it after.
class StateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path folder_;
};

}  // namespace vx::test
