#pragma once

// A tiny filter module written for the host's tests: on Start it makes the requests listed in
// gFake one after the other, keeps what the host delivered for each, and writes a known value
// into every output sample. It records the selectors it was called with.

#include <cstdint>
#include <vector>

#include "platform/filter_interface.h"

namespace vx::test {

struct FakeRequest {
  VRect in{}, out{}, mask{};
  Fixed inputRate = 1 << 16;
  Fixed maskRate = 1 << 16;
  int16_t loPlane = 0;
  int16_t hiPlane = -1;  // -1: planes - 1
  int16_t padding = plugInWantsEdgeReplication;
  uint8_t outValue = 0xEE;  // written into every byte of outData
};

struct Delivered {
  std::vector<uint8_t> in;   // inData, rows packed
  std::vector<uint8_t> mask; // maskData, rows packed
  int32_t inRowBytes = 0;
  OSErr advance = noErr;
};

struct FakeState {
  std::vector<FakeRequest> requests;
  bool abortAfterFirst = false;  // ask abortProc after the first request; -128 when it fires
  // In Finish, dispose the host's descriptor and write this one value under 'VALU' instead,
  // as a module does that leaves the played descriptor unread.
  std::vector<int32_t> finishWrites;
  // What the fake saw.
  std::vector<int16_t> selectors;
  std::vector<Delivered> delivered;
  FilterRecord seen{};            // the record as it stood at Start
  BigDocumentStruct seenBig{};
  int16_t seenPlayInfo = -1;      // the descriptor parameters' playInfo at Start
  bool hadBig = false;
  int32_t runCounter = -1;        // value kept in the data handle, counted up at each Prepare
  uint32_t supportedModes = supportsGrayScale | supportsRGBColor;
};

extern FakeState gFake;

extern "C" void FakePluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);
extern "C" const PluginResourceList* FakePluginResources();

}  // namespace vx::test
