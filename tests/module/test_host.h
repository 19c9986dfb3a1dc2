#pragma once

// A small in-process host for driving PluginMain in tests: one interleaved image in memory,
// delivery at rate 1 with edge replication, and switches for the failures a host can cause.

#include <cstdint>
#include <vector>

#include "platform/filter_interface.h"

namespace vx::testing {

struct TestImage {
  int32_t width = 0, height = 0, planes = 3;  // planes include alpha when there is one
  int32_t depth = 8;                          // 8, 16 or 32
  std::vector<uint8_t> bytes;                 // interleaved rows, no padding

  static TestImage Filled(int32_t w, int32_t h, int32_t planes, int32_t depth, double value);
  int32_t SampleBytes() const { return depth / 8; }
  int32_t RowBytes() const { return width * planes * SampleBytes(); }
  double Sample(int32_t x, int32_t y, int32_t plane) const;  // raw value
  void SetSample(int32_t x, int32_t y, int32_t plane, double value);
};

class TestHost {
 public:
  TestHost();
  ~TestHost();

  // Sets up the record for the image; call before running selectors.
  void SetImage(const TestImage& image, bool editableTransparency = false);
  void SetMask(std::vector<uint8_t> mask);  // one byte per image pixel
  void SetFilterRect(int32_t top, int32_t left, int32_t bottom, int32_t right);

  int16_t Call(int16_t selector);
  // Prepare, Start, Continue and Finish; returns the first non-zero result, or 0.
  int16_t Run();
  // The About selector, with an about record that names no window; the result starts as
  // kUntouchedResult.
  int16_t About();
  static constexpr int16_t kUntouchedResult = 32767;

  // Descriptor suites that keep integers and enumerations: Finish's descriptor is recorded
  // into `descriptors.descriptor`, and a descriptor put there is played in Start.
  struct DescriptorItem {
    DescriptorKeyID key;
    DescType type;  // typeInteger, or the enumeration's type
    int32_t value;
  };
  void KeepDescriptors();
  void Play(const std::vector<DescriptorItem>& items, int16_t playInfo);
  std::vector<DescriptorItem> Recorded() const;

  // The module's entry point: the one linked in, or one found in a loaded module.
  PluginMainProc entry;

  FilterRecord record{};
  BigDocumentStruct big{};
  PIDescriptorParameters descriptors{};
  intptr_t dataSlot = 0;
  TestImage image;
  std::vector<uint8_t> mask;

  // Failure switches.
  bool failNewHandle = false;
  bool failBufferAllocation = false;
  bool failSystemAllocation = false;
  int32_t abortAfterCompletions = -1;  // abortProc fires from this many calls on
  bool offer32BitCoordinates = true;

  // What the host saw.
  int32_t advanceCalls = 0;
  int32_t abortCalls = 0;
  std::vector<std::pair<int32_t, int32_t>> progress;
  int32_t lockedHandles = 0;

 private:
  std::vector<uint8_t> inBuffer_, outBuffer_, maskBuffer_;
  Rect16 lastOut_{};
  VRect lastOut32_{};
  bool haveOut_ = false;
  void CopyOutBack();
  OSErr Deliver();
  friend OSErr AdvanceStateThunk();
  friend Boolean AbortThunk();
  friend void ProgressThunk(int32_t, int32_t);
};

// The module's process-wide state on a prepared test host, as it stands while the dialog is
// open in Start: gRecord reaches the host record, gResult `result`, gSettings the locked
// parameters and gState the locked PluginState with a fresh workspace. Ending it frees the
// workspace, unlocks the handles and clears the pointers, so that a later test in the same
// process finds no freed state. When Prepare fails, `prepared` says so and nothing is set.
class ModuleRun {
 public:
  explicit ModuleRun(TestHost& host);  // runs Prepare first
  ~ModuleRun();
  ModuleRun(const ModuleRun&) = delete;
  ModuleRun& operator=(const ModuleRun&) = delete;

  int16_t prepared = 0;  // Prepare's result
  int16_t result = 0;    // the module's result code while the run lasts

 private:
  TestHost& host_;
};

}  // namespace vx::testing
